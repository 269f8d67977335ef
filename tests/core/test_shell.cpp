/*
 * Tests the start-up shell: month-day tables and leap years, loading the system parameter record
 * from the program directory and deciding whether the system is defined, the organisation name
 * shown, the one-instance lock, parsing of the installation file, and the tip lines with their
 * cycle. Each test builds a Session or a temporary directory and checks what the loaders set on it
 * or write to disk.
 */
#include "core/records/SysParam.h"
#include "core/shell/Installation.h"
#include "core/shell/Session.h"
#include "core/shell/Startup.h"
#include "core/shell/Tips.h"
#include "support/Fakes.h"
#include "support/TempDir.h"

#include <QDir>
#include <QLockFile>
#include <gtest/gtest.h>

using namespace kq;

TEST(MonthDays, LeapYears)
{
    struct Case
    {
        int year;
        int february;
    };
    // The cases cover the century rule: 1900 and 2100 are divisible by 100 but not by 400 and are
    // not leap years, while 2000 is.
    for (const Case c : {Case{2024, 29}, Case{2023, 28}, Case{1900, 28}, Case{2100, 28}, Case{2000, 29}}) {
        const auto days = MonthDaysOf(c.year);
        EXPECT_EQ(days[2], c.february) << c.year;
        EXPECT_EQ(IsLeapYear(c.year), c.february == 29) << c.year;
        EXPECT_EQ(days[0], 31);
        EXPECT_EQ(days[12], 31);
        EXPECT_EQ(days[4], 30);
    }
    test::FakeClock clock(QDateTime(QDate(2024, 6, 1), QTime(9, 0)));
    Session s;
    s.clock = &clock;
    // BuildMonthDays takes the year from the session's clock, here 2024, so the session gets a
    // 29-day February.
    BuildMonthDays(s);
    EXPECT_TRUE(s.leapYear);
    EXPECT_EQ(s.monthDays[2], 29);
}

TEST(Startup, ABlankRecordIsNotADefinition)
{
    test::TempDir dir;
    Session s;
    s.programDir = dir.path();
    // With no SYS_KQ.DAT the load succeeds, writes a zeroed 214-byte record and reports that
    // nothing was present, so the shell offers only the definition.
    ASSERT_TRUE(LoadSystemParameters(s).ok());
    EXPECT_EQ(s.sysParamPresent, 0);
    EXPECT_FALSE(SystemDefined(s));
    EXPECT_TRUE(s.dataDir.isEmpty());
    EXPECT_EQ(dir.read(QStringLiteral("SYS_KQ.DAT")), QByteArray(214, '\0'));

    // The first run left without a save: the next start still offers only the
    // definition, and no data directory points at the root.
    Session next;
    next.programDir = dir.path();
    ASSERT_TRUE(LoadSystemParameters(next).ok());
    // The second load finds all 214 bytes, yet a blank record still does not count as a
    // definition.
    EXPECT_EQ(next.sysParamPresent, 214);
    EXPECT_FALSE(SystemDefined(next));
    EXPECT_TRUE(next.dataDir.isEmpty());
}

TEST(Startup, DefinedOnlyWithADatabaseNameAndAStoragePath)
{
    struct Case
    {
        const char16_t *database;
        const char16_t *path;
        bool defined;
    };
    // A database name and a storage path are both needed, and values made only of spaces count as
    // empty.
    for (const Case c : {Case{u"", u"", false}, Case{u"KQ_Base", u"", false}, Case{u"", u"/srv/kq", false},
                         Case{u"   ", u"/srv/kq", false}, Case{u"KQ_Base", u"   ", false},
                         Case{u"KQ_Base", u"/srv/kq", true}}) {
        test::TempDir dir;
        SysParamRecord r;
        r.databaseName = QString::fromUtf16(c.database);
        r.storagePath = QString::fromUtf16(c.path);
        r.readerPort = 1;
        dir.write(QStringLiteral("SYS_KQ.DAT"), r.ToBytes());
        Session s;
        s.programDir = dir.path();
        ASSERT_TRUE(LoadSystemParameters(s).ok());
        const std::string what = r.databaseName.toStdString() + "|" + r.storagePath.toStdString();
        EXPECT_EQ(SystemDefined(s), c.defined) << what;
        EXPECT_EQ(s.dataDir.isEmpty(), !c.defined) << what;
        if (c.defined) {
            EXPECT_EQ(s.dataDir, QStringLiteral("/srv/kq") + QDir::separator() + QStringLiteral("KQ_Base"));
        }
    }
}

// The name on the menu, the gate and the sheet: kq.ini's when it names one,
// else the name typed in the definition.
TEST(Startup, ShownOrganisationName)
{
    struct Case
    {
        const char *ini;
        const char16_t *stored;
        const char16_t *shown;
    };
    // The stored name loses its inner and outer spaces, and an OrgName in the ini wins over it,
    // also with its spaces removed.
    for (const Case c : {Case{"", u"", u""}, Case{"", u"  某 单位 ", u"某单位"},
                         Case{"[Installation]\nOrgName=示范 单位\n", u"某单位", u"示范单位"},
                         Case{"[Installation]\nOrgName=示范单位\n", u"", u"示范单位"}}) {
        test::TempDir dir;
        SysParamRecord r;
        r.userName = QString::fromUtf16(c.stored);
        dir.write(QStringLiteral("SYS_KQ.DAT"), r.ToBytes());
        Session s;
        s.programDir = dir.path();
        ApplyInstallation(s, ParseInstallation(QByteArray(c.ini)));
        ASSERT_TRUE(LoadSystemParameters(s).ok());
        EXPECT_EQ(s.orgName, QString::fromUtf16(c.shown)) << c.ini << "|" << r.userName.toStdString();
    }
}

TEST(Startup, AProgramDirectoryThatCannotHoldTheFileFails)
{
    test::TempDir dir;
    Session s;
    // A program directory two levels below a missing folder cannot hold the record, so the load
    // reports failure.
    s.programDir = dir.file(QStringLiteral("missing/deeper"));
    EXPECT_FALSE(LoadSystemParameters(s).ok());
}

TEST(InstanceLock, OneHolderPerDirectory)
{
    test::TempDir dir;
    InstanceLock first(dir.path());
    // The lock is per directory: a second holder there is refused, another directory is free, and
    // a missing directory fails.
    ASSERT_EQ(first.Take(), InstanceLock::Outcome::Taken);
    InstanceLock second(dir.path());
    EXPECT_EQ(second.Take(), InstanceLock::Outcome::HeldByAnother);
    test::TempDir other;
    InstanceLock elsewhere(other.path());
    EXPECT_EQ(elsewhere.Take(), InstanceLock::Outcome::Taken);
    InstanceLock nowhere(dir.file(QStringLiteral("missing")));
    EXPECT_EQ(nowhere.Take(), InstanceLock::Outcome::Failed);
}

TEST(InstanceLock, TheLockOfADeadProgramIsTakenOver)
{
    test::TempDir dir;
    // A lock file left by a process that no longer runs.
    dir.write(QStringLiteral("kq.lock"),
              QByteArray("999999999\nkq\n") + QSysInfo::machineHostName().toUtf8() + '\n');
    // The file follows QLockFile's layout of process id, application name and host name; the host
    // is this machine's, so staleness is judged by the process id.
    InstanceLock lock(dir.path());
    EXPECT_EQ(lock.Take(), InstanceLock::Outcome::Taken);
}

TEST(Installation, KeysAndDefaults)
{
    // The input starts with a UTF-8 byte order mark and a comment line, mixes CRLF and LF endings,
    // and puts spaces around = and quotes around a value.
    const Installation inst = ParseInstallation(QByteArray("\xEF\xBB\xBF; installation\r\n"
                                                           "[Installation]\r\n"
                                                           "OrgName = 示范 单位\r\n"
                                                           "userserial=0042\r\n"
                                                           "Camera=\"USB Camera\"\r\n"
                                                           "[Serial]\n"
                                                           "COM2=/dev/ttyUSB0\n"
                                                           "COMx=/dev/null\n"
                                                           "COM0=/dev/null\n"));
    EXPECT_EQ(inst.orgName, QStringLiteral("示范 单位"));
    EXPECT_EQ(inst.userSerial, QStringLiteral("0042"));
    EXPECT_EQ(inst.cameraChoice, QStringLiteral("USB Camera"));
    // Ports with no [Serial] entry fall back to COM followed by the number; a COM0 entry is not
    // kept as a port.
    EXPECT_EQ(SerialDeviceFor(inst.serialDevices, 1), QStringLiteral("COM1"));
    EXPECT_EQ(SerialDeviceFor(inst.serialDevices, 2), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(SerialDeviceFor(inst.serialDevices, 9), QStringLiteral("COM9"));
    EXPECT_FALSE(inst.serialDevices.contains(0));

    Session s;
    ApplyInstallation(s, inst);
    EXPECT_EQ(s.orgName, QStringLiteral("示范单位"));
    EXPECT_EQ(s.serialDevices.value(2), QStringLiteral("/dev/ttyUSB0"));
}

TEST(Installation, GarbageAndMissingFilesGiveDefaults)
{
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i)
        garbage.append(static_cast<char>((i * 131 + 7) % 256));
    garbage.append("[Installation\nOrgName\n=x\n[]\n");
    const Installation inst = ParseInstallation(garbage);
    EXPECT_TRUE(inst.orgName.isEmpty());
    EXPECT_TRUE(inst.serialDevices.isEmpty());

    test::TempDir dir;
    EXPECT_EQ(SerialDeviceFor(ReadInstallation(dir.path()).serialDevices, 3), QStringLiteral("COM3"));
    // Section and key names are matched whatever their case.
    dir.write(QStringLiteral("kq.ini"), QByteArray("[installation]\nORGNAME=\xFF\n"));
    EXPECT_EQ(ReadInstallation(dir.path()).orgName, QString(QChar(0xFFFD))) << "invalid UTF-8 is replaced";
}

TEST(Tips, SettingValues)
{
    struct Case
    {
        const char16_t *value;
        bool wanted;
    };
    // Only 0, with spaces allowed around it, turns tips off; empty text, other numbers and words
    // keep them on.
    for (const Case c : {Case{u"0", false}, Case{u" 0 ", false}, Case{u"1", true}, Case{u"abc", true},
                         Case{u"", true}, Case{u"2", true}})
        EXPECT_EQ(TipsWanted(QString::fromUtf16(c.value)), c.wanted)
            << QString::fromUtf16(c.value).toStdString();
}

TEST(Tips, LinesAndCycle)
{
    // Lines split on CRLF or LF, a blank line between them is kept as an empty tip, and a trailing
    // line end adds no entry.
    EXPECT_EQ(SplitTips("a\r\n\r\nb\r\n"),
              (QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")}));
    EXPECT_EQ(SplitTips("a\nb"), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(SplitTips("").isEmpty());
    // The input is not UTF-8: the first line decodes to the expected text, and the lone trailing
    // byte becomes one character.
    const QStringList damaged = SplitTips("\xC4\xE3\xBA\xC3\r\n\x81");
    ASSERT_EQ(damaged.size(), 2);
    EXPECT_EQ(damaged[0], QStringLiteral("你好"));
    EXPECT_EQ(damaged[1].size(), 1);

    TipCycle cycle(SplitTips("1\r\n2\r\n3\r\n"));
    // A new cycle shows nothing until Next(); after the last tip it wraps round to the first.
    EXPECT_FALSE(cycle.HasTip());
    QStringList shown;
    for (int i = 0; i < 5; ++i) {
        cycle.Next();
        shown.append(cycle.Text());
    }
    EXPECT_EQ(shown.join(u','), QStringLiteral("1,2,3,1,2"));

    TipCycle empty;
    empty.Next();
    EXPECT_FALSE(empty.HasTip());
    EXPECT_TRUE(empty.Text().isEmpty());

    test::TempDir dir;
    EXPECT_FALSE(LoadTips(dir.path()).has_value());
    // A missing file or an empty directory path gives no tips; a file that is present gives its
    // lines.
    EXPECT_FALSE(LoadTips(QString()).has_value());
    dir.write(QStringLiteral("Vo_sm.TXT"), "x\r\n");
    EXPECT_EQ(LoadTips(dir.path()).value(), QStringList{QStringLiteral("x")});
    EXPECT_EQ(MissingTipsText(),
              QStringLiteral("文件 Vo_sm.TXT 没有被找到吗? \r\n\r\n创建文本文件名为 Vo_sm.TXT "
                             "使用记事本每行写一条提示。 然后将它存放在应用程序所在的目录 "));
}
