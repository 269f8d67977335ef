// Carrying an organisation's old files over: SYS_KQ.DAT pointed at the
// folder, the usual file names, year stamps on the old records.
#include "core/adopt/Adoption.h"
#include "core/journal/Journal.h"
#include "core/records/Attendance.h"
#include "core/records/Codepage.h"
#include "core/records/Text.h"
#include "core/shell/Session.h"
#include "core/shell/Startup.h"
#include "support/Fakes.h"
#include "support/OldOrganisation.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace kq;
using kq::test::OldOrganisation;

namespace {

// 2024-3-27 with cutoff 25 lies in attendance month 4 of 2024: months 1 to 4
// have started this year, 5 to 12 last started in 2023.
const QDate kToday(2024, 3, 27);

// The folder's entries in name order, one text so that a failure shows them.
std::string Entries(const QString &dir)
{
    // QDir::Name sorts case-sensitively here, so upper-case names come before lower-case ones. In
    // the "two files differing in case" row, kq_jl.dat is therefore listed after RD_XX.DAT.
    return QDir(dir)
        .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)
        .join(u' ')
        .toStdString();
}

// Record numbers start at 1, so record n begins (n - 1) record lengths into the file. Widening to
// qsizetype before multiplying keeps large record numbers from overflowing int.
AttendanceRecord RecordIn(const QByteArray &file, int recordNo)
{
    return AttendanceRecord::FromBytes(
        file.mid(qsizetype{recordNo - 1} * kAttendanceRecordLength, kAttendanceRecordLength));
}

// One row of the naming table below: how the data folder and the files in and beside it are laid
// out, and what Adopt must do with them.
struct NamingCase
{
    const char *label;
    QString folderName;     // below <tmp>/old
    QStringList dataFiles;  // created in the folder (RD_XX and KQ_JL get records)
    QStringList besideData; // created beside the folder, "dir/" for a folder
    // When false, messagePart must appear in the error, and neither SYS_KQ.DAT nor the attendance
    // file may change.
    bool adopted;
    QStringList folderAfter; // entries of the folder afterwards, in name order
    QString messagePart;     // in the refusal
};

// Builds the non-ASCII folder name of the "name over 20 bytes" row from its UTF-16 literal.
QString Name(const char16_t *text)
{
    return QString::fromUtf16(text);
}

} // namespace

TEST(Adoption, FileNamesAndPathsTable)
{
    // Two folder names of 30 bytes each plus the separator make 61 bytes. Together with the
    // temporary base and "old", they push the parent path past the 68-byte storage path field that
    // SysParamKeepsEveryOtherByte finds at offset 68.
    const QString longDirs = QStringLiteral("a_folder_name_of_thirty_bytes_/another_folder_of_thirty_bytes");
    // Each row runs on a fresh OldOrganisation. Refused rows also check that the folder's entries
    // are exactly as created, so a refusal renames nothing.
    const std::vector<NamingCase> cases = {
        {"usual names",
         QStringLiteral("KQ_Base"),
         {QStringLiteral("RD_XX.DAT"), QStringLiteral("KQ_JL.DAT"), QStringLiteral("KQ_BZ.DAT")},
         {},
         true,
         {QStringLiteral("KQ_BZ.DAT"), QStringLiteral("KQ_JL.DAT"),
          QStringLiteral("KQ_JL.DAT.before-adoption"), QStringLiteral("RD_XX.DAT")},
         {}},
        {"mixed case",
         QStringLiteral("kqdata"),
         {QStringLiteral("rd_xx.dat"), QStringLiteral("Kq_Jl.Dat"), QStringLiteral("kq_bz.DAT"),
          QStringLiteral("kq_gs.dat"), QStringLiteral("1001")},
         {QStringLiteral("kq_sxda/"), QStringLiteral("kq_sxda/sx.dat")},
         true,
         {QStringLiteral("1001"), QStringLiteral("KQ_BZ.DAT"), QStringLiteral("KQ_GS.DAT"),
          QStringLiteral("KQ_JL.DAT"), QStringLiteral("KQ_JL.DAT.before-adoption"),
          QStringLiteral("RD_XX.DAT")},
         {}},
        {"two files differing in case",
         QStringLiteral("KQ_Base"),
         {QStringLiteral("RD_XX.DAT"), QStringLiteral("KQ_JL.DAT"), QStringLiteral("kq_jl.dat")},
         {},
         false,
         {QStringLiteral("KQ_JL.DAT"), QStringLiteral("RD_XX.DAT"), QStringLiteral("kq_jl.dat")},
         QStringLiteral("KQ_JL.DAT 只应有一个")},
        {"two snapshot folders",
         QStringLiteral("KQ_Base"),
         {QStringLiteral("rd_xx.dat"), QStringLiteral("KQ_JL.DAT")},
         {QStringLiteral("KQ_SXDA/"), QStringLiteral("Kq_SxDa/")},
         false,
         {QStringLiteral("KQ_JL.DAT"), QStringLiteral("rd_xx.dat")},
         QStringLiteral("KQ_SXDA 只应有一个")},
        {"no attendance file",
         QStringLiteral("KQ_Base"),
         {QStringLiteral("RD_XX.DAT")},
         {},
         false,
         {QStringLiteral("RD_XX.DAT")},
         QStringLiteral("中没有 KQ_JL.DAT")},
        {"parent path over 68 bytes",
         longDirs + QStringLiteral("/kq_data"),
         {QStringLiteral("rd_xx.dat"), QStringLiteral("KQ_JL.DAT")},
         {},
         false,
         {QStringLiteral("KQ_JL.DAT"), QStringLiteral("rd_xx.dat")},
         QStringLiteral("请把数据文件夹移到较短的路径下")},
        {"name over 20 bytes",
         Name(u"原考勤系统的全部数据文件"),
         {QStringLiteral("RD_XX.DAT"), QStringLiteral("KQ_JL.DAT")},
         {},
         false,
         {QStringLiteral("KQ_JL.DAT"), QStringLiteral("RD_XX.DAT")},
         QStringLiteral("请给数据文件夹改一个较短的名字")},
        {"a name with a space",
         QStringLiteral("KQ Base"),
         {QStringLiteral("RD_XX.DAT"), QStringLiteral("KQ_JL.DAT")},
         {},
         false,
         {QStringLiteral("KQ_JL.DAT"), QStringLiteral("RD_XX.DAT")},
         QStringLiteral("含有空格")},
    };
    for (const NamingCase &c : cases) {
        SCOPED_TRACE(c.label);
        OldOrganisation org(c.folderName);
        AttendanceRecord member = OldOrganisation::Member(QStringLiteral("1001"));
        // One member with a status word on day 5 of March gives the attendance file a record to
        // stamp, which is why every adopted row expects KQ_JL.DAT.before-adoption afterwards.
        member.SetStatusWord(5, 3, 85);
        QString staffName;
        QString attendanceName;
        // Only the first case-insensitive match for KQ_JL.DAT becomes the real attendance file. A
        // second spelling, and any other name, gets a one-byte placeholder, so Adopt sees the name
        // without readable records.
        for (const QString &f : c.dataFiles) {
            if (f.compare(QStringLiteral("RD_XX.DAT"), Qt::CaseInsensitive) == 0)
                staffName = f;
            else if (f.compare(QStringLiteral("KQ_JL.DAT"), Qt::CaseInsensitive) == 0 &&
                     attendanceName.isEmpty())
                attendanceName = f;
            else
                OldOrganisation::WriteFile(org.InFolder(f), QByteArray("x"));
        }
        // With both real files present, the member is written into both. With only the staff file,
        // a file one staff record long of zero bytes is written, so in the "no attendance file"
        // row the missing KQ_JL.DAT is the only reason to refuse.
        if (!staffName.isEmpty() && !attendanceName.isEmpty())
            org.WriteData({member}, staffName, attendanceName);
        else if (!staffName.isEmpty())
            OldOrganisation::WriteFile(org.InFolder(staffName), QByteArray(kStaffRecordLength, '\0'));
        // Entries of besideData go into the folder that holds the data folder, which is where the
        // KQ_SXDA snapshot folder is checked afterwards.
        const QString folderParent = QFileInfo(org.folder()).absolutePath();
        for (const QString &b : c.besideData) {
            // A trailing slash marks a folder. Rows list a folder before the files inside it, as
            // "kq_sxda/" before "kq_sxda/sx.dat".
            if (b.endsWith(u'/'))
                QDir().mkpath(QDir(folderParent).filePath(b));
            else
                OldOrganisation::WriteFile(QDir(folderParent).filePath(b), QByteArray());
        }
        // Taken before Adopt so that a refusal can be shown to leave the attendance bytes
        // untouched.
        const QByteArray jlBefore = OldOrganisation::ReadFile(org.InFolder(attendanceName));

        // Adopt reads SYS_KQ.DAT from the program folder, and today's date decides which year each
        // old month is stamped with.
        const Result<adopt::AdoptionReport> r = adopt::Adopt(org.programDir(), org.folder(), kToday);

        EXPECT_EQ(r.ok(), c.adopted) << r.error().toStdString();
        // In adopted rows every data file ends up under its upper-case name and the backup copy
        // appears; refused rows keep the names exactly as created.
        EXPECT_EQ(Entries(org.folder()), c.folderAfter.join(u' ').toStdString());
        if (!c.adopted) {
            EXPECT_TRUE(r.error().contains(c.messagePart)) << r.error().toStdString();
            EXPECT_EQ(org.SysOnDisk(), org.sysBytes);
            EXPECT_EQ(OldOrganisation::ReadFile(org.InFolder(attendanceName)), jlBefore);
            continue;
        }
        // On success, the parameter record splits the data folder into its parent (the storage
        // path, with native separators) and its own name (the database name). DataDirOf joins the
        // two back into the full folder.
        const SysParamRecord sys = SysParamRecord::FromBytes(org.SysOnDisk());
        EXPECT_EQ(NormalizeSpaces(sys.storagePath), QDir::toNativeSeparators(folderParent));
        EXPECT_EQ(StripSpaces(sys.databaseName), QFileInfo(org.folder()).fileName());
        EXPECT_EQ(DataDirOf(sys), QDir::toNativeSeparators(org.folder()));
        // Only the "mixed case" row has a snapshot folder: its lower-case kq_sxda is renamed to
        // KQ_SXDA, and the file inside comes along.
        if (c.besideData.contains(QStringLiteral("kq_sxda/"))) {
            EXPECT_TRUE(QFileInfo(QDir(folderParent).filePath(QStringLiteral("KQ_SXDA/SX.DAT"))).isFile());
            EXPECT_FALSE(QFileInfo::exists(QDir(folderParent).filePath(QStringLiteral("kq_sxda"))));
        }
    }
}

TEST(Adoption, TheClashMessageNamesBothFiles)
{
    OldOrganisation org;
    org.WriteData({OldOrganisation::Member(QStringLiteral("1001"))});
    // A second staff file whose name differs from RD_XX.DAT only in case. The refusal must give
    // the full native paths of both.
    OldOrganisation::WriteFile(org.InFolder(QStringLiteral("rd_xx.DAT")), QByteArray(122, '\0'));
    const auto r = adopt::Adopt(org.programDir(), org.folder(), kToday);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().contains(QDir::toNativeSeparators(org.InFolder(QStringLiteral("RD_XX.DAT")))));
    EXPECT_TRUE(r.error().contains(QDir::toNativeSeparators(org.InFolder(QStringLiteral("rd_xx.DAT")))));
}

TEST(Adoption, SysParamKeepsEveryOtherByte)
{
    OldOrganisation org;
    org.WriteData({OldOrganisation::Member(QStringLiteral("1001"))});
    ASSERT_TRUE(adopt::Adopt(org.programDir(), org.folder(), kToday).ok());
    const QByteArray after = org.SysOnDisk();
    ASSERT_EQ(after.size(), kSysParamLength);
    // Only bytes 68 to 155 may change: the 68-byte storage path at 68 and the 20-byte database
    // name at 136 (68 + 68), ending at 156 (136 + 20). Everything before and after is compared
    // byte for byte.
    EXPECT_EQ(after.left(68), org.sysBytes.left(68));
    EXPECT_EQ(after.mid(156), org.sysBytes.mid(156));
    EXPECT_EQ(after.mid(68, 68), EncodeField(QDir::toNativeSeparators(org.parent()), 68));
    EXPECT_EQ(after.mid(136, 20), EncodeField(QStringLiteral("KQ_Base"), 20));
}

TEST(Adoption, StampsRecordsByTheRule)
{
    OldOrganisation org;
    // 1001: this year's March and last year's November.
    AttendanceRecord plain = OldOrganisation::Member(QStringLiteral("1001"));
    plain.SetStatusWord(5, 3, 85);
    plain.SetStatusWord(20, 11, 86);
    // 1002: already carries the marker (written by this program).
    AttendanceRecord marked = OldOrganisation::Member(QStringLiteral("1002"));
    marked.SetStatusWord(1, 5, 85);
    // Stamping one month writes the marker for the whole record, so this record counts as already
    // adopted although its January has no year.
    marked.SetYear(5, 2022);
    // 1003: July holds only a remark pointer; position 0 counts as data too.
    AttendanceRecord remarkOnly = OldOrganisation::Member(QStringLiteral("1003"));
    remarkOnly.SetRemarkPointer(2, 7, 105);
    remarkOnly.SetStatusWord(0, 4, 1);
    // 1004: no data at all, as every record this program creates.
    const AttendanceRecord empty = OldOrganisation::Member(QStringLiteral("1004"));
    org.WriteData({plain, marked, remarkOnly, empty});
    const QByteArray before = OldOrganisation::ReadFile(org.InFolder(QStringLiteral("KQ_JL.DAT")));

    const auto r = adopt::Adopt(org.programDir(), org.folder(), kToday);
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    // Record 1 is the header, so members 1001 to 1004 sit at records 2 to 5. Only 1001 and 1003
    // get stamped, giving records == 2, while members counts all four. Records 3 (marked) and 5
    // (no data) must stay byte for byte as they were.
    EXPECT_EQ(r->stamps.records, 2);
    EXPECT_EQ(r->members, 4);
    const QByteArray after = OldOrganisation::ReadFile(org.InFolder(QStringLiteral("KQ_JL.DAT")));
    ASSERT_EQ(after.size(), before.size());

    struct Expect
    {
        int recordNo;
        std::array<int, 13> years; // index 1..12
    };
    // With today 2024-3-27 and cutoff 25, 1001's March is 2024 and its November 2023. 1003's April
    // (position 0) is 2024, and its July, holding only a remark pointer, is 2023. Months without
    // data stay 0.
    const std::vector<Expect> stamped = {
        {2, {0, 0, 0, 2024, 0, 0, 0, 0, 0, 0, 0, 2023, 0}},
        {4, {0, 0, 0, 0, 2024, 0, 0, 2023, 0, 0, 0, 0, 0}},
    };
    for (const Expect &e : stamped) {
        SCOPED_TRACE(e.recordNo);
        const AttendanceRecord rec = RecordIn(after, e.recordNo);
        // Each record carries the marker "KQY1" at offset 3348, followed by twelve 16-bit years.
        // The stamps therefore fill bytes 3348 to 3375, and the two comparisons below cover
        // everything else in the record.
        EXPECT_EQ(after.mid(qsizetype{e.recordNo - 1} * 3500 + 3348, 4), QByteArray("KQY1"));
        for (int m = 1; m <= 12; ++m)
            EXPECT_EQ(rec.YearOf(m), e.years[static_cast<size_t>(m)]) << "month " << m;
        // Nothing but the stamps changed.
        const qsizetype start = qsizetype{e.recordNo - 1} * 3500;
        EXPECT_EQ(after.mid(start, 3348), before.mid(start, 3348));
        EXPECT_EQ(after.mid(start + 3376, 124), before.mid(start + 3376, 124));
    }
    // The header, the marked record and the empty one are left alone.
    for (int n : {1, 3, 5})
        EXPECT_EQ(after.mid(qsizetype{n - 1} * 3500, 3500), before.mid(qsizetype{n - 1} * 3500, 3500)) << n;

    // The old file is kept first, under a name no yearly archive has.
    ASSERT_EQ(r->stamps.backupPath, org.InFolder(QStringLiteral("KQ_JL.DAT.before-adoption")));
    // The copy holds the attendance file as it was before any stamp.
    EXPECT_EQ(OldOrganisation::ReadFile(r->stamps.backupPath), before);
}

TEST(Adoption, ASecondRunChangesNothing)
{
    // Lower-case folder and file names: the first run renames both files, while the folder keeps
    // its name.
    OldOrganisation org(QStringLiteral("kq_base"));
    AttendanceRecord plain = OldOrganisation::Member(QStringLiteral("1001"));
    plain.SetStatusWord(5, 3, 85);
    org.WriteData({plain}, QStringLiteral("rd_xx.dat"), QStringLiteral("kq_jl.dat"));
    const auto first = adopt::Adopt(org.programDir(), org.folder(), kToday);
    ASSERT_TRUE(first.ok()) << first.error().toStdString();
    EXPECT_TRUE(first->Changed());
    EXPECT_EQ(first->renames.size(), 2);
    const std::string entries = Entries(org.folder());
    const QByteArray jl = OldOrganisation::ReadFile(org.InFolder(QStringLiteral("KQ_JL.DAT")));
    const QByteArray sys = org.SysOnDisk();

    // Even on a later day nothing is stamped again.
    const auto second = adopt::Adopt(org.programDir(), org.folder(), kToday.addMonths(3));
    ASSERT_TRUE(second.ok()) << second.error().toStdString();
    EXPECT_FALSE(second->Changed());
    EXPECT_TRUE(second->stamps.backupPath.isEmpty());
    EXPECT_EQ(Entries(org.folder()), entries);
    EXPECT_EQ(OldOrganisation::ReadFile(org.InFolder(QStringLiteral("KQ_JL.DAT"))), jl);
    EXPECT_EQ(org.SysOnDisk(), sys);
}

TEST(Adoption, DryRunSaysWhatWouldChangeAndChangesNothing)
{
    OldOrganisation org(QStringLiteral("kq_base"));
    AttendanceRecord plain = OldOrganisation::Member(QStringLiteral("1001"));
    plain.SetStatusWord(5, 3, 85);
    org.WriteData({plain, OldOrganisation::Member(QStringLiteral("1002"))}, QStringLiteral("RD_XX.DAT"),
                  QStringLiteral("kq_jl.dat"));
    const QByteArray jl = OldOrganisation::ReadFile(org.InFolder(QStringLiteral("kq_jl.dat")));
    const std::string entries = Entries(org.folder());

    // The last argument asks for a dry run: the report is filled as for a real run, but nothing on
    // disk is written.
    const auto r = adopt::Adopt(org.programDir(), org.folder(), kToday, true);
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    EXPECT_TRUE(r->dryRun);
    EXPECT_TRUE(r->sysParamChanged);
    // The old storage path is read from the untouched SYS_KQ.DAT.
    EXPECT_EQ(r->oldStoragePath, QStringLiteral("D:\\KQ"));
    EXPECT_EQ(r->storagePath, QDir::toNativeSeparators(org.parent()));
    EXPECT_EQ(r->databaseName, QStringLiteral("kq_base"));
    // Only kq_jl.dat needs a rename, since RD_XX.DAT already has the upper-case name. Of the two
    // members only 1001 has data, so one record would be stamped, and a backup path is named
    // although no copy is made.
    ASSERT_EQ(r->renames.size(), 1);
    EXPECT_EQ(r->renames[0].to, org.InFolder(QStringLiteral("KQ_JL.DAT")));
    EXPECT_EQ(r->stamps.records, 1);
    EXPECT_FALSE(r->stamps.backupPath.isEmpty());

    EXPECT_EQ(org.SysOnDisk(), org.sysBytes);
    EXPECT_EQ(Entries(org.folder()), entries);
    EXPECT_EQ(OldOrganisation::ReadFile(org.InFolder(QStringLiteral("kq_jl.dat"))), jl);
}

TEST(Adoption, NothingToStampKeepsNoCopy)
{
    OldOrganisation org;
    org.WriteData({OldOrganisation::Member(QStringLiteral("1001"))});
    const auto r = adopt::Adopt(org.programDir(), org.folder(), kToday);
    ASSERT_TRUE(r.ok());
    // A member with no data is left unmarked, and with nothing stamped no backup file is created.
    EXPECT_EQ(r->stamps.records, 0);
    EXPECT_TRUE(r->stamps.backupPath.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(org.InFolder(QStringLiteral("KQ_JL.DAT.before-adoption"))));
}

TEST(Adoption, AnEarlierCopyIsNeverOverwritten)
{
    OldOrganisation org;
    AttendanceRecord plain = OldOrganisation::Member(QStringLiteral("1001"));
    plain.SetStatusWord(5, 3, 85);
    org.WriteData({plain});
    OldOrganisation::WriteFile(org.InFolder(QStringLiteral("KQ_JL.DAT.before-adoption")),
                               QByteArray("earlier"));
    // Called directly with cutoff 25. The existing copy from an earlier run makes it choose the
    // name ending in "-2" and leave the earlier copy as it was.
    const auto r = reg::StampUnmarkedRecords(org.folder(), kToday, 25);
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    EXPECT_EQ(r->backupPath, org.InFolder(QStringLiteral("KQ_JL.DAT.before-adoption-2")));
    EXPECT_EQ(OldOrganisation::ReadFile(org.InFolder(QStringLiteral("KQ_JL.DAT.before-adoption"))),
              QByteArray("earlier"));
}

TEST(Adoption, RefusedWithoutADefinition)
{
    OldOrganisation org;
    org.WriteData({OldOrganisation::Member(QStringLiteral("1001"))});
    // An empty SYS_KQ.DAT gives no parameters to rewrite. Adopt refuses, and the file must not be
    // filled in.
    OldOrganisation::WriteFile(QDir(org.programDir()).filePath(QStringLiteral("SYS_KQ.DAT")), {});
    const auto r = adopt::Adopt(org.programDir(), org.folder(), kToday);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().contains(QStringLiteral("SYS_KQ.DAT"))) << r.error().toStdString();
    EXPECT_TRUE(
        OldOrganisation::ReadFile(QDir(org.programDir()).filePath(QStringLiteral("SYS_KQ.DAT"))).isEmpty());
}

TEST(Adoption, StampYearsFollowTheLatestStartedMonth)
{
    struct Case
    {
        QDate today;
        int cutoff;
        int month;
        int year;
    };
    // Each case asks for one month's year. With 2024-3-25 and cutoff 25, month 4 of 2024 begins on
    // 3-26, so it has not started and its latest start was in 2023. With 2024-12-26 and cutoff 25,
    // January of 2025 began on 12-26, while December still counts as 2024.
    const std::vector<Case> cases = {
        {QDate(2024, 3, 27), 25, 4, 2024}, // today's month, started 3-26
        {QDate(2024, 3, 27), 25, 5, 2023},
        {QDate(2024, 3, 25), 25, 4, 2023}, // month 4 of 2024 starts tomorrow
        {QDate(2024, 12, 31), 31, 12, 2024},
        {QDate(2024, 12, 26), 25, 1, 2025}, // January of 2025 started on 12-26
        {QDate(2024, 12, 26), 25, 12, 2024},
    };
    for (const Case &c : cases)
        EXPECT_EQ(reg::StampYears(c.today, c.cutoff)[static_cast<size_t>(c.month)], c.year)
            << c.today.toString(Qt::ISODate).toStdString() << " month " << c.month;
}

// At the first start on old data, a folder the adoption refuses is
// explained and the folder dialog comes again, until a folder is adopted or
// the dialog is cancelled; nothing changes before.
TEST(AdoptionAtStart, ARefusedFolderIsExplainedAndAskedForAgain)
{
    struct Case
    {
        const char *label;
        bool twoLetterCases; // else the first folder holds no data files
        bool thenTheRightOne;
        const char16_t *says;
    };
    // The first folder chosen is always the wrong one; the second dialog gets either the real data
    // folder or no answer.
    const Case cases[] = {
        {"no files, then the folder", false, true, u"中没有 RD_XX.DAT、KQ_JL.DAT"},
        {"no files, then cancel", false, false, u"中没有 RD_XX.DAT、KQ_JL.DAT"},
        {"two letter cases, then the folder", true, true, u"只差大小写"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        OldOrganisation org;
        AttendanceRecord a = OldOrganisation::Member(QStringLiteral("1001"));
        a.SetStatusWord(21, 11, 85);
        // Lower-case file names in the real folder, so the adoption that finally succeeds also has
        // renames to do.
        org.WriteData({a}, QStringLiteral("rd_xx.dat"), QStringLiteral("kq_jl.dat"));
        // The wrong choice: a folder beside it, empty or holding a file twice.
        const QString wrong = QDir(org.parent()).filePath(QStringLiteral("other"));
        ASSERT_TRUE(QDir().mkpath(wrong));
        // In the twoLetterCases cases the wrong folder holds KQ_JL.DAT and kq_jl.dat beside
        // RD_XX.DAT, all 3500 zero bytes. Otherwise it stays empty.
        if (c.twoLetterCases) {
            for (const char *name : {"RD_XX.DAT", "KQ_JL.DAT", "kq_jl.dat"})
                OldOrganisation::WriteFile(QDir(wrong).filePath(QString::fromLatin1(name)),
                                           QByteArray(3500, '\0'));
        }
        const std::string wrongBefore = Entries(wrong);

        test::FakeClock clock{QDateTime(kToday, QTime(9, 0))};
        test::FakePrompter prompter;
        Session session;
        session.programDir = org.programDir();
        session.clock = &clock;
        session.prompter = &prompter;
        // The loaded parameters still point at the old storage path, so the data folder is missing
        // and the start offer applies.
        ASSERT_TRUE(LoadSystemParameters(session).ok());
        ASSERT_TRUE(adopt::DataDirMissing(session));
        // The fake prompter answers folder dialogs in queue order. The "then cancel" case queues
        // one folder and expects Cancelled once the second dialog finds the queue empty.
        prompter.folders.push_back(wrong);
        if (c.thenTheRightOne)
            prompter.folders.push_back(org.folder());

        const adopt::StartOffer offer = adopt::OfferAdoptionAtStart(session);
        // Two dialogs and two warnings in every case. The second warning is the refusal of the
        // wrong folder, and it asks for another choice.
        EXPECT_EQ(prompter.folderTitles.size(), 2);
        ASSERT_EQ(prompter.warnings.size(), 2);
        EXPECT_TRUE(prompter.warnings[1].contains(QString::fromUtf16(c.says)))
            << prompter.warnings[1].toStdString();
        EXPECT_TRUE(prompter.warnings[1].contains(QStringLiteral("请重新选择")));
        // The refused folder's entries are unchanged, so the refusal renamed nothing there.
        EXPECT_EQ(Entries(wrong), wrongBefore);
        if (c.thenTheRightOne) {
            EXPECT_EQ(offer, adopt::StartOffer::Adopted);
            EXPECT_EQ(session.dataDir, QDir::toNativeSeparators(org.folder()));
            EXPECT_TRUE(QFileInfo::exists(org.InFolder(QStringLiteral("KQ_JL.DAT"))));
            // The folder taken has the adoption in its change journal.
            QStringList kinds;
            (void)journal::Read(org.folder(), [&kinds](const journal::Line &l) {
                kinds.append(l.change.what);
                return true;
            });
            EXPECT_EQ(kinds, QStringList{QStringLiteral("adopt")});
        } else {
            EXPECT_EQ(offer, adopt::StartOffer::Cancelled);
            // Cancelling after a refusal leaves SYS_KQ.DAT as it was.
            EXPECT_EQ(org.SysOnDisk(), org.sysBytes);
        }
    }
}
