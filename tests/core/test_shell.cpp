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
    BuildMonthDays(s);
    EXPECT_TRUE(s.leapYear);
    EXPECT_EQ(s.monthDays[2], 29);
}

TEST(Startup, FirstStartWritesABlankRecordAndTheNextIsDefined)
{
    test::TempDir dir;
    Session s;
    s.programDir = dir.path();
    ASSERT_TRUE(LoadSystemParameters(s).ok());
    EXPECT_EQ(s.sysParamPresent, 0);
    EXPECT_FALSE(SystemDefined(s));
    EXPECT_TRUE(s.dataDir.isEmpty());
    EXPECT_EQ(dir.read(QStringLiteral("SYS_KQ.DAT")), QByteArray(214, '\0'));

    Session next;
    next.programDir = dir.path();
    ASSERT_TRUE(LoadSystemParameters(next).ok());
    EXPECT_TRUE(SystemDefined(next));
    EXPECT_EQ(next.dataDir, QString(QDir::separator()));
}

TEST(Startup, AProgramDirectoryThatCannotHoldTheFileFails)
{
    test::TempDir dir;
    Session s;
    s.programDir = dir.file(QStringLiteral("missing/deeper"));
    EXPECT_FALSE(LoadSystemParameters(s).ok());
}

TEST(InstanceLock, OneHolderPerDirectory)
{
    test::TempDir dir;
    InstanceLock first(dir.path());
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
    InstanceLock lock(dir.path());
    EXPECT_EQ(lock.Take(), InstanceLock::Outcome::Taken);
}

TEST(Installation, KeysAndDefaults)
{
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
    EXPECT_EQ(inst.serialDevices.value(1), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(inst.serialDevices.value(2), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(inst.serialDevices.value(9), QStringLiteral("/dev/ttyS8"));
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
    EXPECT_EQ(inst.serialDevices.size(), 9);

    test::TempDir dir;
    EXPECT_EQ(ReadInstallation(dir.path()).serialDevices.value(3), QStringLiteral("/dev/ttyS2"));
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
    for (const Case c : {Case{u"0", false}, Case{u" 0 ", false}, Case{u"1", true}, Case{u"abc", true},
                         Case{u"", true}, Case{u"2", true}})
        EXPECT_EQ(TipsWanted(QString::fromUtf16(c.value)), c.wanted)
            << QString::fromUtf16(c.value).toStdString();
}

TEST(Tips, LinesAndCycle)
{
    EXPECT_EQ(SplitTips("a\r\n\r\nb\r\n"),
              (QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")}));
    EXPECT_EQ(SplitTips("a\nb"), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(SplitTips("").isEmpty());
    const QStringList damaged = SplitTips("\xC4\xE3\xBA\xC3\r\n\x81");
    ASSERT_EQ(damaged.size(), 2);
    EXPECT_EQ(damaged[0], QStringLiteral("你好"));
    EXPECT_EQ(damaged[1].size(), 1);

    TipCycle cycle(SplitTips("1\r\n2\r\n3\r\n"));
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
    EXPECT_FALSE(LoadTips(QString()).has_value());
    dir.write(QStringLiteral("Vo_sm.TXT"), "x\r\n");
    EXPECT_EQ(LoadTips(dir.path()).value(), QStringList{QStringLiteral("x")});
    EXPECT_EQ(MissingTipsText(),
              QStringLiteral("文件 Vo_sm.TXT 没有被找到吗? \r\n\r\n创建文本文件名为 Vo_sm.TXT "
                             "使用记事本每行写一条提示。 然后将它存放在应用程序所在的目录 "));
}
