/*
 * Tests how the system-definition form is filled, checked and saved. SysDefFormFor turns a Session
 * into the form's boxes: on a first definition it shows defaults from the program directory and
 * the installation, and once a record is present it shows the stored values. PlanSysDefSave checks
 * the boxes in a fixed order and reports the first failing box with its message; when every check
 * passes it packs the boxes into record fields and works out the data and snapshot directories.
 * SaveSystemDefinition makes the folders before its later checks and writes the 214-byte
 * SYS_KQ.DAT in the program directory only when every check passes. ResetClockInState rewrites the
 * attendance header and the notice in the data directory.
 */
#include "core/records/Attendance.h"
#include "core/records/Bytes.h"
#include "core/records/Codepage.h"
#include "core/records/Notice.h"
#include "core/records/SysParam.h"
#include "core/records/Text.h"
#include "core/shell/Installation.h"
#include "core/shell/Session.h"
#include "core/shell/Startup.h"
#include "core/sysdef/SysDef.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace kq;
using Stage = SysDefPlan::Stage;

namespace {

// The boxes as a first definition shows them, with the storage path set.
SysDefBoxes DesignBoxes(const QString &storagePath)
{
    // A fresh Session yields a form with defined false, as the form test shows, so the storage box
    // takes programDir.
    Session s;
    s.programDir = storagePath;
    return SysDefFormFor(s).boxes;
}

// One box edit and its expected result. box is a form index, text is the typed value, cameraOn is
// the camera choice, and message is empty wherever the stage is Ready.
struct PlanCase
{
    int box;
    const char16_t *text;
    bool cameraOn;
    Stage stage;
    QString message;
};

} // namespace

TEST(SysDefPlan, ChecksInOrderWithTheirMessages)
{
    // The format message is shared by the storage path, the time boxes and numbers that are
    // unreadable or out of range.
    const QString fmt = SysDefFormatMessage();
    // The cutoff day passes only from 2 to 31. Rest days take one or two weekdays from 0 to 6,
    // separated by a comma, and a trailing space is allowed. The reader port and shutdown must fit
    // a signed 16-bit value, so 32768 and 70000 fail while -32768 passes. Cutoff, database and
    // storage faults are Refused, and later faults are RefusedAfterFolders. Boxes 7 and 8 are
    // addressed by raw index.
    const PlanCase cases[] = {
        {sysdef::kCutoffDay, u"1", true, Stage::Refused, SysDefCutoffMessage()},
        {sysdef::kCutoffDay, u"2", true, Stage::Ready, {}},
        {sysdef::kCutoffDay, u"31", true, Stage::Ready, {}},
        {sysdef::kCutoffDay, u"32", true, Stage::Refused, SysDefCutoffMessage()},
        {sysdef::kCutoffDay, u"x25", true, Stage::Refused, SysDefCutoffMessage()},
        {sysdef::kDatabaseName, u"   ", true, Stage::Refused, SysDefDatabaseMessage()},
        {sysdef::kDatabaseName, u"..", true, Stage::Refused, SysDefDatabaseMessage()},
        {sysdef::kDatabaseName, u"a/b", true, Stage::Refused, SysDefDatabaseMessage()},
        {sysdef::kStoragePath, u"", true, Stage::Refused, fmt},
        {sysdef::kStoragePath, u"relative/dir", true, Stage::Refused, fmt},
        {sysdef::kRestDays, u"0,6", true, Stage::Ready, {}},
        {sysdef::kRestDays, u"3", true, Stage::Ready, {}},
        {sysdef::kRestDays, u"7", true, Stage::RefusedAfterFolders, SysDefWeekdayMessage()},
        {sysdef::kRestDays, u"-1", true, Stage::RefusedAfterFolders, SysDefWeekdayMessage()},
        {sysdef::kRestDays, u"0,6 ", true, Stage::Ready, {}},
        {sysdef::kRestDays, u"0,7", true, Stage::RefusedAfterFolders, SysDefWeekdayMessage()},
        {sysdef::kRestDays, u"99999", true, Stage::RefusedAfterFolders, SysDefWeekdayMessage()},
        {sysdef::kMorningOff, u"8:00", true, Stage::Ready, {}},
        {7, u"11:59", true, Stage::RefusedAfterFolders, SysDefTimesMessage()},
        {8, u"", true, Stage::RefusedAfterFolders, fmt},
        {sysdef::kMorningOn, u"8点", true, Stage::RefusedAfterFolders, fmt},
        {sysdef::kGrace, u"10", false, Stage::Ready, {}},
        {sysdef::kReaderPort, u"32768", true, Stage::RefusedAfterFolders, fmt},
        {sysdef::kReaderPort, u"-32768", true, Stage::Ready, {}},
        {sysdef::kShutdown, u"70000", true, Stage::RefusedAfterFolders, fmt},
        {sysdef::kGrace, u"40000", false, Stage::RefusedAfterFolders, fmt},
    };
    for (const PlanCase &c : cases) {
        // Fresh boxes for each case, so the edited box is the only fault.
        SysDefBoxes boxes = DesignBoxes(QStringLiteral("/srv/kq"));
        boxes[c.box] = QString::fromUtf16(c.text);
        const SysDefPlan plan = PlanSysDefSave(boxes, c.cameraOn);
        // A label printed with any failing expectation, giving the box index and its text.
        const std::string what = "box " + std::to_string(c.box) + " = '" + boxes[c.box].toStdString() + "'";
        EXPECT_EQ(plan.stage, c.stage) << what;
        EXPECT_EQ(plan.message, c.message) << what;
        // The database box is re-enabled only when the database name is the fault, as with "a/b"
        // or "..".
        EXPECT_EQ(plan.enableDatabaseBox, c.message == SysDefDatabaseMessage()) << what;
    }
}

// What is not a number is refused with the box's own message, never read
// as 0, and the message names the box to correct.
TEST(SysDefPlan, TextsThatAreNotNumbersAreRefusedAtTheirBox)
{
    const QString fmt = SysDefFormatMessage();
    const QString week = SysDefWeekdayMessage();
    // The refused texts include "1O" with a letter O, "COM2", "25号", weekday names written in
    // Chinese, three days "1,2,5", an empty middle "0,,6" and "06" without a comma.
    const PlanCase cases[] = {
        {sysdef::kGrace, u"abc", true, Stage::RefusedAfterFolders, fmt},
        {sysdef::kGrace, u"1O", true, Stage::RefusedAfterFolders, fmt},
        {sysdef::kGrace, u"", true, Stage::RefusedAfterFolders, fmt},
        {sysdef::kReaderPort, u"COM2", true, Stage::RefusedAfterFolders, fmt},
        {sysdef::kReaderPort, u"2x", true, Stage::RefusedAfterFolders, fmt},
        {sysdef::kShutdown, u"ten", true, Stage::RefusedAfterFolders, fmt},
        {sysdef::kShutdown, u"-", true, Stage::RefusedAfterFolders, fmt},
        {sysdef::kCutoffDay, u"25号", true, Stage::Refused, SysDefCutoffMessage()},
        {sysdef::kRestDays, u"六,日", true, Stage::RefusedAfterFolders, week},
        {sysdef::kRestDays, u"a,6", true, Stage::RefusedAfterFolders, week},
        {sysdef::kRestDays, u"1,2,5", true, Stage::RefusedAfterFolders, week},
        {sysdef::kRestDays, u"0,,6", true, Stage::RefusedAfterFolders, week},
        {sysdef::kRestDays, u"06", true, Stage::RefusedAfterFolders, week},
        {sysdef::kRestDays, u"", true, Stage::RefusedAfterFolders, week},
        {sysdef::kMorningOn, u"8点", true, Stage::RefusedAfterFolders, fmt},
        {sysdef::kAfternoonOn, u"11:00", true, Stage::RefusedAfterFolders, SysDefTimesMessage()},
        {sysdef::kStoragePath, u"relative", true, Stage::Refused, fmt},
        {sysdef::kDatabaseName, u" ", true, Stage::Refused, SysDefDatabaseMessage()},
    };
    for (const PlanCase &c : cases) {
        SysDefBoxes boxes = DesignBoxes(QStringLiteral("/srv/kq"));
        boxes[c.box] = QString::fromUtf16(c.text);
        const SysDefPlan plan = PlanSysDefSave(boxes, c.cameraOn);
        const std::string what = "box " + std::to_string(c.box) + " = '" + boxes[c.box].toStdString() + "'";
        EXPECT_EQ(plan.stage, c.stage) << what;
        EXPECT_EQ(plan.message, c.message) << what;
        // faultBox is where the cursor goes, and in every case here it is the edited box.
        EXPECT_EQ(plan.faultBox, c.box) << what;
    }
    // Numbers as people type them still pass.
    for (const char16_t *grace : {u"10", u" 1 0 ", u"+5", u"2.5", u"0"}) {
        SysDefBoxes boxes = DesignBoxes(QStringLiteral("/srv/kq"));
        boxes[sysdef::kGrace] = QString::fromUtf16(grace);
        EXPECT_EQ(PlanSysDefSave(boxes, true).stage, Stage::Ready) << QString::fromUtf16(grace).toStdString();
    }
}

TEST(SysDefPlan, FirstFailingCheckWins)
{
    // Three boxes fail at once: cutoff 0, an empty database name and rest day 9.
    SysDefBoxes boxes = DesignBoxes(QStringLiteral("/srv/kq"));
    boxes[sysdef::kCutoffDay] = QStringLiteral("0");
    boxes[sysdef::kDatabaseName] = QString();
    boxes[sysdef::kRestDays] = QStringLiteral("9");
    // The cutoff is checked first, so its message wins. Fixing it exposes the database message
    // next.
    EXPECT_EQ(PlanSysDefSave(boxes, true).message, SysDefCutoffMessage());
    boxes[sysdef::kCutoffDay] = QStringLiteral("25");
    EXPECT_EQ(PlanSysDefSave(boxes, true).message, SysDefDatabaseMessage());
    boxes[sysdef::kDatabaseName] = QStringLiteral("KQ");
    // Even with box 7 also changed, the rest-day message comes back, so rest days are checked
    // before box 7.
    boxes[7] = QStringLiteral("9:00");
    EXPECT_EQ(PlanSysDefSave(boxes, true).message, SysDefWeekdayMessage());
}

TEST(SysDefPlan, PacksTheFields)
{
    struct Case
    {
        const char16_t *rest;
        bool cameraOn;
        const char16_t *grace;
        int restDays;
        int graceMinutes;
    };
    // Rest days pack as first + 100 × second: "0,6" gives 0 + 600 = 600, "6,0" gives 6 + 0 = 6,
    // and "1, 5" gives 1 + 500 = 501. The grace is negated when the camera is off, so 10 gives
    // -10, and halves round to even, so 2.5 gives 2 and 3.5 gives 4. A grace of 0 with the camera
    // off stays 0.
    const Case cases[] = {
        {u"0,6", true, u"10", 600, 10}, {u"0,6", false, u"10", 600, -10}, {u"0", false, u"0", 0, 0},
        {u"3", true, u"5", 3, 5},       {u"1, 5", true, u"5", 501, 5},    {u"0,6 ", true, u"5", 600, 5},
        {u"6,0", true, u"2.5", 6, 2},   {u" 6", true, u"3.5", 6, 4},
    };
    for (const Case &c : cases) {
        SysDefBoxes boxes = DesignBoxes(QStringLiteral("/srv/kq"));
        boxes[sysdef::kRestDays] = QString::fromUtf16(c.rest);
        boxes[sysdef::kGrace] = QString::fromUtf16(c.grace);
        const SysDefPlan plan = PlanSysDefSave(boxes, c.cameraOn);
        ASSERT_EQ(plan.stage, Stage::Ready) << QString::fromUtf16(c.rest).toStdString();
        EXPECT_EQ(plan.fields.restDays, c.restDays) << QString::fromUtf16(c.rest).toStdString();
        EXPECT_EQ(plan.fields.graceMinutes, c.graceMinutes) << QString::fromUtf16(c.grace).toStdString();
    }

    // The user name, database name and password lose every space. The storage path is trimmed and
    // its inner runs of spaces collapse to one. The time box is only trimmed.
    SysDefBoxes boxes = DesignBoxes(QStringLiteral("/srv/kq"));
    boxes[sysdef::kUserName] = QStringLiteral(" 示范 单位 ");
    boxes[sysdef::kDatabaseName] = QStringLiteral(" KQ Base ");
    boxes[sysdef::kStoragePath] = QStringLiteral("  /srv/my  data  ");
    boxes[sysdef::kPassword] = QStringLiteral(" Ab c ");
    boxes[5] = QStringLiteral(" 7:30 ");
    // A cutoff of "20.5" is read as 20.
    boxes[sysdef::kCutoffDay] = QStringLiteral("20.5");
    boxes[sysdef::kReaderPort] = QStringLiteral("2");
    // A shutdown of -1 is accepted as it is.
    boxes[sysdef::kShutdown] = QStringLiteral("-1");
    const SysDefPlan plan = PlanSysDefSave(boxes, true);
    ASSERT_EQ(plan.stage, Stage::Ready);
    EXPECT_EQ(plan.fields.userName, QStringLiteral("示范单位"));
    EXPECT_EQ(plan.fields.databaseName, QStringLiteral("KQBase"));
    EXPECT_EQ(plan.fields.storagePath, QStringLiteral("/srv/my data"));
    // dataDir joins the storage path and the database name. snapshotDir puts KQ_SXDA under the
    // storage path instead.
    EXPECT_EQ(plan.dataDir, QStringLiteral("/srv/my data/KQBase"));
    EXPECT_EQ(plan.snapshotDir, QStringLiteral("/srv/my data/KQ_SXDA"));
    EXPECT_EQ(plan.fields.workPassword, QStringLiteral("Abc"));
    EXPECT_EQ(plan.fields.morningOn, QStringLiteral("7:30"));
    EXPECT_EQ(plan.fields.cutoffDay, 20);
    EXPECT_EQ(plan.fields.readerPort, 2);
    EXPECT_EQ(plan.fields.shutdownMinutes, -1);
}

TEST(SysDefPlan, PathsThatTheRecordCannotHoldExactlyAreRefused)
{
    SysDefBoxes boxes = DesignBoxes(QStringLiteral("/srv/kq"));
    // A slash plus 67 letters, 68 characters in all, passes. One more letter is refused with the
    // format message.
    boxes[sysdef::kStoragePath] = QStringLiteral("/") + QString(67, u'a');
    EXPECT_EQ(PlanSysDefSave(boxes, true).stage, Stage::Ready);
    boxes[sysdef::kStoragePath] = QStringLiteral("/") + QString(68, u'a');
    EXPECT_EQ(PlanSysDefSave(boxes, true).message, SysDefFormatMessage());
    // A path holding an emoji is refused the same way.
    boxes[sysdef::kStoragePath] = QStringLiteral("/srv/\U0001F600");
    EXPECT_EQ(PlanSysDefSave(boxes, true).message, SysDefFormatMessage());
    boxes[sysdef::kStoragePath] = QStringLiteral("/srv");
    // The database field spans bytes 136 to 155 of the record, as the save test reads it, so a
    // longer name fails.
    boxes[sysdef::kDatabaseName] = QString(11, u'库'); // 22 bytes
    EXPECT_EQ(PlanSysDefSave(boxes, true).message, SysDefFormatMessage());
}

TEST(SysDefForm, FirstDefinitionAndDefinedSystem)
{
    Session s;
    ApplyInstallation(s, DefaultInstallation());
    s.programDir = QStringLiteral("/opt/kq");
    s.orgName = QStringLiteral("示范单位");
    s.userSerial = QStringLiteral("0042");
    // On a first definition there is no stored record and the camera is on. The database is
    // KQ_Base, the storage path comes from programDir, and the user name and serial come from the
    // Session.
    SysDefForm first = SysDefFormFor(s);
    EXPECT_FALSE(first.defined);
    EXPECT_TRUE(first.cameraOn);
    EXPECT_EQ(first.boxes[sysdef::kDatabaseName], QStringLiteral("KQ_Base"));
    EXPECT_EQ(first.boxes[sysdef::kStoragePath], QStringLiteral("/opt/kq"));
    EXPECT_EQ(first.boxes[sysdef::kUserName], QStringLiteral("示范单位"));
    EXPECT_EQ(first.boxes[sysdef::kUserSerial], QStringLiteral("0042"));
    EXPECT_EQ(first.boxes[sysdef::kPassword], QStringLiteral("80417"));
    // The password box follows the InitialPassword of whatever installation was last applied to
    // the session.
    ApplyInstallation(s, ParseInstallation("[Installation]\nInitialPassword=Xy7\n"));
    EXPECT_EQ(SysDefFormFor(s).boxes[sysdef::kPassword], QStringLiteral("Xy7"));
    EXPECT_EQ(first.boxes[sysdef::kReaderPort], QStringLiteral("0"));
    EXPECT_EQ(first.boxes[sysdef::kShutdown], QStringLiteral("0"));
    EXPECT_EQ(first.boxes[sysdef::kCutoffDay], QStringLiteral("25"));

    // Marking the record present, with 214 as the record size read back in the save test, switches
    // the form to the stored values.
    s.sysParamPresent = 214;
    s.sysParam = SysParamRecord::FromBytes(QByteArray(214, '\0'));
    s.sysParam.databaseName = QStringLiteral("DATA                ");
    s.sysParam.storagePath = QStringLiteral("/srv/kq");
    s.sysParam.workPassword = QStringLiteral("Abc       ");
    s.sysParam.restDays = 6;
    s.sysParam.graceMinutes = -7;
    s.sysParam.cutoffDay = 31;
    s.sysParam.readerPort = 3;
    const SysDefForm defined = SysDefFormFor(s);
    EXPECT_TRUE(defined.defined);
    EXPECT_FALSE(defined.cameraOn);
    // Stored text is shown with its padding, not trimmed.
    EXPECT_EQ(defined.boxes[sysdef::kDatabaseName], QStringLiteral("DATA                "));
    EXPECT_EQ(defined.boxes[sysdef::kPassword], QStringLiteral("Abc       "));
    // A packed rest-day value of 6 unpacks to "6,0" as first + 100 × second.
    EXPECT_EQ(defined.boxes[sysdef::kRestDays], QStringLiteral("6,0"));
    // A negative grace shows its magnitude and turns the camera off.
    EXPECT_EQ(defined.boxes[sysdef::kGrace], QStringLiteral("7"));
    EXPECT_EQ(defined.boxes[sysdef::kCutoffDay], QStringLiteral("31"));
    EXPECT_EQ(defined.boxes[sysdef::kReaderPort], QStringLiteral("3"));
}

TEST(SysDefSave, FirstSaveMakesTheDataDirectoryAndRoundTrips)
{
    // The program directory receives SYS_KQ.DAT, and the storage directory receives the data
    // folder.
    test::TempDir program;
    test::TempDir storage;
    Session s;
    s.programDir = program.path();
    s.orgName = QStringLiteral("示范单位");
    SysDefBoxes boxes = DesignBoxes(storage.path());
    boxes[sysdef::kUserName] = s.orgName;
    boxes[sysdef::kPassword] = QStringLiteral("Abc");
    boxes[sysdef::kReaderPort] = QStringLiteral("2");
    // The start-up has written its blank record already.
    program.write(QStringLiteral("SYS_KQ.DAT"), QByteArray(214, '\0'));

    // The notice is trimmed, and its line break and double space collapse to single spaces before
    // it is stored.
    const SysDefSaveOutcome out = SaveSystemDefinition(s, boxes, false, QStringLiteral(" 欢迎\r\n使用  "));
    ASSERT_TRUE(out.ok) << out.message.toStdString();
    const QString data = QDir(storage.path()).filePath(QStringLiteral("KQ_Base"));
    EXPECT_EQ(s.dataDir, data);
    EXPECT_EQ(s.sysParamPresent, 214);
    // Each data file is created empty on a first save.
    for (const char *name : {"RD_XX.DAT", "KQ_JL.DAT", "KQ_BZ.DAT"}) {
        const QFileInfo info(QDir(data).filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(info.isFile()) << name;
        EXPECT_EQ(info.size(), 0) << name;
    }
    EXPECT_TRUE(QFileInfo(QDir(storage.path()).filePath(QStringLiteral("KQ_SXDA/SX.DAT"))).isFile());
    EXPECT_EQ(s.noticeText, QStringLiteral("欢迎 使用"));
    QFile notice(NoticePathIn(data));
    ASSERT_TRUE(notice.open(QIODevice::ReadOnly));
    // The notice file holds the encoded text in double quotes, followed by CRLF.
    EXPECT_EQ(notice.readAll(), QByteArray("\"") + EncodeText(QStringLiteral("欢迎 使用")) + "\"\r\n");

    const QByteArray bytes = program.read(QStringLiteral("SYS_KQ.DAT"));
    ASSERT_EQ(bytes.size(), 214);
    // The record layout: user name from 0 for 20 bytes, zeros at 20 to 27, and the password at 28,
    // space-padded to 10. Then the database name at 136, the cutoff day as int16 at 156,
    // morning-on at 158 and the grace at 198, which is -10 because the camera is off. Rest days
    // sit at 204 and the reader port at 206.
    EXPECT_EQ(bytes.mid(0, 20), EncodeField(QStringLiteral("示范单位"), 20));
    EXPECT_EQ(bytes.mid(20, 8), QByteArray(8, '\0'));
    EXPECT_EQ(bytes.mid(28, 10), QByteArray("Abc       "));
    EXPECT_EQ(bytes.mid(136, 20), QByteArray("KQ_Base             "));
    EXPECT_EQ(GetI16(bytes, 156), 25);
    EXPECT_EQ(bytes.mid(158, 10), QByteArray("8:00      "));
    EXPECT_EQ(GetI16(bytes, 198), -10);
    EXPECT_EQ(GetI16(bytes, 204), 600);
    EXPECT_EQ(GetI16(bytes, 206), 2);
    EXPECT_EQ(GetI16(bytes, 208), 0); // a blank record's delay, as the form showed it

    // The form of the next visit shows what was stored, and saving it again
    // gives the same bytes and keeps the data files.
    QFile staff(QDir(data).filePath(QStringLiteral("RD_XX.DAT")));
    // Giving the staff file 122 bytes lets the second save prove that it does not truncate
    // existing data files.
    ASSERT_TRUE(staff.open(QIODevice::WriteOnly));
    staff.write(QByteArray(120, 'x') + QByteArray("\x01\x00", 2)); // a header that counts itself
    staff.close();
    const SysDefForm again = SysDefFormFor(s);
    EXPECT_TRUE(again.defined);
    EXPECT_FALSE(again.cameraOn);
    // Saving the shown boxes unchanged reproduces the same 214 bytes, padding included.
    ASSERT_TRUE(SaveSystemDefinition(s, again.boxes, again.cameraOn, QStringLiteral("x")).ok);
    EXPECT_EQ(program.read(QStringLiteral("SYS_KQ.DAT")), bytes);
    EXPECT_EQ(QFileInfo(staff.fileName()).size(), 122);
}

TEST(SysDefSave, LateChecksLeaveTheFoldersButNotTheRecord)
{
    test::TempDir program;
    test::TempDir storage;
    Session s;
    s.programDir = program.path();
    s.sysParam.workPassword = QStringLiteral("old");
    SysDefBoxes boxes = DesignBoxes(storage.path());
    // Rest day 7 fails after the folders are made. The data folder exists and s.dataDir points to
    // it, yet no record is written.
    boxes[sysdef::kRestDays] = QStringLiteral("7");
    SysDefSaveOutcome out = SaveSystemDefinition(s, boxes, true, {});
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.message, SysDefWeekdayMessage());
    EXPECT_TRUE(QFileInfo(QDir(storage.path()).filePath(QStringLiteral("KQ_Base"))).isDir());
    EXPECT_EQ(s.dataDir, QDir(storage.path()).filePath(QStringLiteral("KQ_Base")));
    EXPECT_FALSE(program.exists(QStringLiteral("SYS_KQ.DAT")));

    boxes[sysdef::kRestDays] = QStringLiteral("0,6");
    // A shutdown of 99999 is out of range. The session keeps its old work password, as checked
    // below.
    boxes[sysdef::kShutdown] = QStringLiteral("99999");
    out = SaveSystemDefinition(s, boxes, true, {});
    EXPECT_EQ(out.message, SysDefFormatMessage());
    EXPECT_FALSE(program.exists(QStringLiteral("SYS_KQ.DAT")));
    EXPECT_EQ(s.sysParam.workPassword, QStringLiteral("old"));

    // A storage path that does not exist makes nothing.
    boxes[sysdef::kShutdown] = QStringLiteral("0");
    // A storage folder that does not exist is refused before anything is made under it.
    boxes[sysdef::kStoragePath] = QDir(storage.path()).filePath(QStringLiteral("missing"));
    out = SaveSystemDefinition(s, boxes, true, {});
    EXPECT_EQ(out.message, SysDefFormatMessage());
    EXPECT_FALSE(QFileInfo::exists(boxes[sysdef::kStoragePath]));
}

// Camera off with a grace of 0: the sign cannot hold the choice, byte 200 does.
TEST(SysDefSave, CameraChoiceSurvivesAGraceOfZero)
{
    struct Case
    {
        bool cameraOn;
        const char16_t *grace;
        int stored;
        char byte200;
    };
    // Only the camera off with a grace of 0 sets byte 200 to 1, because -0 stores as 0. In the
    // other three cases byte 200 is cleared, even though the old record held 1.
    for (const Case c : {Case{false, u"0", 0, 1}, Case{true, u"0", 0, 0}, Case{false, u"10", -10, 0},
                         Case{true, u"10", 10, 0}}) {
        test::TempDir program;
        test::TempDir storage;
        Session s;
        s.programDir = program.path();
        // A stale 1 from an earlier save must not outlive a new choice.
        QByteArray old(214, '\0');
        old[200] = 1;
        program.write(QStringLiteral("SYS_KQ.DAT"), old);
        SysDefBoxes boxes = DesignBoxes(storage.path());
        boxes[sysdef::kGrace] = QString::fromUtf16(c.grace);
        const std::string what =
            std::string(c.cameraOn ? "on " : "off ") + QString::fromUtf16(c.grace).toStdString();
        ASSERT_TRUE(SaveSystemDefinition(s, boxes, c.cameraOn, {}).ok) << what;
        const QByteArray bytes = program.read(QStringLiteral("SYS_KQ.DAT"));
        EXPECT_EQ(GetI16(bytes, 198), c.stored) << what;
        EXPECT_EQ(bytes[200], c.byte200) << what;
        EXPECT_EQ(bytes.mid(201, 3), QByteArray(3, '\0')) << what;

        // A new Session loading the record reads the camera choice back, both through CameraOn()
        // and through the form.
        Session next;
        next.programDir = program.path();
        ASSERT_TRUE(LoadSystemParameters(next).ok());
        EXPECT_EQ(next.sysParam.CameraOn(), c.cameraOn) << what;
        EXPECT_EQ(SysDefFormFor(next).cameraOn, c.cameraOn) << what;
    }
}

// The notice box shows the stored notice, not the running program's copy
// (empty after start-up, rotated and doubled after the terminal).
TEST(SysDefForm, NoticeComesFromTheNoticeFile)
{
    test::TempDir storage;
    Session s;
    s.sysParamPresent = 214;
    s.sysParam.databaseName = QStringLiteral("KQ_Base");
    s.sysParam.storagePath = storage.path();
    // The data directory is derived from the record's storage path and database name.
    s.dataDir = DataDirOf(s.sysParam);
    // noticeText differs from any notice file, so the test can tell which source the form used.
    s.noticeText = QStringLiteral("迎光临  欢迎光临  欢");
    ASSERT_TRUE(QDir(storage.path()).mkdir(QStringLiteral("KQ_Base")));
    EXPECT_EQ(SysDefFormFor(s).notice, QString()) << "no notice file yet";
    EXPECT_FALSE(QFileInfo::exists(NoticePathIn(s.dataDir))) << "showing the form writes nothing";
    ASSERT_TRUE(WriteNotice(s.dataDir, QStringLiteral("欢迎光临")).ok());
    EXPECT_EQ(SysDefFormFor(s).notice, QStringLiteral("欢迎光临"));
}

TEST(SysDefReset, WritesTheHeaderAndTheNotice)
{
    test::TempDir data;
    Session s;
    // The reset fails while dataDir is still empty.
    EXPECT_FALSE(ResetClockInState(s).ok());
    s.dataDir = data.path();
    AttendanceRecord header;
    // A non-blank header is written as record 1 so that the reset's effect can be seen.
    header.SetStaffKey(QStringLiteral("12345.5"));
    header.SetRecordDate(45000.25);
    header.SetStatusWord(3, 4, 77);
    {
        AttendanceFile f(data.path());
        ASSERT_TRUE(f.Open().ok());
        ASSERT_TRUE(f.Write(1, header).ok());
    }
    ASSERT_TRUE(ResetClockInState(s).ok());
    const QByteArray bytes = data.read(QStringLiteral("KQ_JL.DAT"));
    ASSERT_EQ(bytes.size(), 3500);
    // The staff key becomes "0" padded to 10 and the date becomes 0.0, while status word (3,4)
    // keeps its 77.
    EXPECT_EQ(bytes.mid(0, 10), QByteArray("0         "));
    EXPECT_EQ(GetF64(bytes, 10), 0.0);
    EXPECT_EQ(AttendanceRecord::FromBytes(bytes).StatusWord(3, 4), 77);
    // The notice file is reset to a quoted single space, and the session's noticeText follows it.
    EXPECT_EQ(data.read(QStringLiteral("KQ_GS.DAT")), QByteArray("\" \"\r\n"));
    EXPECT_EQ(s.noticeText, QStringLiteral(" "));
}

// A refused save puts the cursor only where the user can type: a storage
// path fixed by an earlier definition that names no folder here is
// explained instead.
TEST(SysDefSave, AFaultInABoxThatCannotBeTypedIntoNamesNoBox)
{
    struct Case
    {
        const char *label;
        bool defined;
        const char16_t *path;
        int faultBox;
        bool explained;
    };
    // For a defined system with an unreachable path, no box is named and the message explains the
    // problem with kqctl adopt and the path. On a first definition the cursor goes to the storage
    // path box and no explanation is added.
    const Case cases[] = {
        {"a Windows folder of the old computer", true, u"D:\\KQ", -1, true},
        {"a folder missing here", true, u"/nonexistent/kq", -1, true},
        {"the first definition", false, u"/nonexistent/kq", sysdef::kStoragePath, false},
        {"the first definition, Windows folder", false, u"D:\\KQ", sysdef::kStoragePath, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        test::TempDir program;
        Session s;
        s.programDir = program.path();
        const QString path = QString::fromUtf16(c.path);
        if (c.defined) {
            s.sysParamPresent = 214;
            s.sysParam.databaseName = QStringLiteral("KQ_Base");
            s.sysParam.storagePath = path;
            s.sysParam.morningOn = QStringLiteral("8:00");
            s.sysParam.morningOff = QStringLiteral("12:00");
            s.sysParam.afternoonOn = QStringLiteral("14:00");
            s.sysParam.afternoonOff = QStringLiteral("18:00");
            s.sysParam.cutoffDay = 25;
            s.sysParam.restDays = 600;
        }
        SysDefBoxes boxes = SysDefFormFor(s).boxes;
        boxes[sysdef::kStoragePath] = path;
        // The storage path box is locked exactly when the system is defined.
        EXPECT_EQ(SysDefBoxLocked(sysdef::kStoragePath, c.defined), c.defined);
        const SysDefSaveOutcome out = SaveSystemDefinition(s, boxes, true, {});
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.faultBox, c.faultBox);
        EXPECT_TRUE(out.message.startsWith(SysDefFormatMessage())) << out.message.toStdString();
        EXPECT_EQ(out.message.contains(QStringLiteral("kqctl adopt")), c.explained)
            << out.message.toStdString();
        if (c.explained) {
            EXPECT_TRUE(out.message.contains(path)) << out.message.toStdString();
        }
        // No record is written in any of these cases.
        EXPECT_FALSE(program.exists(QStringLiteral("SYS_KQ.DAT")));
    }
    // The boxes a user never types into, and those that stay open.
    for (int box = 0; box < kSysDefBoxCount; ++box) {
        // The user serial and the coefficient boxes are always locked. Once the system is defined,
        // the user name, database name and storage path are locked as well.
        const bool always = box == sysdef::kUserSerial ||
                            (box >= sysdef::kFirstCoefficient && box <= sysdef::kLastCoefficient);
        const bool identity =
            box == sysdef::kUserName || box == sysdef::kDatabaseName || box == sysdef::kStoragePath;
        EXPECT_EQ(SysDefBoxLocked(box, false), always) << box;
        EXPECT_EQ(SysDefBoxLocked(box, true), always || identity) << box;
    }
}
