// The writing commands: staff import, punch import, staff delete, compact.
#include "Fixture.h"

#include "core/register/Compaction.h"
#include "core/register/CompactionRecovery.h"
#include "core/staff/StaffForm.h"

#include <QFile>
#include <QJsonArray>

using kqctl::test::Home;
using kqctl::test::ReadAll;
using kqctl::test::RunResult;

namespace {

struct RowOutcome
{
    qint64 line;
    const char *status;
    QString message; // empty: not compared
};

// Checks the report's "rows" array against want, position by position. The ASSERT on the size
// returns from this helper only, so the indexing below never runs past either list while the test
// itself goes on.
void ExpectRows(const RunResult &r, const std::vector<RowOutcome> &want)
{
    const QJsonArray rows = r.Json().value(QStringLiteral("rows")).toArray();
    ASSERT_EQ(rows.size(), static_cast<qsizetype>(want.size())) << r.out.toStdString();
    for (size_t i = 0; i < want.size(); ++i) {
        const QJsonObject row = rows[static_cast<qsizetype>(i)].toObject();
        EXPECT_EQ(row.value(QStringLiteral("line")).toInteger(), want[i].line);
        EXPECT_EQ(row.value(QStringLiteral("status")).toString(), QString::fromLatin1(want[i].status))
            << "line " << want[i].line;
        // Rows whose message is left empty have only their line and status pinned, so their
        // wording can change without touching these tests.
        if (!want[i].message.isEmpty()) {
            EXPECT_EQ(row.value(QStringLiteral("message")).toString(), want[i].message)
                << "line " << want[i].line;
        }
    }
}

// What the tool wrote, read through a handle opened afterwards: the
// fixture's own handle may hold older bytes in its read buffer.
kq::AttendanceRecord AttendanceOnDisk(const Home &home, int recordNo)
{
    // A local handle, so every call opens the attendance file again and sees what the last run of
    // the tool wrote.
    kq::AttendanceFile file(home.dataDir);
    EXPECT_TRUE(file.OpenReadOnly().ok());
    return file.Read(recordNo);
}

const QByteArray kStaffHeading =
    "姓名,民族,性别,身份证号,文化程度,从事专业,联系方式,工龄起计,职工工号,所在部门,聘任岗位,工资级别\r\n";

} // namespace

TEST(KqctlStaffImport, RowsMeetTheEditorsAddRulesInTheirOrder)
{
    Home home;
    home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"));
    const QByteArray csv = kStaffHeading +
                           "李四,汉族,男,,,,,2010-5-1,1002,办公室,,3\r\n" // line 2: added
                           ",,,,,,,,,,,\r\n"                              // 3: the name comes first
                           "王五,,,,,,,2010-5-1,  ,,,0\r\n"               // 4: then the number
                           "赵六,,,,,,,2010-2-30,1001,,,0\r\n"            // 5: the date before the duplicate
                           "钱七,,,,,,,2010-5-1, 1001,,,0\r\n"            // 6: in the register
                           "孙八,,,,,,,2010-5-1,1002,,,0\r\n"             // 7: added by line 2
                           "周九,,,,,,,2010-5-1,1003,,,40000\r\n"         // 8: wage grade past 16 bits
                           "吴十,,,,,,,2003年9月1日,1004,销售部,,7级\r\n" // 9: added
                           "***,,,,,,,2010-5-1,***,,,0\r\n";              // 10: the deletion mark
    const QString path = home.WriteFile(QStringLiteral("staff.csv"), csv);
    const std::vector<RowOutcome> want = {
        {2, "added", {}},
        {3, "name_required", kq::staff::kMsgNameRequired},
        {4, "number_required", kq::staff::kMsgNumberRequired},
        {5, "bad_date", kq::staff::kMsgAddBadDate},
        {6, "duplicate", {}},
        {7, "duplicate", {}},
        {8, "bad_wage_grade", {}},
        {9, "added", {}},
        {10, "duplicate", {}},
    };

    // A dry run meets the same rules and leaves the register as it was.
    const QByteArray before = ReadAll(kq::StaffFile::PathIn(home.dataDir));
    // Each added member also gets an attendance record, so both files are snapshotted to show that
    // the dry run writes neither.
    const QByteArray attendanceBefore = ReadAll(kq::AttendanceFile::PathIn(home.dataDir));
    const RunResult dry =
        home.Run({QStringLiteral("staff"), QStringLiteral("import"), path, QStringLiteral("--dry-run"),
                  QStringLiteral("--format"), QStringLiteral("json")});
    // kExitFindings: the run finished but refused some rows.
    EXPECT_EQ(dry.code, kqctl::kExitFindings) << dry.err.toStdString();
    ExpectRows(dry, want);
    EXPECT_EQ(ReadAll(kq::StaffFile::PathIn(home.dataDir)), before);
    EXPECT_EQ(ReadAll(kq::AttendanceFile::PathIn(home.dataDir)), attendanceBefore);

    // The real import of the same file, on the register that the dry run left unchanged.
    const RunResult r = home.Run({QStringLiteral("staff"), QStringLiteral("import"), path,
                                  QStringLiteral("--format"), QStringLiteral("json")});
    EXPECT_EQ(r.code, kqctl::kExitFindings);
    ExpectRows(r, want);
    EXPECT_EQ(r.Json().value(QStringLiteral("added")).toInt(), 2);

    // Only the two good rows were written, each with its attendance pair and
    // the header's count on the disk.
    EXPECT_EQ(home.staff.LastRecordNo(), 4);
    const kq::StaffRecord li = home.staff.Read(3);
    EXPECT_EQ(li.Key(), QStringLiteral("1002"));
    EXPECT_EQ(li.recordNo, 3);
    // The attendance key is compared after StripSpaces, so padding in its stored form does not
    // matter here.
    EXPECT_EQ(kq::StripSpaces(AttendanceOnDisk(home, 3).StaffKey()), QStringLiteral("1002"));
    EXPECT_EQ(kq::SerialToDate(AttendanceOnDisk(home, 3).RecordDate()), QDate(2010, 5, 1));
    const kq::StaffRecord wu = home.staff.Read(4);
    EXPECT_EQ(wu.Key(), QStringLiteral("1004"));
    EXPECT_EQ(wu.wageGrade, 7);
    EXPECT_EQ(kq::SerialToDate(AttendanceOnDisk(home, 4).RecordDate()), QDate(2003, 9, 1));
    // Reading past the last record gives an empty key here, which confirms that nothing was
    // written after record 4.
    EXPECT_EQ(home.staff.Read(5).Key(), QString());
}

TEST(KqctlStaffImport, BadFilesAreReportedWithTheirLineAndNothingIsWritten)
{
    const struct
    {
        QByteArray bytes;
        const char16_t *where;
    } cases[] = {
        {kStaffHeading + "李四,汉族,男,,,,,2010-5-1,1002,办公室,,3\n张三,2010-5-1,1003\n", u":3: 应有 12 列"},
        {"李四,,,,,,,2010-5-1,1002,,,3\n\xD5\xC5\xC8\xFD,,,,,,,2010-5-1,1003,,,3\n", u":2: 不是 UTF-8"},
        {"李四,,,,,,,2010-5-1,\"1002,,,3\n", u":1: 引号没有结束"},
    };
    for (const auto &c : cases) {
        // Each case gets a fresh Home, so writes from one case cannot hide those of another.
        Home home;
        const QString path = home.WriteFile(QStringLiteral("staff.csv"), c.bytes);
        const RunResult r = home.Run({QStringLiteral("staff"), QStringLiteral("import"), path});
        EXPECT_EQ(r.code, kqctl::kExitError);
        EXPECT_TRUE(r.Err().contains(path + QString::fromUtf16(c.where))) << r.err.toStdString();
        // A fresh Home's register ends at record 1, so the import added nothing.
        EXPECT_EQ(home.staff.LastRecordNo(), 1);
    }
    Home home;
    // An input path that cannot be opened is an error too.
    const RunResult missing = home.Run(
        {QStringLiteral("staff"), QStringLiteral("import"), QStringLiteral("/nonexistent/staff.csv")});
    EXPECT_EQ(missing.code, kqctl::kExitError);
}

// An import followed by an export gives back the input exactly. That covers the byte order mark,
// CRLF endings, a field holding a comma quoted again, a quoted leading space kept, a negative
// grade, and a number with a letter and a hyphen.
TEST(KqctlStaffImport, AnExportImportsIntoAnEmptyRegisterAndExportsTheSame)
{
    const QByteArray csv =
        "\xEF\xBB\xBF" + kStaffHeading +
        "欧阳明华,汉族,男,1101011980010112,本科,机械制造,13800000000,2001-8-1,1006,生产车间,车间主任,7\r\n"
        "李秀英,回族,女,,大专,\"文秘,档案\",,2005-3-15,A-17,办公室,文员,-2\r\n"
        "\" 王芳\",,,,,,,2010-9-1,1003,,,0\r\n";
    Home home;
    const QString path = home.WriteFile(QStringLiteral("staff.csv"), csv);
    const RunResult imported = home.Run({QStringLiteral("staff"), QStringLiteral("import"), path});
    ASSERT_EQ(imported.code, kqctl::kExitOk) << imported.out.toStdString() << imported.err.toStdString();
    const RunResult exported = home.Run({QStringLiteral("staff"), QStringLiteral("export")});
    ASSERT_EQ(exported.code, kqctl::kExitOk);
    // fromUtf8 keeps the byte order mark as U+FEFF, so the exported text must begin with it.
    EXPECT_EQ(exported.Out(), QString::fromUtf8(csv));
}

// The whole name and identity number go to the attendance record, come back
// in the list and the export, and a text that had to be cut is reported.
TEST(KqctlStaffImport, LongNamesAndIdentityNumbersComeBackWhole)
{
    // 欧阳明华丽 has five Han characters, and the staff record keeps four. The 13-digit phone
    // 1380000000012 is cut to 12 bytes, 138000000001.
    const QByteArray rows =
        "欧阳明华丽,汉族,男,11010119800101123X,本科,,13800000000,2001-8-1,1006,车间,,7\r\n"
        "李秀英,,女,,,,1380000000012,2005-3-15,1007,办公室,,0\r\n";
    Home home;
    const QString path = home.WriteFile(QStringLiteral("staff.csv"), "\xEF\xBB\xBF" + kStaffHeading + rows);
    const RunResult imported =
        home.Run({QStringLiteral("staff"), QStringLiteral("import"), path, QStringLiteral("--format=json")});
    ASSERT_EQ(imported.code, kqctl::kExitOk) << imported.out.toStdString() << imported.err.toStdString();
    // Row 2 reports only its record number: its name, though cut in the staff record, is kept
    // whole in the attendance record and comes back. Row 3's phone is stored cut, so it gets the
    // warning.
    ExpectRows(imported, {{2, "added", QStringLiteral("记录 2")},
                          {3, "added",
                           QStringLiteral("记录 3 “联系方式”只能存 12 个字节（6 个汉字或 12 个字母、数字），"
                                          "将存为“138000000001”。")}});

    EXPECT_EQ(home.staff.Read(2).name, QStringLiteral("欧阳明华")) << "the staff record keeps the cut form";
    // Attendance record 2 belongs to the same member and holds the text that the staff record
    // could not.
    EXPECT_EQ(AttendanceOnDisk(home, 2).WholeName(), QStringLiteral("欧阳明华丽"));
    EXPECT_EQ(AttendanceOnDisk(home, 2).WholeIdNumber(), QStringLiteral("11010119800101123X"));

    const RunResult exported = home.Run({QStringLiteral("staff"), QStringLiteral("export")});
    ASSERT_EQ(exported.code, kqctl::kExitOk);
    // The export gives back the whole name and identity number, and the phone in the cut form that
    // the warning named.
    EXPECT_EQ(exported.Out(), QString::fromUtf8("\xEF\xBB\xBF" + kStaffHeading +
                                                "欧阳明华丽,汉族,男,11010119800101123X,本科,,13800000000,"
                                                "2001-8-1,1006,车间,,7\r\n"
                                                "李秀英,,女,,,,138000000001,2005-3-15,1007,办公室,,0\r\n"));
    const RunResult list =
        home.Run({QStringLiteral("staff"), QStringLiteral("list"), QStringLiteral("--format=json")});
    ASSERT_EQ(list.code, kqctl::kExitOk);
    // Only the two imported members are listed, not the fixture's record 1.
    const QJsonArray staff = list.Json().value(QStringLiteral("staff")).toArray();
    ASSERT_EQ(staff.size(), 2);
    // list shows the whole name rather than the staff record's 欧阳明华.
    EXPECT_EQ(staff[0].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("欧阳明华丽"));

    // A staff record changed by another program shows its own field.
    kq::StaffRecord changed = home.staff.Read(2);
    // 欧阳明 is not the cut form of the whole name on file, so after this change list is expected to
    // show the staff record's own field.
    changed.name = QStringLiteral("欧阳明");
    ASSERT_TRUE(home.staff.Write(2, changed).ok());
    const RunResult after =
        home.Run({QStringLiteral("staff"), QStringLiteral("list"), QStringLiteral("--format=json")});
    EXPECT_EQ(
        after.Json().value(QStringLiteral("staff")).toArray()[0].toObject().value(QStringLiteral("name")),
        QStringLiteral("欧阳明"));
}

// Imports push their writes to the disk every few thousand rows: rows on
// either side of those pushes, and duplicates of rows written before one,
// are taken as in a single run of adds.
TEST(KqctlStaffImport, ALongFileIsTakenWholeAcrossTheSyncs)
{
    // M1 is the register's member, in record 2.
    Home home;
    home.Add(QStringLiteral("M1"), QStringLiteral("张三"), QStringLiteral("办公室"));
    QByteArray csv = kStaffHeading;
    constexpr int kRows = 4500;
    // Each row Mi sits on line i and, since the first row lands in record 3, ends in record i+1:
    // for example, M2001 goes to record 2002 and M4501 to record 4502.
    for (int i = 2; i <= kRows + 1; ++i)
        csv += "职工,,,,,,,2010-5-1,M" + QByteArray::number(i) + ",,,0\r\n";
    // These duplicate M1, which is in the register, and M2001 and M4501, which this same file
    // adds. All three must be refused however far back their originals were written.
    for (const int earlier : {1, 2001, 4501}) // the register's own, then one before each push
        csv += "重复,,,,,,,2010-5-1,M" + QByteArray::number(earlier) + ",,,0\r\n";
    const QString path = home.WriteFile(QStringLiteral("staff.csv"), csv);
    const RunResult r = home.Run({QStringLiteral("staff"), QStringLiteral("import"), path,
                                  QStringLiteral("--format"), QStringLiteral("json")});
    EXPECT_EQ(r.code, kqctl::kExitFindings) << r.err.toStdString();
    EXPECT_EQ(r.Json().value(QStringLiteral("added")).toInt(), kRows);
    // The three refused rows are those duplicates.
    EXPECT_EQ(r.Json().value(QStringLiteral("refused")).toInt(), 3);

    // A fresh handle, since the fixture's own may hold an older read buffer.
    kq::StaffFile staff(home.dataDir);
    ASSERT_TRUE(staff.OpenReadOnly());
    // 4502 is record 1, M1's record 2, and 4500 more.
    EXPECT_EQ(staff.LastRecordNo(), kRows + 2);
    // Checks the first added record, M2001's and the one after it, and the last. Each must keep a
    // recordNo equal to its place and an attendance record with the matching key.
    for (const int n : {3, 2002, 2003, kRows + 2}) {
        EXPECT_EQ(staff.Read(n).Key(), QStringLiteral("M%1").arg(n - 1));
        EXPECT_EQ(staff.Read(n).recordNo, n);
        EXPECT_EQ(kq::StripSpaces(AttendanceOnDisk(home, n).StaffKey()), QStringLiteral("M%1").arg(n - 1));
    }
}

TEST(KqctlPunchImport, ALongFileIsTakenWholeAcrossTheSyncs)
{
    // Three members, in records 2, 3 and 4.
    Home home;
    for (const char16_t *n : {u"1001", u"1002", u"1003"})
        home.Add(QString::fromUtf16(n), QStringLiteral("职工"), QStringLiteral("办公室"));
    // Attendance months 3 to 12 of 2022, three kinds of punch a day: some
    // 2,700 rows, every one recorded once.
    QByteArray csv;
    int rows = 0;
    // 26 February to 25 December 2022 is 303 days. Three members with three punches each make 2727
    // rows.
    for (QDate d(2022, 2, 26); d <= QDate(2022, 12, 25); d = d.addDays(1)) {
        for (const char *number : {"1001", "1002", "1003"}) {
            for (const char *time : {"7:55", "11:45", "17:50"}) {
                // Dates are written without leading zeros, lines end in LF, and there is no
                // heading line.
                csv += QByteArray(number) + ',' + d.toString(QStringLiteral("yyyy-M-d")).toLatin1() + ',' +
                       time + '\n';
                ++rows;
            }
        }
    }
    const QString path = home.WriteFile(QStringLiteral("punches.csv"), csv);
    const QStringList args = {QStringLiteral("punch"), QStringLiteral("import"), path,
                              QStringLiteral("--format"), QStringLiteral("json")};
    const RunResult first = home.Run(args);
    EXPECT_EQ(first.code, kqctl::kExitOk) << first.err.toStdString();
    // All 2727 rows are recorded. Record 4 belongs to 1003, and the next test reads its three
    // times as arrival (1), early departure (8) and afternoon departure (64).
    EXPECT_EQ(first.Json().value(QStringLiteral("recorded")).toInt(), rows);
    // 25 December 2022 is the last day (30) of attendance month 12.
    EXPECT_EQ(AttendanceOnDisk(home, 4).StatusWordFor(30, 12, 2022), 1 | 8 | 64);

    // Importing the same file again finds every row already filed and must leave the attendance
    // file byte for byte as it was.
    const QByteArray settled = ReadAll(kq::AttendanceFile::PathIn(home.dataDir));
    const RunResult again = home.Run(args);
    EXPECT_EQ(again.code, kqctl::kExitOk);
    EXPECT_EQ(again.Json().value(QStringLiteral("duplicate")).toInt(), rows);
    EXPECT_EQ(ReadAll(kq::AttendanceFile::PathIn(home.dataDir)), settled);
}

TEST(KqctlPunchImport, EachRowIsClassifiedAndFiledUnderItsAttendanceDay)
{
    Home home; // schedule 8:00 12:00 14:00 18:00, grace 10, cutoff 25
    // 1001 is record 2 and 1002 is record 3.
    home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"));
    home.Add(QStringLiteral("1002"), QStringLiteral("李四"), QStringLiteral("办公室"));
    // 2023-3-10 is day 13 of attendance month 3 (26 February to 25 March);
    // 2023-3-27 is day 2 of month 4.
    const QByteArray csv = "职工工号,日期,时间\n"
                           "1001,2023-3-10,7:49:59\n"  // 2: before the first window
                           "1001,2023-3-10,7:50:00\n"  // 3: morning arrival
                           "1001,2023-03-10,8:00\n"    // 4: the same kind again
                           "1001,2023-3-10,8:10:01\n"  // 5: late after on time is still recorded
                           "1001,2023-3-10,11:45\n"    // 6: early departure
                           "1001,2023-3-10,12:15\n"    // 7: no window
                           "1001,2023/3/10,17:50\n"    // 8: afternoon departure
                           "1001,2023-3-10,18:10:01\n" // 9: the day is over
                           " 1002 ,2023-3-27,14:20\n"  // 10: afternoon late, next month
                           "9999,2023-3-10,8:00\n"     // 11: nobody
                           "1002,2023-3-11,8:00\n";    // 12: after today
    // Arrival counts from 7:50, so 7:49:59 falls outside. 8:10:01 is past 8:00 plus the 10-minute
    // grace, so it is late. 18:10:01 is past 18:00 plus grace, and 12:15 falls in no window. A
    // leading zero in the month, a slash as separator and spaces round the number are all
    // accepted.
    const QString path = home.WriteFile(QStringLiteral("punches.csv"), csv);
    const QStringList args = {QStringLiteral("punch"), QStringLiteral("import"), path,
                              QStringLiteral("--format"), QStringLiteral("json")};
    // Today is 2023-3-10, so the rows dated 3-27 and 3-11 lie after it and are refused as
    // future_date.
    const RunResult first = home.Run(args, QDate(2023, 3, 10));
    EXPECT_EQ(first.code, kqctl::kExitFindings) << first.err.toStdString();
    // Row 5 is recorded even though row 3 already gave an on-time arrival, because late arrival is
    // a different kind. Row 4 repeats row 3's kind.
    ExpectRows(first, {{2, "outside_window", {}},
                       {3, "ok", {}},
                       {4, "duplicate", {}},
                       {5, "ok", {}},
                       {6, "ok", {}},
                       {7, "outside_window", {}},
                       {8, "ok", {}},
                       {9, "outside_window", {}},
                       {10, "future_date", {}},
                       {11, "unknown_staff", {}},
                       {12, "future_date", {}}});
    // With cutoff 25, month 3 starts on 26 February. In 2023 the days 26–28 February are days 1 to
    // 3, so 10 March is day 13. Bits: arrival 1, late 2, early departure 8, afternoon departure
    // 64.
    EXPECT_EQ(AttendanceOnDisk(home, 2).StatusWordFor(13, 3, 2023), 1 | 2 | 8 | 64);
    // The month's slot is stamped with the attendance year its days belong to.
    EXPECT_EQ(AttendanceOnDisk(home, 2).YearOf(3), 2023);

    // A week later the rows of the 27th are in the past; the rest is known.
    const QByteArray attendanceBefore = ReadAll(kq::AttendanceFile::PathIn(home.dataDir));
    // Today is now 2023-3-28. The two future rows are taken, what the first run filed comes back
    // as duplicate, and the rows refused for other reasons are refused again.
    const RunResult later = home.Run(args, QDate(2023, 3, 28));
    ExpectRows(later, {{2, "outside_window", {}},
                       {3, "duplicate", {}},
                       {4, "duplicate", {}},
                       {5, "duplicate", {}},
                       {6, "duplicate", {}},
                       {7, "outside_window", {}},
                       {8, "duplicate", {}},
                       {9, "outside_window", {}},
                       {10, "ok", {}},
                       {11, "unknown_staff", {}},
                       {12, "ok", {}}});
    // Record 3 is 1002. 26 March is day 1 of month 4, so 27 March is day 2, and 14:20, past 14:00
    // plus grace, sets the afternoon-late bit 32.
    EXPECT_EQ(AttendanceOnDisk(home, 3).StatusWordFor(2, 4, 2023), 32);
    // 2023-3-11 is day 14 of month 3, and its 8:00 sets the arrival bit 1.
    EXPECT_EQ(AttendanceOnDisk(home, 3).StatusWordFor(14, 3, 2023), 1);
    // The second run wrote those two rows.
    EXPECT_NE(ReadAll(kq::AttendanceFile::PathIn(home.dataDir)), attendanceBefore);

    // The same rows once more change nothing at all.
    const QByteArray settled = ReadAll(kq::AttendanceFile::PathIn(home.dataDir));
    const RunResult again = home.Run(args, QDate(2023, 3, 28));
    // The seven duplicates are rows 3, 4, 5, 6, 8, 10 and 12. The three outside_window rows and
    // the unknown number are not among them.
    EXPECT_EQ(again.Json().value(QStringLiteral("recorded")).toInt(), 0);
    EXPECT_EQ(again.Json().value(QStringLiteral("duplicate")).toInt(), 7);
    EXPECT_EQ(ReadAll(kq::AttendanceFile::PathIn(home.dataDir)), settled);
}

// Month 3's slot holds data stamped 2024, with word 5 on day 13. A 2023 punch for March would land
// in that same slot.
TEST(KqctlPunchImport, AMonthAlreadyHoldingALaterYearIsNotOverwritten)
{
    Home home;
    const int n = home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"));
    home.SetWord(n, 3, 13, 5);
    home.SetYear(n, 3, 2024);
    const QString path = home.WriteFile(QStringLiteral("punches.csv"), "1001,2023-3-10,8:00\n");
    const RunResult r = home.Run({QStringLiteral("punch"), QStringLiteral("import"), path,
                                  QStringLiteral("--format"), QStringLiteral("json")},
                                 QDate(2024, 3, 12));
    // With today 2024-3-12, 2023 is the year before the one in force, so the row is not too_old.
    // It is refused as superseded instead.
    EXPECT_EQ(r.code, kqctl::kExitFindings);
    ExpectRows(r, {{1, "superseded", {}}});
    // The 2024 word stays, and no yearly copy for 2024 is made.
    EXPECT_EQ(AttendanceOnDisk(home, n).StatusWordFor(13, 3, 2024), 5);
    EXPECT_FALSE(QFile::exists(kq::AttendanceFile::ArchivePathIn(home.dataDir, 2024)));
}

// An unreadable date or time, or a short row, fails the whole file even after a good row.
TEST(KqctlPunchImport, BadDatesAndTimesStopTheImportBeforeAnyWrite)
{
    const struct
    {
        QByteArray bytes;
        const char16_t *where;
    } cases[] = {
        {"1001,2023-3-10,8:00\n1001,2023-2-30,8:00\n", u":2: 日期无效"},
        {"1001,2023-3-10,8:00\n1001,2023-3-10,8h00\n", u":2: 时间无效"},
        {"1001,2023-3-10,8:00\n1001,2023-3-10\n", u":2: 应有 3 列"},
    };
    for (const auto &c : cases) {
        Home home;
        const int n = home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"));
        const QString path = home.WriteFile(QStringLiteral("punches.csv"), c.bytes);
        const RunResult r = home.Run({QStringLiteral("punch"), QStringLiteral("import"), path});
        EXPECT_EQ(r.code, kqctl::kExitError);
        EXPECT_TRUE(r.Err().contains(path + QString::fromUtf16(c.where))) << r.err.toStdString();
        // The good first row, 2023-3-10, would have gone to day 13 of month 3, and its word is
        // still 0.
        EXPECT_EQ(AttendanceOnDisk(home, n).StatusWord(13, 3), 0);
    }
}

TEST(KqctlStaffDelete, DeletedMembersGoAtTheCompactionWithTheirAttendance)
{
    Home home;
    // Members 1001 to 1004 go to records 2 to 5.
    for (int i = 0; i < 4; ++i)
        home.Add(QString::number(1001 + i), QStringLiteral("职工%1").arg(i), QStringLiteral("办公室"));
    // Record 5 is 1004. Its value 85 is checked again after compaction to show that the attendance
    // record moves with its member.
    home.SetWord(5, 3, 13, 85); // 1004's day
    const RunResult deleted = home.Run(
        {QStringLiteral("staff"), QStringLiteral("delete"), QStringLiteral("1002"), QStringLiteral("1003"),
         QStringLiteral("7777"), QStringLiteral("--format"), QStringLiteral("json")});
    EXPECT_EQ(deleted.code, kqctl::kExitFindings);
    // Report rows follow the order of the arguments. 7777 is no member and is refused, which makes
    // the exit code kExitFindings.
    ExpectRows(deleted, {{1, "deleted", {}}, {2, "deleted", {}}, {3, "refused", {}}});
    // Deleting only marks: 1002's staff record 3 is flagged, and 1003's attendance record 4 gets
    // the deletion mark as its key. Nothing is removed yet.
    EXPECT_TRUE(home.staff.Read(3).IsDeleted());
    EXPECT_EQ(kq::StripSpaces(AttendanceOnDisk(home, 4).StaffKey()), kq::kDeletedMark);

    const RunResult listed =
        home.Run({QStringLiteral("staff"), QStringLiteral("list"), QStringLiteral("--all"),
                  QStringLiteral("--format"), QStringLiteral("json")});
    // --all still lists all four, the deleted ones included.
    EXPECT_EQ(listed.Json().value(QStringLiteral("staff")).toArray().size(), 4);
    EXPECT_EQ(home.Run({QStringLiteral("check")}).code, kqctl::kExitFindings); // deletions pending

    const RunResult compacted =
        home.Run({QStringLiteral("compact"), QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(compacted.code, kqctl::kExitOk) << compacted.err.toStdString();
    // members counts those kept, 1001 and 1004; the fixture's record 1 is not among them.
    EXPECT_EQ(compacted.Json().value(QStringLiteral("members")).toInt(), 2);
    EXPECT_EQ(compacted.Json().value(QStringLiteral("removed")).toInt(), 2);

    kq::StaffFile staff(home.dataDir);
    kq::AttendanceFile attendance(home.dataDir);
    ASSERT_TRUE(staff.OpenReadOnly().ok());
    ASSERT_TRUE(attendance.OpenReadOnly().ok());
    // After compaction the records are record 1, 1001 in record 2, and 1004 moved up from 5 to 3.
    // Its recordNo is rewritten, and its attendance record, still holding 85, moves alongside.
    EXPECT_EQ(staff.LastRecordNo(), 3);
    EXPECT_EQ(staff.Read(3).Key(), QStringLiteral("1004"));
    EXPECT_EQ(staff.Read(3).recordNo, 3);
    EXPECT_EQ(attendance.Read(3).StatusWord(13, 3), 85);
    // A finished compaction leaves no marker file behind, and check then finds nothing.
    EXPECT_FALSE(QFile::exists(kq::reg::CompactionMarkerIn(home.dataDir)));
    const RunResult check = home.Run({QStringLiteral("check")});
    EXPECT_EQ(check.code, kqctl::kExitOk) << check.out.toStdString();
}

// A punch a year from 1950 on once made a yearly copy of the whole
// attendance file for each year. Only the attendance year in force and the
// one before are taken, and the copies an import makes are named before
// any is made: by a dry run, and in the import's own report.
TEST(KqctlPunchImport, OldYearsAreRefusedAndTheYearlyCopiesAreNamedBeforehand)
{
    Home home; // cutoff 25: 2023-3-10 lies in attendance month 3 of 2023
    const int n = home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"));
    QByteArray csv = "职工工号,日期,时间\n";
    for (int year = 1950; year <= 2023; ++year)
        csv += "1001," + QByteArray::number(year) + "-3-10,8:00\n";
    const QString path = home.WriteFile(QStringLiteral("punches.csv"), csv);
    // Lists the files in the data directory whose names start with KQ_JL_, the form the yearly
    // copies take.
    const auto archives = [&home] {
        return QDir(home.dataDir).entryList({QStringLiteral("KQ_JL_*")}, QDir::Files);
    };
    std::vector<RowOutcome> want;
    // The 72 rows for 1950 to 2021 come before the year before the one in force and are refused as
    // too_old.
    for (int year = 1950; year <= 2021; ++year)
        want.push_back({year - 1948, "too_old", {}});
    want.push_back({2022 - 1948, "ok", {}});
    want.push_back({2023 - 1948, "ok", {}});
    // Filing the 2022 punch needs the one copy KQ_JL_2022.DAT, and the 2023 punch needs none.
    const QJsonArray copies{QStringLiteral("KQ_JL_2022.DAT")};

    const QByteArray before = ReadAll(kq::AttendanceFile::PathIn(home.dataDir));
    const RunResult dry =
        home.Run({QStringLiteral("punch"), QStringLiteral("import"), path, QStringLiteral("--dry-run"),
                  QStringLiteral("--format"), QStringLiteral("json")});
    EXPECT_EQ(dry.code, kqctl::kExitFindings) << dry.err.toStdString();
    ExpectRows(dry, want);
    // The dry run names the copy in its report but makes none.
    EXPECT_EQ(dry.Json().value(QStringLiteral("archives")).toArray(), copies);
    EXPECT_EQ(dry.Json().value(QStringLiteral("recorded")).toInt(), 2);
    EXPECT_EQ(ReadAll(kq::AttendanceFile::PathIn(home.dataDir)), before);
    EXPECT_TRUE(archives().isEmpty());
    const RunResult dryTable =
        home.Run({QStringLiteral("punch"), QStringLiteral("import"), path, QStringLiteral("--dry-run")});
    // The table form states the number and names of the copies, and the two years it accepts.
    EXPECT_TRUE(dryTable.Out().contains(QStringLiteral("将新建年度考勤文件 1 个：KQ_JL_2022.DAT")))
        << dryTable.out.toStdString();
    EXPECT_TRUE(dryTable.Out().contains(QStringLiteral("只收本考勤年度（2023）和上一年度（2022）的打卡")));

    const RunResult r = home.Run({QStringLiteral("punch"), QStringLiteral("import"), path,
                                  QStringLiteral("--format"), QStringLiteral("json")});
    EXPECT_EQ(r.code, kqctl::kExitFindings) << r.err.toStdString();
    ExpectRows(r, want);
    // The real import names the same copy and makes exactly that one.
    EXPECT_EQ(r.Json().value(QStringLiteral("archives")).toArray(), copies);
    EXPECT_EQ(archives(), QStringList{QStringLiteral("KQ_JL_2022.DAT")});
    // The 2023 row's 8:00 set the arrival bit on day 13 of month 3.
    EXPECT_EQ(AttendanceOnDisk(home, n).StatusWordFor(13, 3, 2023), 1);

    // Again: nothing new to file and no copy to make.
    const RunResult again = home.Run({QStringLiteral("punch"), QStringLiteral("import"), path,
                                      QStringLiteral("--format"), QStringLiteral("json")});
    // The copy now exists, so a second import names none and leaves the one file as it is.
    EXPECT_EQ(again.Json().value(QStringLiteral("archives")).toArray(), QJsonArray());
    EXPECT_EQ(archives(), QStringList{QStringLiteral("KQ_JL_2022.DAT")});
}

// Texts that the register would store otherwise than given: a name with a
// character code page 936 does not have is taken with the warning a cut
// text gets; a staff number in full-width digits is the member it reads
// as; one holding a letter of another script that passes for an ASCII one,
// or a character nobody sees, is refused with its row.
TEST(KqctlStaffImport, TextsThatWouldChangeOnTheWayInAreNamed)
{
    Home home;
    // 1001 is in record 2.
    home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"));
    const QByteArray csv = kStaffHeading + "王䶮,,,,,,,2010-5-1,1002,,,0\r\n" // 2: added, with the warning
                                           "李四,,,,,,,2010-5-1,１００１,,,0\r\n"    // 3: 1001 in full width
                                           "赵六,,,,,,,2010-5-1,1001а,,,0\r\n"       // 4: a Cyrillic а
                                           "钱七,,,,,,,2010-5-1,10\x1b[2J03,,,0\r\n" // 5: an escape sequence
                                           "孙八,,,,,,,2010-5-1,１００４,,,0\r\n";   // 6: stored as 1004
    const QString path = home.WriteFile(QStringLiteral("staff.csv"), csv);
    const RunResult r = home.Run({QStringLiteral("staff"), QStringLiteral("import"), path,
                                  QStringLiteral("--format"), QStringLiteral("json")});
    EXPECT_EQ(r.code, kqctl::kExitFindings) << r.err.toStdString();
    ExpectRows(r, {{2, "added", QStringLiteral("记录 3 “姓名”中的“䶮”无法以代码页 936 保存，将存为“王?”。")},
                   {3, "duplicate", {}},
                   {4, "refused", {}},
                   {5, "refused", kq::staff::kMsgNumberNotPrintable},
                   {6, "added", {}}});
    const QJsonArray rows = r.Json().value(QStringLiteral("rows")).toArray();
    EXPECT_TRUE(
        rows[2].toObject().value(QStringLiteral("message")).toString().contains(QStringLiteral("U+0430")));
    // Records 3 and 4 hold the two added rows, 1002 and 1004, and record 4's key is the ASCII
    // 1004.
    EXPECT_EQ(home.staff.LastRecordNo(), 4);
    EXPECT_EQ(home.staff.Read(4).Key(), QStringLiteral("1004"));
}
