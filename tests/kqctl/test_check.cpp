/*
 * Tests kqctl check in four ways: a sound register passes, each kind of seeded damage is reported
 * with its code, file and record, unreadable inputs end in kExitError with a one-line message, and
 * random bytes in the data files never make the read commands exit with an unexpected code. Each
 * case builds a fresh Home, fills it through FillSound, then damages it either through the
 * fixture's open staff and attendance handles or by appending to and truncating the raw files. The
 * damage table also ties check to the writers: the first finding flagged blocks_writing must make
 * Register::OpenForWriting refuse, and the refusal must name that code.
 */
#include "Fixture.h"

#include "core/records/Bytes.h"
#include "core/register/Register.h"

#include <QFile>
#include <QJsonArray>

#include <functional>

using kqctl::test::Home;
using kqctl::test::RunResult;

namespace {
// A sound register of three members with punches and a remark.
void FillSound(Home &home)
{
    // Only the first member, whose index Add returned, gets a word, a remark and a year stamp, so
    // the attendance data has remark and year content for the damage cases to hit.
    const int a = home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"));
    home.Add(QStringLiteral("1002"), QStringLiteral("李四"), QStringLiteral("车间"));
    home.Add(QStringLiteral("1003"), QStringLiteral("王五"), QStringLiteral("车间"));
    home.SetWord(a, 3, 5, 85);
    home.SetRemark(a, 3, 5, QStringLiteral("@@出差"));
    home.SetYear(a, 3, 2023);
}

void Append(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Opening in Append mode creates a missing file, so this helper also makes the leftover and
    // marker files. An empty array leaves a zero-length file.
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(bytes);
}

void Truncate(const QString &path, qint64 by)
{
    QFile f(path);
    // Shrinks the file by the given number of bytes, taken from its end.
    ASSERT_TRUE(f.resize(f.size() - by));
}

QString DataFile(const Home &home, const char *name)
{
    return QDir(home.dataDir).filePath(QString::fromLatin1(name));
}
} // namespace

TEST(KqctlCheck, ASoundDirectoryIsClean)
{
    Home home;
    FillSound(home);
    // Both output forms must agree: exit 0, and the JSON reports clean.
    const RunResult r = home.Run({QStringLiteral("check"), QStringLiteral("--format=json")});
    EXPECT_EQ(r.code, 0) << r.Out().toStdString();
    EXPECT_TRUE(r.Json().value(QStringLiteral("clean")).toBool());
    EXPECT_EQ(home.Run({QStringLiteral("check")}).code, 0);
}

TEST(KqctlCheck, FindsEachKindOfDamage)
{
    struct Case
    {
        const char *code;
        const char *file;
        qint64 record; // 0: the file as a whole
        std::function<void(Home &)> damage;
    };
    const Case cases[] = {
        {"size_not_whole", "KQ_JL.DAT", 0, [](Home &h) { Truncate(DataFile(h, "KQ_JL.DAT"), 10); }},
        {"size_not_whole", "RD_XX.DAT", 0, [](Home &h) { Append(DataFile(h, "RD_XX.DAT"), "xy"); }},
        {"header_beyond_end", "RD_XX.DAT", 1, [](Home &h) { ASSERT_TRUE(h.staff.WriteHeader(9).ok()); }},
        {"header_below_pairs", "RD_XX.DAT", 1, [](Home &h) { ASSERT_TRUE(h.staff.WriteHeader(3).ok()); }},
        {"record_beyond_header", "RD_XX.DAT", 5,
         [](Home &h) {
             // Copies record 4 into slot 5, past the header, with its number set to ***.
             kq::StaffRecord r = h.staff.Read(4);
             r.staffNumber = QStringLiteral("***");
             ASSERT_TRUE(h.staff.Write(5, r).ok());
         }},
        {"header_invalid", "RD_XX.DAT", 1, [](Home &h) { ASSERT_TRUE(h.staff.WriteHeader(-5).ok()); }},
        {"attendance_without_staff", "KQ_JL.DAT", 5,
         [](Home &h) {
             kq::AttendanceRecord a;
             a.SetStaffKey(QStringLiteral("1004"));
             ASSERT_TRUE(h.attendance.Write(5, a).ok());
         }},
        {"parameter_file_size", "SYS_KQ.DAT", 0,
         [](Home &h) { Append(kq::SysParamPath(h.dir.path()), "\r\n"); }},
        {"deleted_mark_mismatch", "KQ_JL.DAT", 2,
         [](Home &h) {
             // Marking only one side with *** is a mismatch. Compare deleted_pending below, where
             // both sides carry the mark.
             kq::AttendanceRecord a = h.attendance.Read(2);
             a.SetStaffKey(QStringLiteral("***"));
             ASSERT_TRUE(h.attendance.Write(2, a).ok());
         }},
        {"key_mismatch", "KQ_JL.DAT", 4,
         [](Home &h) {
             // Changing staff record 3's recordNo to 4 is reported against attendance record 4,
             // while recordNo 0 below is a record_no_mismatch on the staff file.
             kq::StaffRecord r = h.staff.Read(3);
             r.recordNo = 4;
             ASSERT_TRUE(h.staff.Write(3, r).ok());
         }},
        {"record_no_mismatch", "RD_XX.DAT", 3,
         [](Home &h) {
             kq::StaffRecord r = h.staff.Read(3);
             r.recordNo = 0;
             ASSERT_TRUE(h.staff.Write(3, r).ok());
         }},
        {"key_mismatch", "KQ_JL.DAT", 3,
         [](Home &h) {
             kq::AttendanceRecord a = h.attendance.Read(3);
             a.SetStaffKey(QStringLiteral("1009"));
             ASSERT_TRUE(h.attendance.Write(3, a).ok());
         }},
        {"attendance_key_empty", "KQ_JL.DAT", 3,
         [](Home &h) {
             kq::AttendanceRecord a = h.attendance.Read(3);
             a.SetStaffKey(QString());
             ASSERT_TRUE(h.attendance.Write(3, a).ok());
         }},
        {"attendance_missing", "KQ_JL.DAT", 4, [](Home &h) { Truncate(DataFile(h, "KQ_JL.DAT"), 3500); }},
        {"deleted_mark_mismatch", "KQ_JL.DAT", 3,
         [](Home &h) {
             kq::StaffRecord r = h.staff.Read(3);
             r.staffNumber = QStringLiteral("***");
             ASSERT_TRUE(h.staff.Write(3, r).ok());
         }},
        {"deleted_pending", "RD_XX.DAT", 3,
         [](Home &h) {
             // With both records marked ***, check expects deleted_pending instead of a mismatch.
             kq::StaffRecord r = h.staff.Read(3);
             r.staffNumber = QStringLiteral("***");
             ASSERT_TRUE(h.staff.Write(3, r).ok());
             kq::AttendanceRecord a = h.attendance.Read(3);
             a.SetStaffKey(QStringLiteral("***"));
             ASSERT_TRUE(h.attendance.Write(3, a).ok());
         }},
        {"staff_number_missing", "RD_XX.DAT", 3,
         [](Home &h) { ASSERT_TRUE(h.staff.Raw().Write(3, QByteArray(kq::kStaffRecordLength, '\0')).ok()); }},
        {"empty_record", "RD_XX.DAT", 3,
         [](Home &h) {
             ASSERT_TRUE(h.staff.Raw().Write(3, QByteArray(kq::kStaffRecordLength, '\0')).ok());
             ASSERT_TRUE(h.attendance.Write(3, kq::AttendanceRecord{}).ok());
         }},
        {"duplicate_staff_number", "RD_XX.DAT", 4,
         [](Home &h) {
             kq::StaffRecord r = h.staff.Read(4);
             // A number that differs from 1002 only by a space must still count as a duplicate.
             // Attendance record 4 is keyed 1002 to agree with it.
             r.staffNumber = QStringLiteral("1 002");
             ASSERT_TRUE(h.staff.Write(4, r).ok());
             kq::AttendanceRecord a = h.attendance.Read(4);
             a.SetStaffKey(QStringLiteral("1002"));
             ASSERT_TRUE(h.attendance.Write(4, a).ok());
         }},
        {"remark_outside_file", "KQ_JL.DAT", 2,
         [](Home &h) { Truncate(DataFile(h, "KQ_BZ.DAT"), 1); }}, // cuts the last character in half
        {"remark_outside_file", "KQ_JL.DAT", 3,
         [](Home &h) {
             kq::AttendanceRecord a = h.attendance.Read(3);
             // The pointer set here must fall outside the remark file.
             a.SetRemarkPointer(7, 11, 9000 * 100 + 3);
             ASSERT_TRUE(h.attendance.Write(3, a).ok());
         }},
        {"bits_above_9", "KQ_JL.DAT", 4, [](Home &h) { h.SetWord(4, 2, 9, 85 | 1024); }},
        {"year_stamp_invalid", "KQ_JL.DAT", 3,
         [](Home &h) { h.SetYear(3, 4, 2023); }}, // month 4 starts 26 March
        {"year_stamp_invalid", "KQ_JL.DAT", 3, [](Home &h) { h.SetYear(3, 1, 1066); }},
        {"compaction_leftover", "RD_XX.tem", 0,
         [](Home &h) { Append(DataFile(h, "RD_XX.tem"), QByteArray(122, '\0')); }},
        {"compaction_leftover", "KQ_JL.tem", 0,
         [](Home &h) { Append(DataFile(h, "KQ_JL.tem"), QByteArray()); }},
        {"compaction_pending", "RD_XX.ok", 0, [](Home &h) { Append(DataFile(h, "RD_XX.ok"), QByteArray()); }},
        {"archive_leftover", "KQ_JL_2022.DAT.part", 0,
         [](Home &h) { Append(DataFile(h, "KQ_JL_2022.DAT.part"), QByteArray(7, 'x')); }},
    };
    // Each case starts from a fresh, sound home, so damage never stacks from one case to the next.
    for (const Case &c : cases) {
        Home home;
        FillSound(home);
        c.damage(home);
        const RunResult r =
            home.Run({QStringLiteral("check"), QStringLiteral("--format"), QStringLiteral("json")});
        EXPECT_EQ(r.code, kqctl::kExitFindings) << c.code;
        bool found = false;
        // Every finding with the expected code and file is checked, not only the first. When
        // record is 0, the finding must carry JSON null.
        for (const QJsonValue &v : r.Json().value(QStringLiteral("findings")).toArray()) {
            const QJsonObject f = v.toObject();
            if (f.value(QStringLiteral("code")).toString() != QString::fromLatin1(c.code) ||
                f.value(QStringLiteral("file")).toString() != QString::fromLatin1(c.file))
                continue;
            found = true;
            if (c.record > 0) {
                EXPECT_EQ(f.value(QStringLiteral("record")).toInteger(), c.record) << c.code;
            } else {
                EXPECT_TRUE(f.value(QStringLiteral("record")).isNull()) << c.code;
            }
            EXPECT_FALSE(f.value(QStringLiteral("message")).toString().isEmpty());
        }
        EXPECT_TRUE(found) << c.code << "\n" << r.Out().toStdString();
        // On screen: one line a finding, with the record number.
        const RunResult table = home.Run({QStringLiteral("check")});
        EXPECT_EQ(table.code, kqctl::kExitFindings);
        EXPECT_TRUE(table.Out().contains(QString::fromLatin1(c.code)));
        // What the check says blocks writing is what every writer refuses
        // on, and the refusal names the same fault.
        QString blocking;
        // Only the first blocking finding is kept, and the writer's refusal must name it.
        for (const QJsonValue &v : r.Json().value(QStringLiteral("findings")).toArray()) {
            if (blocking.isEmpty() && v.toObject().value(QStringLiteral("blocks_writing")).toBool())
                blocking = v.toObject().value(QStringLiteral("code")).toString();
        }
        // The fixture's handles are closed before OpenForWriting, so the register is opened
        // without them still held in this process.
        home.staff.Close();
        home.attendance.Close();
        const auto opened = kq::reg::Register::OpenForWriting(home.dataDir, {});
        // Opening succeeds exactly when no finding blocks writing.
        EXPECT_EQ(bool(opened), blocking.isEmpty()) << c.code;
        if (!opened && !blocking.isEmpty()) {
            EXPECT_TRUE(opened.error().contains(blocking)) << opened.error().toStdString();
        }
    }
}

TEST(KqctlCheck, UnreadableFilesEndWithTwo)
{
    {
        // A directory named KQ_JL.DAT exists where the file should be, but it can't be read as a
        // file.
        Home home;
        FillSound(home);
        // A directory where the file should be: there, but not readable.
        home.attendance.Close();
        ASSERT_TRUE(QFile::remove(DataFile(home, "KQ_JL.DAT")));
        ASSERT_TRUE(QDir(home.dataDir).mkdir(QStringLiteral("KQ_JL.DAT")));
        const RunResult r = home.Run({QStringLiteral("check")});
        EXPECT_EQ(r.code, kqctl::kExitError);
        EXPECT_TRUE(r.err.contains("KQ_JL.DAT"));
    }
    {
        Home home;
        // Without SYS_KQ.DAT, check fails with an error naming it and must not create it.
        ASSERT_TRUE(QFile::remove(kq::SysParamPath(home.dir.path())));
        const RunResult r = home.Run({QStringLiteral("check")});
        EXPECT_EQ(r.code, kqctl::kExitError);
        EXPECT_TRUE(r.err.contains("SYS_KQ.DAT"));
        EXPECT_FALSE(QFile::exists(kq::SysParamPath(home.dir.path()))); // nothing created
    }
    // A home that doesn't exist fails too, with a single line on stderr.
    const RunResult missing =
        Home::RunIn({QStringLiteral("check"), QStringLiteral("--home"), QStringLiteral("/nonexistent/kq")});
    EXPECT_EQ(missing.code, kqctl::kExitError);
    EXPECT_EQ(missing.err.count('\n'), 1);
}

TEST(KqctlCheck, EveryReadCommandSurvivesGarbageFiles)
{
    // Deterministic noise, with the headers and pointers it produces landing
    // anywhere: far beyond the files, negative, inside half characters.
    quint32 state = 12345;
    // A 32-bit linear congruential generator with a fixed seed, so every run sees the same bytes.
    // Each byte comes from bits 16 and up of the state, and the state carries on across variants.
    const auto noise = [&state](qsizetype size) {
        QByteArray bytes(size, '\0');
        for (char &c : bytes) {
            state = state * 1103515245u + 12345u;
            c = static_cast<char>(state >> 16);
        }
        return bytes;
    };
    // Pairs of the Home cutoff and the staff header, where 32767 is the largest 16-bit header.
    const std::pair<int, std::int16_t> variants[] = {{25, 41}, {31, 32767}, {100, 12}, {-3, 41}};
    for (const auto &[cutoff, header] : variants) {
        Home home(cutoff);
        home.staff.Close();
        home.attendance.Close();
        home.remarks.Close();
        // The old files are removed so that Append writes the noise into new files.
        QFile(DataFile(home, "RD_XX.DAT")).remove();
        QFile(DataFile(home, "KQ_JL.DAT")).remove();
        QFile(DataFile(home, "KQ_BZ.DAT")).remove();
        // A header that makes the readers walk the noise.
        QByteArray staff = noise(122 * 40 + 17);
        // The chosen header overwrites bytes 120 and 121 of the noise. The +17 and +3 keep the
        // file sizes off whole multiples.
        kq::PutI16(staff, 120, header);
        Append(DataFile(home, "RD_XX.DAT"), staff);
        Append(DataFile(home, "KQ_JL.DAT"), noise(3500 * 30 + 3));
        Append(DataFile(home, "KQ_BZ.DAT"), noise(5000));
        const QList<QStringList> commands = {
            {QStringLiteral("check")},
            {QStringLiteral("check"), QStringLiteral("--format=json")},
            {QStringLiteral("summary"), QStringLiteral("2"), QStringLiteral("--format=csv")},
            {QStringLiteral("summary"), QStringLiteral("12")},
            {QStringLiteral("staff"), QStringLiteral("list"), QStringLiteral("--all")},
            {QStringLiteral("staff"), QStringLiteral("export"), QStringLiteral("--format=json")},
            {QStringLiteral("month"), QStringLiteral("1001"), QStringLiteral("3")},
        };
        for (const QStringList &command : commands) {
            const RunResult r = home.Run(command);
            // Any of the three normal exit codes is accepted, and any other code fails the test.
            // An error must still be a single line.
            EXPECT_TRUE(r.code == 0 || r.code == kqctl::kExitFindings || r.code == kqctl::kExitError)
                << command.join(u' ').toStdString() << " cutoff " << cutoff << " gave " << r.code;
            if (r.code == kqctl::kExitError) {
                EXPECT_EQ(r.err.count('\n'), 1);
            }
        }
        const RunResult check = home.Run({QStringLiteral("check")});
        // Check is required to find something in the noise only when cutoff is positive.
        if (cutoff > 0) {
            EXPECT_EQ(check.code, kqctl::kExitFindings);
        }
    }
}
