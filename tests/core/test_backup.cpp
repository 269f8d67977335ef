/*
 * Exercises making, checking, rotating, copying and restoring backups, and recovering a restore
 * that was cut short. Each test builds its own temporary directory, mostly through Organisation,
 * so no test sees another's files. WriteBackup and MakeBackup produce zips that VerifyBackup and
 * Restore read back. MakeZip builds zips by hand with a manifest of chosen entries, so that
 * damaged or hostile archives can be fed to the same checks. The one value shared by every test is
 * the fixed moment kAt, which keeps file names and suffixes predictable.
 */
#include "backup/Backup.h"
#include "backup/Restore.h"
#include "core/records/Attendance.h"
#include "core/records/Staff.h"
#include "core/records/SysParam.h"
#include "core/records/Text.h"
#include "core/register/RestoreSwitch.h"
#include "support/TempDir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

using kq::backup::Entry;
using kq::backup::Manifest;
using kq::backup::Reason;

namespace {

// Passed wherever the code asks for "now". The restore test runs at kAt plus one day, which is why
// it expects the suffix 20261215-093000.
const QDateTime kAt(QDate(2026, 12, 14), QTime(9, 30));

QByteArray Read(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file reads as an empty array, so a comparison with expected bytes
    // fails instead of stopping the test.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Write(const QString &path, const QByteArray &bytes)
{
    // Parent folders are made first so that nested names such as KQ_STAFF_PHOTOS/102, or paths
    // inside the restore staging folder, can be written.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // In gtest, a failed ASSERT inside a void helper returns only from the helper; the calling
    // test carries on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A program directory whose data directory holds a small sound register,
// a remark file, a photo and one kept beside the data files.
struct Organisation
{
    kq::test::TempDir dir;
    QString programDir;
    QString dataDir;

    // Staff records 2 to 4 each get staff number 10n and record number n, so each points at
    // attendance record n, which is keyed by that staff number. The header is then written with 4
    // as the last record.
    Organisation()
    {
        programDir = dir.file(QStringLiteral("prog"));
        dataDir = dir.file(QStringLiteral("data"));
        QDir().mkpath(programDir);
        QDir().mkpath(dataDir);
        kq::StaffFile staff(dataDir);
        kq::AttendanceFile attendance(dataDir);
        EXPECT_TRUE(staff.Open().ok());
        EXPECT_TRUE(attendance.Open().ok());
        for (int n = 2; n <= 4; ++n) {
            kq::StaffRecord r;
            r.name = QStringLiteral("职工%1").arg(n);
            r.staffNumber = QStringLiteral("10%1").arg(n);
            r.recordNo = static_cast<std::int16_t>(n);
            EXPECT_TRUE(staff.Write(n, r).ok());
            kq::AttendanceRecord a;
            a.SetStaffKey(r.staffNumber);
            a.SetStatusWord(1, 3, n);
            EXPECT_TRUE(attendance.Write(n, a).ok());
        }
        EXPECT_TRUE(staff.WriteHeader(4).ok());
        // KQ_BZ.DAT is the remark file. The first test expects it in the backup and the restore
        // test changes it.
        Write(QDir(dataDir).filePath(QStringLiteral("KQ_BZ.DAT")), "remarks");
        Write(QDir(dataDir).filePath(QStringLiteral("KQ_STAFF_PHOTOS/102")), "BMphoto");
        // A photo named by staff number and kept directly in the data folder. The first test
        // expects it backed up as data/103, beside the one under KQ_STAFF_PHOTOS.
        Write(QDir(dataDir).filePath(QStringLiteral("103")), "BMold-style photo");
        // Not one of the register's files: the first test's expected entry list leaves it out.
        Write(QDir(dataDir).filePath(QStringLiteral("notes.txt")), "not ours");
        // The program file that the first test compares byte for byte after extraction.
        Write(QDir(programDir).filePath(QStringLiteral("SYS_KQ.DAT")), QByteArray(214, 'S'));
        Write(QDir(programDir).filePath(QStringLiteral("kq.ini")), "[Installation]\n");
    }
    kq::backup::Sources Sources() const { return {programDir, dataDir}; }
    QString Data(const QString &name) const { return QDir(dataDir).filePath(name); }
};

QString Sum(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// One entry of a zip made by hand.
struct Item
{
    QString name;
    QByteArray bytes;
    // Unix mode bits. MakeZip shifts them into the high 16 bits of the external attributes, where
    // Unix tools read the file type and permissions, so a case can mark an entry as a symlink or a
    // directory.
    zip_uint32_t mode = S_IFREG | 0644;
};

// Writes a zip of `items`, with a manifest listing `listed` (the items
// themselves unless given).
void MakeZip(const QString &path, const std::vector<Item> &items, const std::vector<Entry> &listed)
{
    Manifest m;
    m.madeAt = kAt;
    // The member count written into the manifest; VerifyBackup is not checked against it here.
    m.members = 3;
    m.entries = listed;
    const QByteArray json = kq::backup::ManifestJson(m);
    int code = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(zip, nullptr);
    std::vector<Item> all = items;
    // The manifest goes in first, under the name the reader looks for, ahead of every item.
    all.insert(all.begin(), Item{kq::backup::kManifestName, json});
    for (const Item &item : all) {
        // With freep 0, libzip does not take the buffer. The bytes live in `all`, which outlasts
        // zip_close, the point where libzip actually reads the sources.
        zip_source_t *source = zip_source_buffer(zip, item.bytes.constData(), item.bytes.size(), 0);
        const zip_int64_t i = zip_file_add(zip, item.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(i, 0) << zip_strerror(zip);
        zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX,
                                         item.mode << 16);
    }
    // The archive is written to disk only at zip_close, so a failure there means no usable zip.
    ASSERT_EQ(zip_close(zip), 0);
}

std::vector<Entry> ListOf(const std::vector<Item> &items)
{
    std::vector<Entry> listed;
    listed.reserve(items.size());
    for (const Item &i : items)
        listed.push_back({i.name, i.bytes.size(), Sum(i.bytes)});
    return listed;
}

} // namespace

TEST(Backup, HoldsTheDataFilesPhotosAndProgramFilesAndReadsBackWhole)
{
    Organisation org;
    const QString path = org.dir.file(QStringLiteral("b.zip"));
    const kq::Result<Manifest> made = kq::backup::WriteBackup(org.Sources(), path, Reason::Manual, kAt);
    ASSERT_TRUE(made.ok()) << made.error().toStdString();
    EXPECT_EQ(made->members, 3);
    QStringList names;
    for (const Entry &e : made->entries)
        names.append(e.name);
    // The expected order puts the data folder's top-level files, in name order, ahead of its photo
    // subfolder, and the program files last.
    EXPECT_EQ(names, QStringList({QStringLiteral("data/103"), QStringLiteral("data/KQ_BZ.DAT"),
                                  QStringLiteral("data/KQ_JL.DAT"), QStringLiteral("data/RD_XX.DAT"),
                                  QStringLiteral("data/KQ_STAFF_PHOTOS/102"),
                                  QStringLiteral("program/SYS_KQ.DAT"), QStringLiteral("program/kq.ini")}));
    // No .part file may be left beside the finished zip.
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".part")));

    kq::test::TempDir out;
    // With an output folder given, verification also extracts the members, so the bytes can be
    // compared with the originals below.
    const kq::Result<kq::backup::Checked> checked = kq::backup::VerifyBackup(path, out.path());
    ASSERT_TRUE(checked.ok()) << checked.error().toStdString();
    EXPECT_TRUE(checked->registerFaults.isEmpty());
    EXPECT_EQ(checked->manifest.members, 3);
    for (const QString &name : {QStringLiteral("KQ_JL.DAT"), QStringLiteral("RD_XX.DAT"),
                                QStringLiteral("KQ_STAFF_PHOTOS/102"), QStringLiteral("103")})
        EXPECT_EQ(Read(out.file(QStringLiteral("data/") + name)), Read(org.Data(name))) << name.toStdString();
    EXPECT_EQ(Read(out.file(QStringLiteral("program/SYS_KQ.DAT"))), QByteArray(214, 'S'));

    // A second backup under the same name is refused; nothing is overwritten.
    EXPECT_FALSE(kq::backup::WriteBackup(org.Sources(), path, Reason::Manual, kAt).ok());
}

TEST(Backup, HostileOrDamagedZipsAreRefusedAndNothingIsRestored)
{
    Organisation org;
    const QString good = org.dir.file(QStringLiteral("good.zip"));
    ASSERT_TRUE(kq::backup::WriteBackup(org.Sources(), good, Reason::Manual, kAt).ok());
    const QByteArray goodBytes = Read(good);
    const QByteArray staff = Read(org.Data(QStringLiteral("RD_XX.DAT")));
    const QByteArray attendance = Read(org.Data(QStringLiteral("KQ_JL.DAT")));
    // The two register files as they really are. Every case adds to or relists these, so a refusal
    // can only come from the case's own change.
    const std::vector<Item> pair = {{QStringLiteral("data/RD_XX.DAT"), staff},
                                    {QStringLiteral("data/KQ_JL.DAT"), attendance}};
    // Returns `pair` followed by the extra items.
    const auto with = [&pair](std::vector<Item> more) {
        std::vector<Item> items = pair;
        items.insert(items.end(), more.begin(), more.end());
        return items;
    };

    struct Case
    {
        const char *what;
        std::function<void(const QString &)> make;
        // Each case's refusal message must contain this text, which shows the refusal names the
        // offending entry.
        const char *said; // a part of the refusal
    };
    const std::vector<Case> cases = {
        {"truncated", [&](const QString &p) { Write(p, goodBytes.left(goodBytes.size() / 2)); }, "zip"},
        {"not a zip", [&](const QString &p) { Write(p, "RD_XX.DAT,KQ_JL.DAT\n"); }, "zip"},
        {"a path leaving the folder",
         [&](const QString &p) {
             // The manifest lists only `pair`, yet the refusal must name the path itself. The
             // escaping name has to be caught on its own merits, not merely as an unlisted file.
             const auto items = with({{QStringLiteral("data/../../evil"), "x"}});
             MakeZip(p, items, ListOf(pair));
         },
         "data/../../evil"},
        {"an absolute path",
         [&](const QString &p) {
             const auto items = with({{QStringLiteral("/tmp/evil"), "x"}});
             MakeZip(p, items, ListOf(pair));
         },
         "/tmp/evil"},
        {"a symlink",
         [&](const QString &p) {
             // The link is listed with a correct sum, so only its file type can cause the refusal.
             const auto items = with({{QStringLiteral("data/KQ_GS.DAT"), "/etc/passwd", S_IFLNK | 0777}});
             MakeZip(p, items, ListOf(items));
         },
         "KQ_GS.DAT"},
        {"a directory entry",
         [&](const QString &p) {
             // Empty bytes with a directory mode, left out of the manifest.
             const auto items = with({{QStringLiteral("data/KQ_STAFF_PHOTOS/"), {}, S_IFDIR | 0755}});
             MakeZip(p, items, ListOf(pair));
         },
         "KQ_STAFF_PHOTOS/"},
        {"a file the manifest does not list",
         [&](const QString &p) {
             const auto items = with({{QStringLiteral("data/KQ_GS.DAT"), "notice"}});
             MakeZip(p, items, ListOf(pair));
         },
         "KQ_GS.DAT"},
        {"a listed file missing",
         [&](const QString &p) {
             auto listed = ListOf(pair);
             // Listed with a size and sum that no member carries, because no such member is in the
             // zip.
             listed.push_back({QStringLiteral("data/KQ_BZ.DAT"), 3, Sum("abc")});
             MakeZip(p, pair, listed);
         },
         "KQ_BZ.DAT"},
        {"a sum that does not match",
         [&](const QString &p) {
             auto listed = ListOf(pair);
             // Index 1 is KQ_JL.DAT. Its size still matches, so only the sum differs.
             listed[1].sha256 = Sum("other bytes");
             MakeZip(p, pair, listed);
         },
         "KQ_JL.DAT"},
        {"a file longer than listed",
         [&](const QString &p) {
             auto listed = ListOf(pair);
             // The real member is one byte longer than its entry says, while its sum is still that
             // of the real bytes.
             listed[1].size -= 1;
             MakeZip(p, pair, listed);
         },
         "KQ_JL.DAT"},
        {"a name of a lock or a temporary file",
         [&](const QString &p) {
             // Listed correctly, so the refusal can come only from the name.
             const auto items = with({{QStringLiteral("data/kq-data.lock"), "x"}});
             MakeZip(p, items, ListOf(items));
         },
         "kq-data.lock"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = org.dir.file(QStringLiteral("bad.zip"));
        // Every case reuses one path. The old zip is removed so a case cannot read what the
        // previous one left.
        QFile::remove(path);
        c.make(path);
        const kq::Result<kq::backup::Checked> checked = kq::backup::VerifyBackup(path);
        ASSERT_FALSE(checked.ok());
        EXPECT_TRUE(checked.error().contains(QString::fromUtf8(c.said))) << checked.error().toStdString();

        kq::backup::RestoreOptions options;
        options.at = kAt;
        // Restore must refuse the same zip on its own, not only when VerifyBackup is called first.
        const kq::Result<kq::backup::RestoreReport> restored =
            kq::backup::Restore(org.Sources(), path, options);
        EXPECT_FALSE(restored.ok());
        EXPECT_EQ(Read(org.Data(QStringLiteral("RD_XX.DAT"))), staff);
        EXPECT_EQ(Read(org.Data(QStringLiteral("KQ_JL.DAT"))), attendance);
        EXPECT_FALSE(QFileInfo::exists(kq::reg::RestoreStagingIn(org.dataDir)));
        // "data/../../evil" would land here if the escaping name were ever extracted.
        EXPECT_FALSE(QFileInfo::exists(org.dir.file(QStringLiteral("evil"))));
        // Refusing must happen before the safety backup of the current files, so not even the
        // backup folder is created.
        EXPECT_FALSE(QFileInfo::exists(kq::backup::BackupDirOf(org.programDir)))
            << "no backup of what is there";
    }
}

TEST(Backup, RotationKeepsTheNewestThirtyAndEveryMonthClose)
{
    kq::test::TempDir dir;
    // Thirty-five daily backups, from 1 October to 4 November (1 October plus 34 days).
    for (int day = 0; day < 35; ++day)
        dir.write(kq::backup::BackupFileName(QDateTime(QDate(2026, 10, 1).addDays(day), QTime(18, 0)),
                                             Reason::Daily),
                  "x");
    dir.write(kq::backup::BackupFileName(QDateTime(QDate(2026, 9, 30), QTime(17, 0)), Reason::MonthClose),
              "x");
    // A leftover .part file and an unrelated picture. Five removals plus 31 listed backups account
    // for all the dailies and the month close, so neither of these files is among the removed.
    dir.write(QStringLiteral("kq-backup-20260901-120000-manual.zip.part"), "x");
    dir.write(QStringLiteral("holiday.jpg"), "x");
    // Keeping the newest 30 dailies removes 1 to 5 October, while the 30 September month-close
    // backup stays. That leaves 31: 6 October to 4 November plus the month close.
    const QStringList removed = kq::backup::Rotate(dir.path());
    EXPECT_EQ(removed.size(), 5);
    const std::vector<kq::backup::Listed> left = kq::backup::ListBackups(dir.path());
    ASSERT_EQ(left.size(), 31u);
    EXPECT_EQ(left.front().madeAt.date(), QDate(2026, 11, 4)); // newest first
    EXPECT_EQ(left.back().reason, Reason::MonthClose);
    EXPECT_TRUE(dir.exists(QStringLiteral("holiday.jpg")));
    EXPECT_TRUE(kq::backup::MadeOn(dir.path(), QDate(2026, 10, 20)));
    // 2 October was among the five removed.
    EXPECT_FALSE(kq::backup::MadeOn(dir.path(), QDate(2026, 10, 2)));
}

TEST(Backup, ASecondFolderThatIsMissingWarnsAndOneThatIsThereGetsTheCopy)
{
    Organisation org;
    const QString missing = org.dir.file(QStringLiteral("usb"));
    const kq::Result<kq::backup::Made> warned =
        kq::backup::MakeBackup(org.Sources(), Reason::Daily, kAt, missing);
    ASSERT_TRUE(warned.ok()) << warned.error().toStdString();
    EXPECT_TRUE(warned->copyWarning.contains(missing)) << warned->copyWarning.toStdString();
    EXPECT_TRUE(QFileInfo::exists(warned->path));
    EXPECT_TRUE(kq::backup::SecondFolderProblem(org.programDir, missing).contains(missing));

    QDir().mkpath(missing);
    // The folder now exists but holds no copy of the newest backup, so a problem is still
    // reported.
    EXPECT_FALSE(kq::backup::SecondFolderProblem(org.programDir, missing).isEmpty())
        << "the newest is not there";
    const kq::Result<kq::backup::Made> copied =
        kq::backup::MakeBackup(org.Sources(), Reason::Daily, kAt.addSecs(60), missing);
    ASSERT_TRUE(copied.ok());
    EXPECT_TRUE(copied->copyWarning.isEmpty());
    EXPECT_EQ(Read(copied->copyPath), Read(copied->path));
    EXPECT_TRUE(kq::backup::SecondFolderProblem(org.programDir, missing).isEmpty());
    // Two in the same second get names of their own.
    const kq::Result<kq::backup::Made> again = kq::backup::MakeBackup(org.Sources(), Reason::Daily, kAt, {});
    ASSERT_TRUE(again.ok());
    EXPECT_NE(again->path, warned->path);
}

TEST(Backup, RestorePutsTheFilesBackAndSetsAsideWhatTheBackupLacks)
{
    Organisation org;
    const QString path = org.dir.file(QStringLiteral("b.zip"));
    // After the backup, the attendance file is removed, a photo the backup lacks is added and the
    // remarks are changed.
    ASSERT_TRUE(kq::backup::WriteBackup(org.Sources(), path, Reason::Manual, kAt).ok());
    const QByteArray attendance = Read(org.Data(QStringLiteral("KQ_JL.DAT")));
    QFile::remove(org.Data(QStringLiteral("KQ_JL.DAT")));
    Write(org.Data(QStringLiteral("KQ_STAFF_PHOTOS/104")), "BMnew photo");
    Write(org.Data(QStringLiteral("KQ_BZ.DAT")), "changed remarks");

    kq::backup::RestoreOptions options;
    options.at = kAt.addDays(1);
    options.dryRun = true;
    const kq::Result<kq::backup::RestoreReport> planned = kq::backup::Restore(org.Sources(), path, options);
    ASSERT_TRUE(planned.ok()) << planned.error().toStdString();
    // Only the added photo is set aside. The changed remarks are overwritten from the backup, not
    // set aside.
    EXPECT_EQ(planned->plan.aside, QStringList{QStringLiteral("KQ_STAFF_PHOTOS/104")});
    EXPECT_FALSE(QFileInfo::exists(org.Data(QStringLiteral("KQ_JL.DAT")))) << "a dry run changes nothing";

    options.dryRun = false;
    const kq::Result<kq::backup::RestoreReport> restored = kq::backup::Restore(org.Sources(), path, options);
    ASSERT_TRUE(restored.ok()) << restored.error().toStdString();
    EXPECT_EQ(Read(org.Data(QStringLiteral("KQ_JL.DAT"))), attendance);
    EXPECT_EQ(Read(org.Data(QStringLiteral("KQ_BZ.DAT"))), "remarks");
    // The set-aside photo keeps its name plus ".before-restore-" and options.at, here
    // 20261215-093000.
    EXPECT_EQ(Read(org.Data(QStringLiteral("KQ_STAFF_PHOTOS/104.before-restore-20261215-093000"))),
              "BMnew photo");
    EXPECT_FALSE(restored->plan.programFiles) << "this installation's parameters stay";
    EXPECT_FALSE(QFileInfo::exists(kq::reg::RestoreStagingIn(org.dataDir)));
    EXPECT_FALSE(QFileInfo::exists(kq::reg::RestoreMarkerIn(org.dataDir)));
    // What was there is in the backup made first.
    const kq::Result<kq::backup::Checked> safety = kq::backup::VerifyBackup(restored->safetyBackup);
    ASSERT_TRUE(safety.ok()) << safety.error().toStdString();
    EXPECT_EQ(safety->manifest.Find(QStringLiteral("data/KQ_BZ.DAT"))->size, 15);
    EXPECT_EQ(safety->registerFaults, QStringList{QStringLiteral("missing")});
}

TEST(Backup, ARestoreStoppedAfterItsMarkerIsFinishedAndOneStoppedBeforeIsDropped)
{
    Organisation org;
    const QByteArray staff = Read(org.Data(QStringLiteral("RD_XX.DAT")));
    // Committed: the marker stands, one file already moved, one not.
    const QString staging = kq::reg::RestoreStagingIn(org.dataDir);
    // Staging holds the attendance file and photo 105 but not RD_XX.DAT. The marker lists all
    // three, so RD_XX.DAT counts as already moved and the data folder's copy must stay.
    Write(staging + QStringLiteral("/data/KQ_JL.DAT"), "restored attendance");
    Write(staging + QStringLiteral("/data/KQ_STAFF_PHOTOS/105"), "BMrestored photo");
    Write(kq::reg::RestoreMarkerIn(org.dataDir),
          QStringLiteral("{\"put\":[\"RD_XX.DAT\",\"KQ_JL.DAT\",\"KQ_STAFF_PHOTOS/105\"],\"aside\":[\"103\"],"
                         "\"aside_suffix\":\".before-restore-x\",\"program\":[],\"program_dir\":\"\"}")
              .toUtf8());
    EXPECT_TRUE(kq::reg::RestoreHalfDone(org.dataDir));
    // With the marker present, recovery finishes the moves, sets 103 aside with the marker's
    // suffix, then clears both the marker and the staging folder.
    ASSERT_TRUE(kq::reg::RecoverInterruptedRestore(org.dataDir).ok());
    EXPECT_EQ(Read(org.Data(QStringLiteral("KQ_JL.DAT"))), "restored attendance");
    EXPECT_EQ(Read(org.Data(QStringLiteral("RD_XX.DAT"))), staff) << "a file already moved stays";
    EXPECT_EQ(Read(org.Data(QStringLiteral("KQ_STAFF_PHOTOS/105"))), "BMrestored photo");
    EXPECT_TRUE(QFileInfo::exists(org.Data(QStringLiteral("103.before-restore-x"))));
    EXPECT_FALSE(kq::reg::RestoreHalfDone(org.dataDir));
    EXPECT_FALSE(QFileInfo::exists(staging));

    // Not committed: the staging folder goes, the files stay.
    Write(staging + QStringLiteral("/data/RD_XX.DAT"), "half written");
    // Staging without a marker is dropped, and RD_XX.DAT keeps its current bytes.
    ASSERT_TRUE(kq::reg::RecoverInterruptedRestore(org.dataDir).ok());
    EXPECT_EQ(Read(org.Data(QStringLiteral("RD_XX.DAT"))), staff);
    EXPECT_FALSE(QFileInfo::exists(staging));

    // A marker naming a way out of the data directory is refused.
    Write(kq::reg::RestoreMarkerIn(org.dataDir),
          "{\"put\":[\"../evil\"],\"aside\":[],\"aside_suffix\":\".x\",\"program\":[],\"program_dir\":\"\"}");
    EXPECT_FALSE(kq::reg::RecoverInterruptedRestore(org.dataDir).ok());
    // Removes the refused marker, which recovery left in place.
    QFile::remove(kq::reg::RestoreMarkerIn(org.dataDir));
}
