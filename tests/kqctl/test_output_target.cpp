// Where --output may write: a regular file or a new name, never through a
// link, never over a device or a FIFO, never into the program's own files.
#include "Fixture.h"

#include <QFileInfo>

#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using kqctl::test::Home;
using kqctl::test::RunResult;

namespace {

// One kind of --output target the program must refuse.
struct Target
{
    // A label used in the failure trace.
    const char *what;
    // Makes the name to give and gives it; the check, where there is one,
    // tells whether what it stood for outside the program's directories is
    // as it was.
    std::function<QString(Home &home, const QString &outside)> make;
    // Null when nothing outside the program's directories needs checking afterwards.
    std::function<bool(const QString &outside)> unchanged;
    // Text that the one-line error must contain for this target.
    const char16_t *says;
};

// Every file of the program and data directories, by name, with its bytes.
std::map<QString, QByteArray> Snapshot(const Home &home)
{
    std::map<QString, QByteArray> files;
    for (const QString &dir : {home.dir.path(), home.dataDir}) {
        for (const QFileInfo &file : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
            files[file.absoluteFilePath()] =
                file.isSymLink() ? QByteArray("<link>") : kqctl::test::ReadAll(file.absoluteFilePath());
        }
    }
    return files;
}

// The names whose bytes differ, that came or that went.
std::string Changed(const std::map<QString, QByteArray> &before, const std::map<QString, QByteArray> &after)
{
    QStringList names;
    for (const auto &[name, bytes] : before) {
        const auto it = after.find(name);
        if (it == after.end() || it->second != bytes)
            names.append(name);
    }
    for (const auto &[name, bytes] : after) {
        if (!before.count(name))
            names.append(name);
    }
    return names.join(u' ').toStdString();
}

// A path to name inside dir.
QString Outside(const QString &dir, const char *name)
{
    return QDir(dir).filePath(QString::fromLatin1(name));
}

// A device node the test may lose: one of its own where it may make one
// (run as root, which could also replace the system's), else /dev/null,
// which nobody else can replace.
QString CharacterDevice(const QString &dir)
{
    if (::geteuid() != 0)
        return QStringLiteral("/dev/null");
    const QString path = Outside(dir, "null");
    if (!QFileInfo::exists(path)) {
        EXPECT_EQ(::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
    }
    return path;
}

// lstat, so a link to a FIFO does not count as a FIFO.
bool IsFifo(const QString &path)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

} // namespace

TEST(KqctlOutputTarget, RefusesWhatIsNoPlainFileAndTheProgramsOwnFiles)
{
    const Target targets[] = {
        {"a character device", [](Home &, const QString &o) { return CharacterDevice(o); },
         [](const QString &o) {
             struct stat info
             {
             };
             // The node must still be a character device after the refused run.
             return ::lstat(QFile::encodeName(CharacterDevice(o)).constData(), &info) == 0 &&
                    S_ISCHR(info.st_mode);
         },
         u"不是普通文件"},
        {"a FIFO",
         [](Home &, const QString &o) {
             const QString p = Outside(o, "fifo");
             EXPECT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0);
             return p;
         },
         [](const QString &o) { return IsFifo(Outside(o, "fifo")); }, u"不是普通文件"},
        {"a link to a file",
         [](Home &, const QString &o) {
             QFile f(Outside(o, "victim"));
             EXPECT_TRUE(f.open(QIODevice::WriteOnly));
             // This content is checked afterwards to show the link was not written through.
             f.write("someone's\n");
             f.close();
             EXPECT_TRUE(QFile::link(Outside(o, "victim"), Outside(o, "link.csv")));
             return Outside(o, "link.csv");
         },
         [](const QString &o) {
             return kqctl::test::ReadAll(Outside(o, "victim")) == "someone's\n" &&
                    QFileInfo(Outside(o, "link.csv")).isSymLink();
         },
         u"符号链接"},
        {"a link leading nowhere",
         [](Home &, const QString &o) {
             EXPECT_TRUE(QFile::link(Outside(o, "none"), Outside(o, "dangling.csv")));
             return Outside(o, "dangling.csv");
         },
         [](const QString &o) {
             return !QFileInfo::exists(Outside(o, "none")) &&
                    QFileInfo(Outside(o, "dangling.csv")).isSymLink();
         },
         u"符号链接"},
        {"the attendance file",
         [](Home &h, const QString &) { return QDir(h.dataDir).filePath(QStringLiteral("KQ_JL.DAT")); },
         nullptr, u"在数据目录中"},
        {"a new name in the data directory",
         [](Home &h, const QString &) { return QDir(h.dataDir).filePath(QStringLiteral("KQ_JL_2022.DAT")); },
         nullptr, u"在数据目录中"},
        {"the data directory reached through a link",
         [](Home &h, const QString &o) {
             EXPECT_TRUE(QFile::link(h.dataDir, Outside(o, "data")));
             // The staff file, reached by a path that goes through a link to the data directory.
             return QString(Outside(o, "data") + QStringLiteral("/RD_XX.DAT"));
         },
         nullptr, u"在数据目录中"},
        {"a hard link to the staff file",
         [](Home &h, const QString &o) {
             // A hard link gives the staff file a second name outside the data directory. The
             // expected message treats it as an existing file.
             EXPECT_EQ(
                 ::link(QFile::encodeName(QDir(h.dataDir).filePath(QStringLiteral("RD_XX.DAT"))).constData(),
                        QFile::encodeName(Outside(o, "staff.csv")).constData()),
                 0);
             return Outside(o, "staff.csv");
         },
         nullptr, u"已有的文件"},
        {"the parameter file",
         [](Home &h, const QString &) { return h.dir.file(QStringLiteral("SYS_KQ.DAT")); }, nullptr,
         u"已有的文件"},
    };
    // Each target is tried in both formats, each time with a fresh Home and a fresh outside
    // directory.
    for (const Target &t : targets) {
        for (const char *format : {"csv", "xlsx"}) {
            SCOPED_TRACE(std::string(t.what) + " as " + format);
            Home home;
            home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"));
            kq::test::TempDir outside;
            const QString name = t.make(home, outside.path());
            // The snapshot is taken after make runs, so whatever making the target creates is not
            // counted as a change.
            const std::map<QString, QByteArray> before = Snapshot(home);
            const RunResult r =
                home.Run({QStringLiteral("summary"), QStringLiteral("3"), QStringLiteral("--format"),
                          QString::fromLatin1(format), QStringLiteral("--output"), name});
            EXPECT_EQ(r.code, kqctl::kExitError);
            // A single line of error, starting with the option it refuses.
            EXPECT_TRUE(r.Err().startsWith(QStringLiteral("kqctl: --output "))) << r.Err().toStdString();
            EXPECT_EQ(r.Err().count(u'\n'), 1) << r.Err().toStdString();
            EXPECT_TRUE(r.Err().contains(QString::fromUtf16(t.says))) << r.Err().toStdString();
            // No file in the program or data directories came, went or changed.
            EXPECT_EQ(Changed(before, Snapshot(home)), std::string());
            if (t.unchanged) {
                EXPECT_TRUE(t.unchanged(outside.path()));
            }
        }
    }
}

TEST(KqctlOutputTarget, WritesANewNameOrReplacesARegularFileElsewhere)
{
    Home home;
    home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"));
    kq::test::TempDir outside;
    const QString file = outside.file(QStringLiteral("summary.csv"));
    const QStringList command = {QStringLiteral("summary"),  QStringLiteral("3"),
                                 QStringLiteral("--format"), QStringLiteral("csv"),
                                 QStringLiteral("--output"), file};
    // The first run creates the file and the second replaces it, so both a new name and an
    // existing regular file are accepted.
    for (int run = 0; run < 2; ++run) {
        const RunResult r = home.Run(command);
        ASSERT_EQ(r.code, kqctl::kExitOk) << r.Err().toStdString();
        EXPECT_TRUE(QFileInfo(file).isFile());
        EXPECT_TRUE(kqctl::test::ReadAll(file).contains("1001"));
    }
}
