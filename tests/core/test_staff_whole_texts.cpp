// The name and identity number kept whole beside their cut staff fields.
#include "core/processing/DayRemark.h"
#include "core/records/Attendance.h"
#include "core/records/Calendar.h"
#include "core/records/Codepage.h"
#include "core/records/Remarks.h"
#include "core/records/Staff.h"
#include "core/records/Text.h"
#include "core/register/Compaction.h"
#include "core/register/CompactionRecovery.h"
#include "core/staff/StaffForm.h"
#include "core/staff/StaffRegister.h"
#include "core/terminal/Punch.h"
#include "core/terminal/Schedule.h"
#include "support/TempDir.h"
#include "support/TerminalData.h"

#include <gtest/gtest.h>

using namespace kq;
using namespace kq::staff;
using namespace kq::reg;

namespace {
// kLongName is 10 bytes against the 8-byte staff name field, so it is the text that gets cut
// there. kIdNumber is 18 characters, and the staff record keeps 16 of them.
const QDate kToday(2023, 3, 10);
const QString kLongName = QStringLiteral("欧阳明华丽"); // 10 bytes
const QString kIdNumber = QStringLiteral("11010119900101123X");

// Builds an editor form with the given name, staff number and optional identity number. The
// seniority date is filled with a valid date so that Add does not refuse the form on it, as the
// announcer test shows with "bad".
StaffForm Member(const QString &name, const QString &number, const QString &id = {})
{
    StaffForm f;
    f[NameBox] = name;
    f[IdNumberBox] = id;
    f[StaffNumberBox] = number;
    f[SeniorityDateBox] = QStringLiteral("2003-9-1");
    return f;
}

// Returns the 56 bytes from offset 3376 of an attendance record: the 4-byte marker, the 32-byte
// whole name and the 20-byte whole identity number. EXPECT_TRUE is used because a gtest ASSERT
// cannot return from a function that returns a value.
QByteArray WholeBytes(const QString &dir, int recordNo)
{
    AttendanceFile f(dir);
    EXPECT_TRUE(f.OpenReadOnly());
    return f.Read(recordNo).ToBytes().mid(3376, 56);
}
} // namespace

TEST(AttendanceRecord, WholeTextsSitAfterTheYearStamps)
{
    // A fresh record has no marker, so HasWholeTexts is false and WholeName reads empty.
    AttendanceRecord r;
    EXPECT_FALSE(r.HasWholeTexts());
    EXPECT_TRUE(r.WholeName().isEmpty());
    // A year stamp is set first so that YearOf(3) can show that writing the whole texts leaves it
    // alone.
    r.SetYear(3, 2023);
    r.SetWholeTexts(kLongName, kIdNumber);
    const QByteArray &b = r.ToBytes();
    EXPECT_EQ(b.mid(3376, 4), QByteArray("KQX1"));
    EXPECT_EQ(b.mid(3380, 32), EncodeField(kLongName, 32));
    // The 18-character identity number is filled with two blanks to its 20 bytes, and bytes 3432
    // up to the record's end at 3500 stay zero.
    EXPECT_EQ(b.mid(3412, 20), QByteArray("11010119900101123X  "));
    EXPECT_EQ(b.mid(3432), QByteArray(3500 - 3432, '\0')) << "the rest stays spare";
    EXPECT_EQ(r.WholeName(), kLongName);
    EXPECT_EQ(r.WholeIdNumber(), kIdNumber);
    EXPECT_EQ(r.YearOf(3), 2023);
    r.ClearYearStamps();
    EXPECT_EQ(r.WholeName(), kLongName) << "the year stamps and the whole texts are apart";

    // Longer texts are cut at a character boundary.
    r.SetWholeTexts(QString(17, QChar(u'张')), QString(21, QChar(u'1')));
    // Seventeen two-byte characters are 34 bytes, which are cut to 16 characters (32 bytes).
    // Twenty-one digits are cut to 20.
    EXPECT_EQ(r.WholeName(), QString(16, QChar(u'张')));
    EXPECT_EQ(r.WholeIdNumber(), QString(20, QChar(u'1')));
    r.SetWholeTexts(QStringLiteral("a") + QString(16, QChar(u'张')), {});
    // "a" plus 16 characters is 33 bytes. Byte 32 would be the first half of the sixteenth
    // character, so the cut keeps "a" and 15 characters, 31 bytes.
    EXPECT_EQ(r.WholeName(), QStringLiteral("a") + QString(15, QChar(u'张')));

    // Without the marker the bytes are not believed.
    QByteArray noMarker = r.ToBytes();
    // Changing one byte of the marker is enough for FromBytes to ignore the whole 56 bytes.
    noMarker[3376] = 'k';
    EXPECT_FALSE(AttendanceRecord::FromBytes(noMarker).HasWholeTexts());
    EXPECT_TRUE(AttendanceRecord::FromBytes(noMarker).WholeName().isEmpty());
}

TEST(StaffWholeTexts, ShownWhenLongerThanTheFieldAndStillItsCutForm)
{
    struct Case
    {
        const char16_t *field, *whole;
        const char16_t *shown;
    };
    // Each case gives an 8-byte staff field, the whole text kept beside it, and what the editor
    // shows. The whole text is shown only when it is longer than 8 bytes and cutting it at a
    // character boundary, then filling, gives back the field exactly. In the last case 欧阳明A张 is 9
    // bytes; it cuts to 欧阳明A (7 bytes) plus one blank, which equals the field.
    const Case cases[] = {
        {u"欧阳明华", u"欧阳明华丽", u"欧阳明华丽"}, // whole
        {u"张三    ", u"张三", u"张三    "},         // fits: the field as always, fill included
        {u"李四    ", u"欧阳明华丽", u"李四    "},   // changed elsewhere: the field
        {u"欧阳明华", u"欧阳明华王", u"欧阳明华王"}, // another whole form of the same cut
        {u"欧阳明A ", u"欧阳明AB", u"欧阳明A "},     // 8 bytes fit: the field
        {u"欧阳明A ", u"欧阳明A张", u"欧阳明A张"},   // the cut never halves a character
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ShownText(QString::fromUtf16(c.field), 8, QString::fromUtf16(c.whole)),
                  QString::fromUtf16(c.shown))
            << QString::fromUtf16(c.whole).toStdString();
    }
}

TEST(StaffWholeTexts, AddAndModifyKeepThemAndTheEditorShowsThem)
{
    test::TempDir dir;
    StaffRegister reg(dir.path());
    ASSERT_TRUE(reg.Open());
    // The first member added gets attendance record 2, which WholeBytes reads below; its long name
    // and identity number are both cut in the staff record.
    ASSERT_EQ(reg.Add(Member(kLongName, QStringLiteral("1001"), kIdNumber)).outcome, EditOutcome::Written);

    // Bytes 122 to 243 of the staff file hold this member. The name is the 8-byte cut form, and
    // bytes 18 to 33 hold the identity number cut to 16 characters.
    const QByteArray staff = dir.read(QStringLiteral("RD_XX.DAT")).mid(122, 122);
    EXPECT_EQ(staff.mid(0, 8), EncodeField(QStringLiteral("欧阳明华"), 8))
        << "the staff record keeps the cut form";
    EXPECT_EQ(staff.mid(18, 16), QByteArray("1101011990010112"));
    EXPECT_EQ(WholeBytes(dir.path(), 2),
              QByteArray("KQX1") + EncodeField(kLongName, 32) + EncodeField(kIdNumber, 20));

    ShowResult shown;
    // The staff fields are the cut forms of the kept whole texts, so the editor boxes get the
    // whole texts back.
    reg.BrowseTo(1, kToday, &shown);
    EXPECT_EQ(shown.form[NameBox], kLongName);
    EXPECT_EQ(shown.form[IdNumberBox], kIdNumber);

    // A modification stores what the boxes hold now.
    StaffForm form = shown.form;
    form[NameBox] = QStringLiteral("司马相如");
    form[IdNumberBox] = QStringLiteral("110101199001011");
    // Every Modify rewrites the whole texts from the boxes, even when they fit their fields, as
    // this 8-byte name and 15-character number do.
    ASSERT_EQ(reg.Modify(form).outcome, EditOutcome::Written);
    EXPECT_EQ(WholeBytes(dir.path(), 2), QByteArray("KQX1") + EncodeField(QStringLiteral("司马相如"), 32) +
                                             EncodeField(QStringLiteral("110101199001011"), 20));
    reg.BrowseTo(1, kToday, &shown);
    EXPECT_EQ(shown.form[NameBox], QStringLiteral("司马相如"));
    EXPECT_EQ(shown.form[IdNumberBox], QStringLiteral("110101199001011 ")) << "fits: the field with its fill";

    // A staff record changed by a program that knows nothing of the whole
    // texts shows its own field.
    form[NameBox] = kLongName;
    ASSERT_EQ(reg.Modify(form).outcome, EditOutcome::Written);
    {
        StaffFile file(dir.path());
        ASSERT_TRUE(file.Open());
        StaffRecord r = file.Read(2);
        r.name = QStringLiteral("李四");
        ASSERT_TRUE(file.Write(2, r));
    }
    reg.BrowseTo(1, kToday, &shown);
    // 李四 is not the cut form of the kept whole name, so the field is shown, filled to 8 bytes.
    EXPECT_EQ(shown.form[NameBox], QStringLiteral("李四    "));
}

// Every writer of a member's attendance record after the editor carries the
// whole texts along: punches, a month started afresh for a new year, a
// remark, and the exit compaction that moves the record.
TEST(StaffWholeTexts, TravelThroughEveryRewriteOfTheAttendanceRecord)
{
    test::TempDir dir;
    {
        StaffRegister reg(dir.path());
        ASSERT_TRUE(reg.Open());
        // With two members the long-named one is record 3. Deleting the first member later lets
        // compaction move it down to record 2.
        ASSERT_EQ(reg.Add(Member(QStringLiteral("甲"), QStringLiteral("1000"))).outcome,
                  EditOutcome::Written);
        ASSERT_EQ(reg.Add(Member(kLongName, QStringLiteral("1001"), kIdNumber)).outcome,
                  EditOutcome::Written);
    }
    // These are the whole-text bytes the editor wrote; every later rewrite of record 3 is compared
    // with them.
    const QByteArray whole = WholeBytes(dir.path(), 3);
    ASSERT_EQ(whole.left(4), QByteArray("KQX1"));
    {
        // Last year's March is in the record: the punch starts it afresh.
        AttendanceFile file(dir.path());
        ASSERT_TRUE(file.Open());
        // A March status word stamped with the previous year makes the record hold last year's
        // month. The punch in the current year must then clear it and restamp it.
        AttendanceRecord a = file.Read(3);
        a.SetStatusWord(13, 3, 85);
        a.SetYear(3, 2022);
        ASSERT_TRUE(file.Write(3, a));
    }
    const Result<Schedule> schedule = LoadSchedule(test::TerminalParams());
    ASSERT_TRUE(schedule.ok());
    const DayPlace today = PlaceOf(kToday, 25);
    {
        AttendanceFile file(dir.path());
        ASSERT_TRUE(file.Open());
        AttendanceRecord buffer;
        // The same buffer serves both punches and the remark; the two punches classify different
        // times of day against the loaded schedule.
        ASSERT_TRUE(RecordPunch(file, buffer, 3, today, *ClassifyNow(*schedule, 8 * 3600)).ok());
        EXPECT_EQ(file.Read(3).YearOf(3), 2023) << "the month was started afresh";
        EXPECT_EQ(WholeBytes(dir.path(), 3), whole) << "after a punch that started the month afresh";
        ASSERT_TRUE(RecordPunch(file, buffer, 3, today, *ClassifyNow(*schedule, 12 * 3600)).ok());
        EXPECT_EQ(WholeBytes(dir.path(), 3), whole) << "after a punch";
        RemarksFile remarks(dir.path());
        ASSERT_TRUE(remarks.Open());
        ASSERT_TRUE(
            SaveDayRemark(file.DataDir(), RemarkTarget{3, 0, {}, today}, QStringLiteral("@上午补卡"), buffer)
                .ok());
        EXPECT_EQ(WholeBytes(dir.path(), 3), whole) << "after a remark";
    }

    // Deleting staff number 1000 frees record 2. Compaction then gives 2, and the long-named
    // member's whole texts are found at record 2.
    ASSERT_TRUE(DeleteStaffNumber(dir.path(), QStringLiteral("1000")));
    const Result<int> compacted = CompactRegister(dir.path(), kToday);
    ASSERT_TRUE(compacted);
    ASSERT_EQ(*compacted, 2);
    EXPECT_EQ(WholeBytes(dir.path(), 2), whole) << "moved with its record by the compaction";

    // A fresh register reads the compacted files. The first member it browses to is the long-named
    // one, shown with both whole texts.
    StaffRegister reg(dir.path());
    ASSERT_TRUE(reg.Open());
    ShowResult shown;
    reg.BrowseTo(1, kToday, &shown);
    EXPECT_EQ(shown.form[NameBox], kLongName);
    EXPECT_EQ(shown.form[IdNumberBox], kIdNumber);
}

TEST(StaffWholeTexts, TextsThatWillBeCutAreNamedWithWhatFits)
{
    struct Case
    {
        int box;
        QString text;
        QString expected; // empty: no warning
    };
    // Each case puts one text in one box of an otherwise fitting form; an empty expected text
    // means CutTextsWarning returns nothing. The byte limits shown are: name 32, identity number
    // 20, sex 2, ethnicity 8, and 12 for the other short boxes; a 20-digit wage grade fits. In the
    // last case the emoji becomes a single "?" byte, so the text grows to 13 bytes and is cut to
    // 车间?主任助.
    const Case cases[] = {
        {NameBox, QString(16, QChar(u'张')), {}},
        {NameBox, QString(17, QChar(u'张')),
         QStringLiteral("“姓名”只能存 32 个字节（16 个汉字或 32 个字母、数字），将存为“") +
             QString(16, QChar(u'张')) + QStringLiteral("”。   ")},
        {IdNumberBox, kIdNumber, {}},
        {IdNumberBox, kIdNumber + QStringLiteral("123"),
         QStringLiteral(
             "“身份证号”只能存 20 个字节（10 个汉字或 20 个字母、数字），将存为“11010119900101123X12”。   ")},
        {ContactBox, QStringLiteral("139000000001"), {}},
        {ContactBox, QStringLiteral("139000000001      "), {}}, // trailing blanks lose nothing
        {ContactBox, QStringLiteral("1390000000012"),
         QStringLiteral(
             "“联系方式”只能存 12 个字节（6 个汉字或 12 个字母、数字），将存为“139000000001”。   ")},
        {SexBox, QStringLiteral("男性"),
         QStringLiteral("“性别”只能存 2 个字节（1 个汉字或 2 个字母、数字），将存为“男”。   ")},
        {EthnicityBox, QStringLiteral("维吾尔族族"),
         QStringLiteral("“民族”只能存 8 个字节（4 个汉字或 8 个字母、数字），将存为“维吾尔族”。   ")},
        {StaffNumberBox, QStringLiteral("1234567890123"),
         QStringLiteral(
             "“职工工号”只能存 12 个字节（6 个汉字或 12 个字母、数字），将存为“123456789012”。   ")},
        {DepartmentBox, QStringLiteral("第一生产车间办公"),
         QStringLiteral(
             "“所在部门”只能存 12 个字节（6 个汉字或 12 个字母、数字），将存为“第一生产车间”。   ")},
        {PostBox, QStringLiteral("车间主任助理"), {}},
        {EducationBox, QStringLiteral("研究生研究生研"),
         QStringLiteral(
             "“文化程度”只能存 12 个字节（6 个汉字或 12 个字母、数字），将存为“研究生研究生”。   ")},
        {SpecialityBox, QStringLiteral("a机械制造与自动"),
         QStringLiteral(
             "“从事专业”只能存 12 个字节（6 个汉字或 12 个字母、数字），将存为“a机械制造与”。   ")},
        {SeniorityDateBox, QStringLiteral("2003年12月31日"),
         QStringLiteral(
             "“工龄起计”只能存 12 个字节（6 个汉字或 12 个字母、数字），将存为“2003年12月31”。   ")},
        {WageGradeBox, QStringLiteral("12345678901234567890"), {}},
        // Characters code page 936 does not have are stored as "?": named
        // as a cut text is, each once, and a text both cut and changed in
        // one line.
        {NameBox, QStringLiteral("王䶮"),
         QStringLiteral("“姓名”中的“䶮”无法以代码页 936 保存，将存为“王?”。   ")},
        {DepartmentBox, QStringLiteral("한국한"),
         QStringLiteral("“所在部门”中的“한국”无法以代码页 936 保存，将存为“???”。   ")},
        {PostBox, QStringLiteral("车间😀主任助理"),
         QStringLiteral("“聘任岗位”中的“😀”无法以代码页 936 保存，只能存 12 个字节（6 个汉字或 12 "
                        "个字母、数字），将存为“车间?主任助”。   ")},
    };
    for (const Case &c : cases) {
        StaffForm form = Member(QStringLiteral("张三"), QStringLiteral("1001"));
        form[c.box] = c.text;
        EXPECT_EQ(CutTextsWarning(form), c.expected) << c.text.toStdString();
    }
    // Two boxes over their limits give two lines joined by a single newline.
    StaffForm two = Member(QString(17, QChar(u'张')), QStringLiteral("1001"));
    two[ContactBox] = QStringLiteral("1390000000012");
    EXPECT_EQ(CutTextsWarning(two).count(u'\n'), 1) << "one line a box";
}

TEST(StaffWholeTexts, TheCutIsAnnouncedBeforeAnythingIsWrittenAndOnlyForASave)
{
    test::TempDir dir;
    StaffRegister reg(dir.path());
    ASSERT_TRUE(reg.Open());
    QStringList announced;
    QList<qint64> sizesAtAnnouncement;
    // The announcer records each warning together with the staff file's size at that moment. That
    // size shows whether anything was written before the announcement.
    reg.SetCutAnnouncer([&](const QString &warning) {
        announced.append(warning);
        sizesAtAnnouncement.append(dir.read(QStringLiteral("RD_XX.DAT")).size());
    });
    StaffForm form = Member(kLongName, QStringLiteral("1001"));
    form[ContactBox] = QStringLiteral("1390000000012");
    // An invalid seniority date makes Add refuse the form with a Message, before any announcement.
    form[SeniorityDateBox] = QStringLiteral("bad");
    EXPECT_EQ(reg.Add(form).outcome, EditOutcome::Message);
    EXPECT_TRUE(announced.isEmpty()) << "a refused add announces nothing";

    form[SeniorityDateBox] = QStringLiteral("2003-9-1");
    // The long name fits the 32-byte whole slot, so only the 13-digit contact is announced, and
    // the staff file is still empty at that point.
    ASSERT_EQ(reg.Add(form).outcome, EditOutcome::Written);
    ASSERT_EQ(announced.size(), 1);
    EXPECT_TRUE(announced[0].contains(QStringLiteral("“联系方式”只能存 12 个字节")));
    EXPECT_FALSE(announced[0].contains(QStringLiteral("姓名"))) << "the whole name has room";
    EXPECT_EQ(sizesAtAnnouncement[0], 0) << "announced before the add was written";
    // Adding the same staff number again gives a Beep and no warning.
    EXPECT_EQ(reg.Add(form).outcome, EditOutcome::Beep);
    EXPECT_EQ(announced.size(), 1) << "a duplicate announces nothing";

    ShowResult shown;
    reg.BrowseTo(1, kToday, &shown);
    // 男性 is 4 bytes against the 2-byte sex field, so this Modify announces its cut.
    shown.form[SexBox] = QStringLiteral("男性");
    ASSERT_EQ(reg.Modify(shown.form).outcome, EditOutcome::Written);
    ASSERT_EQ(announced.size(), 2);
    EXPECT_TRUE(announced[1].startsWith(QStringLiteral("“性别”只能存 2 个字节")));
    // After the save the field holds 男, so saving the shown form again has nothing to announce.
    reg.BrowseTo(1, kToday, &shown);
    ASSERT_EQ(reg.Modify(shown.form).outcome, EditOutcome::Written);
    EXPECT_EQ(announced.size(), 2) << "what was stored fits again";
}
