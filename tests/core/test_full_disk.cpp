// The write paths of the clock-in terminal, the system definition and the
// notice on a disk that refuses to grow a file: each says what it could not
// save, reports nothing as done that is not on the disk, leaves no file half
// written and no stray temporary file, and the next start goes on from
// consistent files.
#include "core/records/Attendance.h"
#include "core/records/DayStatus.h"
#include "core/records/Notice.h"
#include "core/records/SysParam.h"
#include "core/register/Inspection.h"
#include "core/register/Register.h"
#include "core/shell/Gate.h"
#include "core/shell/Session.h"
#include "core/shell/Startup.h"
#include "core/sysdef/SysDef.h"
#include "core/terminal/Terminal.h"
#include "support/DiskFull.h"
#include "support/Fakes.h"
#include "support/TempDir.h"
#include "support/TerminalData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

using namespace kq;
using test::DiskFullAt;

namespace {

const QDate kToday(2023, 3, 10); // position 13 of attendance month 3 with cutoff 25
constexpr int kPos = 13;
constexpr int kMonth = 3;

// Every file of a directory with its bytes: what a failed write must leave
// exactly as it was (no temporary file beside it either).
QMap<QString, QByteArray> Contents(const QString &dir)
{
    QMap<QString, QByteArray> out;
    for (const QFileInfo &info : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        QFile f(info.filePath());
        out.insert(info.fileName(), f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>"));
    }
    return out;
}

QStringList Names(const QMap<QString, QByteArray> &contents)
{
    return contents.keys();
}

// A terminal on three members whose month 3 still holds last year's days.
struct TerminalDesk
{
    TerminalDesk()
    {
        session.programDir = program.path();
        session.dataDir = data.path();
        session.sysParam = test::TerminalParams();
        session.clock = &clock;
        session.prompter = &prompter;
        session.sound = &sound;
        session.shutdown = &shutdown;
        test::AddStaff(data.path(), 2, QStringLiteral("1001"), QStringLiteral("张三"));
        test::AddStaff(data.path(), 3, QStringLiteral("1002"), QStringLiteral("李四"));
        test::AddStaff(data.path(), 4, QStringLiteral("1003"), QStringLiteral("王五"));
        // Every member's month 3 still holds last year's days: the first
        // write into it this year must copy the file to KQ_JL_2022.DAT, a
        // file the full disk cannot take.
        for (int n = 2; n <= 4; ++n) {
            AttendanceRecord r = test::ReadAttendance(data.path(), n);
            r.SetYear(kMonth, 2022);
            r.SetStatusWord(5, kMonth, kMorningOn);
            test::WriteAttendance(data.path(), n, r);
        }
    }

    ClockInTerminal &Open(int h, int m)
    {
        clock.now = QDateTime(kToday, QTime(h, m));
        terminal = std::make_unique<ClockInTerminal>(session);
        terminal->Load();
        clock.now = clock.now.addSecs(1);
        terminal->Tick();
        return *terminal;
    }

    test::TempDir data;
    test::TempDir program;
    test::FakeClock clock;
    test::FakePrompter prompter;
    test::FakeSound sound;
    test::FakeShutdown shutdown;
    Session session;
    std::unique_ptr<ClockInTerminal> terminal;
};

struct TerminalWrite
{
    const char *name;
    QTime at;
    // What comes before the write, on a disk with room.
    std::function<void(TerminalDesk &)> prepare;
    // Does the write; gives what the terminal showed.
    std::function<QString(TerminalDesk &)> write;
    const char *warning; // how the warning begins
    // The record written and its status word once the write went through.
    int record;
    std::int32_t done;
};

std::function<QString(TerminalDesk &)> Punch(const QString &number)
{
    return [number](TerminalDesk &t) {
        t.terminal->EntryChanged(number);
        t.terminal->EnterPressed();
        return t.terminal->View().result;
    };
}

} // namespace

// A punch and the absence marks meet a full disk while they copy last
// year's file: the member is told, nothing lands in the register, no copy
// or part of one is left, and once the disk has room the same write works.
TEST(FullDisk, APunchOrAnAbsenceMarkTheTerminalCannotSaveIsReportedAndLeavesTheFilesAsTheyWere)
{
    const TerminalWrite writes[] = {
        {"punch", QTime(8, 5), [](TerminalDesk &) {}, Punch(QStringLiteral("1001")), "考勤记录未能保存：", 2,
         kMorningOn},
        // The yearly copy was made when the file held two records: the
        // third member's month must extend it.
        {"punch into a yearly copy that must grow", QTime(8, 5),
         [](TerminalDesk &t) {
             t.data.write(QStringLiteral("KQ_JL_2022.DAT"),
                          t.data.read(QStringLiteral("KQ_JL.DAT")).left(2 * kAttendanceRecordLength));
         },
         Punch(QStringLiteral("1002")), "考勤记录未能保存：", 3, kMorningOn},
        {"absence marks", QTime(12, 30),
         [](TerminalDesk &t) {
             // Leaving the terminal writes its closing time, in place.
             t.prompter.answers = {true};
             ASSERT_EQ(t.terminal->Exit(), TerminalAction::OpenGate);
             t.session.menuState =
                 MenuStateAfterGate(GateRequestOf(t.session.menuState), t.session.menuState);
         },
         [](TerminalDesk &t) {
             t.clock.now = t.clock.now.addSecs(1);
             return t.terminal->Tick() == TerminalAction::Close ? QString() : QStringLiteral("not closed");
         },
         "缺勤自动处理未能完成：", 2, kMorningAbsent},
    };
    for (const TerminalWrite &w : writes) {
        SCOPED_TRACE(w.name);
        TerminalDesk t;
        t.Open(w.at.hour(), w.at.minute());
        w.prepare(t);
        ASSERT_TRUE(t.prompter.warnings.isEmpty()) << t.prompter.warnings.join(u'\n').toStdString();
        const QMap<QString, QByteArray> before = Contents(t.data.path());
        QString shown;
        {
            DiskFullAt full(2 * kAttendanceRecordLength);
            shown = w.write(t);
        }
        EXPECT_NE(shown, QStringLiteral("OK!"));
        ASSERT_EQ(t.prompter.warnings.size(), 1);
        const QString warning = t.prompter.warnings.front();
        EXPECT_TRUE(warning.startsWith(QString::fromUtf8(w.warning))) << warning.toStdString();
        EXPECT_TRUE(warning.contains(QStringLiteral("KQ_JL_2022.DAT"))) << warning.toStdString();
        const QMap<QString, QByteArray> after = Contents(t.data.path());
        EXPECT_EQ(Names(after), Names(before));
        EXPECT_TRUE(after == before) << "a file changed";

        // The next start finds a sound register and the write goes through.
        t.terminal.reset();
        EXPECT_TRUE(reg::InspectRegister(t.data.path()).Sound());
        t.prompter.warnings.clear();
        t.Open(w.at.hour(), w.at.minute());
        w.prepare(t);
        const QString again = w.write(t);
        EXPECT_TRUE(t.prompter.warnings.isEmpty()) << t.prompter.warnings.join(u'\n').toStdString();
        if (std::string(w.name).starts_with("punch")) {
            EXPECT_EQ(again, QStringLiteral("OK!"));
        }
        t.terminal.reset();
        EXPECT_EQ(test::ReadAttendance(t.data.path(), w.record).StatusWord(kPos, kMonth), w.done);
        EXPECT_TRUE(QFileInfo::exists(AttendanceFile::ArchivePathIn(t.data.path(), 2022)));
    }
}

namespace {

// A file the program replaces whole.
struct WholeFile
{
    const char *name; // the file's name in the directory
    std::function<void(const QString &dir)> before;
    std::function<Status(const QString &dir)> write;
};

SysParamRecord Defined(const QString &storage, int grace)
{
    SysParamRecord r = test::TerminalParams();
    r.databaseName = QStringLiteral("KQ_Base");
    r.storagePath = storage;
    r.graceMinutes = static_cast<std::int16_t>(grace);
    return r;
}

} // namespace

// The system definition and the notice are replaced whole or not at all: a
// full disk leaves the old file (or none), never an empty or cut one.
TEST(FullDisk, AFileReplacedWholeIsReplacedWholeOrNotAtAll)
{
    const WholeFile files[] = {
        {"SYS_KQ.DAT", [](const QString &) {},
         [](const QString &dir) {
             const Result<LoadedSysParams> r = SaveSysParams(dir, Defined(dir, -10));
             return r ? Status() : Status::failure(r.error());
         }},
        {"SYS_KQ.DAT", [](const QString &dir) { ASSERT_TRUE(SaveSysParams(dir, Defined(dir, -5)).ok()); },
         [](const QString &dir) {
             const Result<LoadedSysParams> r = SaveSysParams(dir, Defined(dir, -10));
             return r ? Status() : Status::failure(r.error());
         }},
        {"KQ_GS.DAT", [](const QString &) {},
         [](const QString &dir) { return WriteNotice(dir, QString(80, u'告')); }},
        {"KQ_GS.DAT",
         [](const QString &dir) { ASSERT_TRUE(WriteNotice(dir, QStringLiteral("旧的告示")).ok()); },
         [](const QString &dir) { return WriteNotice(dir, QString(80, u'告')); }},
    };
    for (const WholeFile &f : files) {
        test::TempDir dir;
        f.before(dir.path());
        const bool existed = dir.exists(QString::fromLatin1(f.name));
        SCOPED_TRACE(std::string(f.name) + (existed ? " replaced" : " new"));
        const QMap<QString, QByteArray> before = Contents(dir.path());
        Status s;
        {
            DiskFullAt full(100);
            s = f.write(dir.path());
        }
        ASSERT_FALSE(s.ok());
        EXPECT_TRUE(s.error().contains(QStringLiteral("无法写入"))) << s.error().toStdString();
        EXPECT_TRUE(s.error().contains(QString::fromLatin1(f.name))) << s.error().toStdString();
        EXPECT_TRUE(s.error().contains(QStringLiteral("File too large"))) << "the system's reason";
        EXPECT_EQ(Names(Contents(dir.path())), Names(before));
        EXPECT_TRUE(Contents(dir.path()) == before) << "a file changed";
        EXPECT_TRUE(f.write(dir.path()).ok()) << "with room on the disk the write goes through";
    }
    // What the next start reads of a system definition the disk refused.
    test::TempDir dir;
    ASSERT_TRUE(SaveSysParams(dir.path(), Defined(dir.path(), -5)).ok());
    {
        DiskFullAt full(100);
        EXPECT_FALSE(SaveSysParams(dir.path(), Defined(dir.path(), -10)).ok());
    }
    const Result<LoadedSysParams> loaded = LoadSysParams(dir.path());
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded->present, kSysParamLength);
    EXPECT_EQ(loaded->record.graceMinutes, -5);
}

namespace {

SysDefBoxes DesignBoxes(const QString &storagePath)
{
    Session s;
    s.programDir = storagePath;
    return SysDefFormFor(s).boxes;
}

} // namespace

// The system definition's save on a full disk names the file it could not
// write (not a typing mistake), leaves the stored definition, the session
// and the notice as a whole file, and a later save with room goes through.
TEST(FullDisk, TheSystemDefinitionSaysWhatItCouldNotSave)
{
    struct Case
    {
        const char *name;
        int notice;        // characters of the notice typed
        rlim_t limit;      // the size no file may grow beyond
        const char *names; // the file the message names
    };
    // The change journal's line comes before every file of the save, and is
    // longer than each: a disk that takes less refuses the save there, with
    // a short notice or a long one.
    const Case cases[] = {
        {"a short notice", 10, 100, "KQ_RZ_"},
        {"a long notice", 200, 300, "KQ_RZ_"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir program;
        test::TempDir storage;
        Session s;
        s.programDir = program.path();
        // What the start-up left: a blank record.
        ASSERT_TRUE(LoadSystemParameters(s).ok());
        ASSERT_EQ(s.sysParamPresent, 0);
        const QByteArray blank = program.read(QStringLiteral("SYS_KQ.DAT"));
        ASSERT_EQ(blank.size(), kSysParamLength);
        const SysDefBoxes boxes = DesignBoxes(storage.path());
        const QString notice(c.notice, u'告');
        SysDefSaveOutcome out;
        {
            DiskFullAt full(c.limit);
            out = SaveSystemDefinition(s, boxes, true, notice);
        }
        EXPECT_FALSE(out.ok);
        EXPECT_NE(out.message, SysDefFormatMessage());
        EXPECT_TRUE(out.message.contains(QString::fromLatin1(c.names))) << out.message.toStdString();
        EXPECT_TRUE(out.message.contains(QStringLiteral("未能保存"))) << out.message.toStdString();
        EXPECT_EQ(program.read(QStringLiteral("SYS_KQ.DAT")), blank) << "the definition is not stored";
        EXPECT_EQ(Names(Contents(program.path())), QStringList{QStringLiteral("SYS_KQ.DAT")});
        EXPECT_EQ(s.sysParamPresent, 0);
        EXPECT_FALSE(DefinesDataDir(s.sysParam)) << "the session keeps the stored definition";
        const QString data = QDir(storage.path()).filePath(QStringLiteral("KQ_Base"));
        const QStringList left = Names(Contents(data));
        for (const QString &name : left)
            EXPECT_TRUE(name.endsWith(QStringLiteral(".DAT")) || name == reg::kDataLockName)
                << name.toStdString() << " left behind";
        const QByteArray noticeBytes = storage.read(QStringLiteral("KQ_Base/KQ_GS.DAT"));
        EXPECT_TRUE(noticeBytes.isEmpty() || noticeBytes.endsWith("\"\r\n")) << "no cut notice";

        // The next start still finds no definition; with room the save goes through.
        Session next;
        next.programDir = program.path();
        ASSERT_TRUE(LoadSystemParameters(next).ok());
        EXPECT_FALSE(SystemDefined(next));
        out = SaveSystemDefinition(s, boxes, true, notice);
        ASSERT_TRUE(out.ok) << out.message.toStdString();
        EXPECT_EQ(LoadNotice(data).value(), notice);
        EXPECT_EQ(DataDirOf(LoadSysParams(program.path())->record), data);
    }
}
