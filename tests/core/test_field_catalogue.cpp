// The field catalogues against the byte layouts of RD_XX.DAT and SYS_KQ.DAT:
// the codec, the editors' boxes and kqctl's headings all go through them.

#include "core/records/Codepage.h"
#include "core/records/FieldCatalogue.h"
#include "core/records/Text.h"
#include "core/staff/StaffForm.h"
#include "core/sysdef/SysDef.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace kq;

namespace {

// One row of a layout written out apart from the catalogue: the field's key and caption, its byte
// offset and width in the record, how it is stored, and the box that edits it.
struct Expected
{
    const char *key;
    const char16_t *caption;
    int offset;
    int width;
    FieldKind kind;
    int box; // Text1(box) of the window that edits the field, -1 for none
};

// The staff record as it lies on disk, written out apart from the catalogue.
const Expected kStaffLayout[] = {
    {"name", u"姓名", 0, 8, FieldKind::Text, 0},
    {"ethnicity", u"民族", 8, 8, FieldKind::Text, 1},
    {"sex", u"性别", 16, 2, FieldKind::Text, 2},
    {"id_number", u"身份证号", 18, 16, FieldKind::Text, 3},
    {"education", u"文化程度", 34, 12, FieldKind::Text, 4},
    {"speciality", u"从事专业", 46, 12, FieldKind::Text, 5},
    {"contact", u"联系方式", 58, 12, FieldKind::Text, 6},
    {"seniority_date", u"工龄起计", 70, 12, FieldKind::Text, 7},
    {"staff_number", u"职工工号", 82, 12, FieldKind::Text, 8},
    {"post", u"聘任岗位", 94, 12, FieldKind::Text, 10},
    {"department", u"所在部门", 106, 12, FieldKind::Text, 9},
    {"wage_grade", u"工资级别", 118, 2, FieldKind::Int16, 11},
    {"record_no", u"记录号", 120, 2, FieldKind::Int16, -1},
};

// Record 1 of SYS_KQ.DAT; the bytes no field covers are reserved.
const Expected kSysParamLayout[] = {
    {"user_name", u"用户名称", 0, 20, FieldKind::Text, 0},
    {"work_password", u"工作密码", 28, 10, FieldKind::Text, 4},
    {"storage_path", u"存储路径", 68, 68, FieldKind::Text, 3},
    {"database_name", u"数据库名", 136, 20, FieldKind::Text, 2},
    {"cutoff_day", u"每月考勤截止", 156, 2, FieldKind::Int16, 10},
    {"morning_on", u"上午上班时间", 158, 10, FieldKind::Text, 5},
    {"morning_off", u"上午下班时间", 168, 10, FieldKind::Text, 6},
    {"afternoon_on", u"下午上班时间", 178, 10, FieldKind::Text, 7},
    {"afternoon_off", u"下午下班时间", 188, 10, FieldKind::Text, 8},
    {"grace_minutes", u"迟到早退宽限", 198, 2, FieldKind::Int16, 11},
    {"camera_off_at_zero_grace", u"启用摄像考勤", 200, 1, FieldKind::Flag, -1},
    {"rest_days", u"每周非考勤日", 204, 2, FieldKind::Int16, 9},
    {"reader_port", u"读卡器通讯口", 206, 2, FieldKind::Int16, 12},
    {"shutdown_minutes", u"自动关机分钟", 208, 2, FieldKind::Int16, 20},
};
// Half-open byte ranges [from, to) of record 1 that no field covers: 20 to 27 after user_name, 38
// to 67 after work_password, 201 to 203 after the camera flag, and 210 to 213 after
// shutdown_minutes.
const std::pair<int, int> kSysParamReserved[] = {{20, 28}, {38, 68}, {201, 204}, {210, 214}};

// The counts must match, and each layout row must find the field with its key and the same
// caption, offset, width, kind and box.
template <typename Field, size_t N, size_t M>
void ExpectCatalogue(const std::array<Field, N> &fields, const Expected (&layout)[M])
{
    ASSERT_EQ(N, M) << "every field of the layout, and no other";
    for (const Expected &e : layout) {
        SCOPED_TRACE(e.key);
        const auto found =
            std::find_if(fields.begin(), fields.end(), [&e](const Field &f) { return f.key == e.key; });
        ASSERT_NE(found, fields.end());
        EXPECT_EQ(found->Caption(), QString::fromUtf16(e.caption));
        EXPECT_EQ(found->offset, e.offset);
        EXPECT_EQ(found->width, e.width);
        EXPECT_EQ(found->kind, e.kind);
        EXPECT_EQ(found->box, e.box);
    }
}

// Which field covers each byte of the record; -1 where none does.
template <typename Field, size_t N> std::vector<int> Owners(const std::array<Field, N> &fields, int length)
{
    // Each byte from a field's offset up to its End() takes that field's index. A byte another
    // field has already claimed fails at once, naming the byte and the field.
    std::vector<int> owner(static_cast<size_t>(length), -1);
    for (size_t i = 0; i < N; ++i) {
        for (int b = fields[i].offset; b < fields[i].End(); ++b) {
            EXPECT_EQ(owner[static_cast<size_t>(b)], -1)
                << "byte " << b << " in two fields, " << fields[i].key << " one of them";
            owner[static_cast<size_t>(b)] = static_cast<int>(i);
        }
    }
    return owner;
}

// A value for the field that no empty record holds.
template <typename Record, typename Field> void SetDistinct(Record &record, const Field &f)
{
    // Text becomes 张 followed by the offset, cut to width / 2 + 1 characters, so sex at 16 with
    // width 2 gets "张1". Numbers become -1000 minus the offset, -1118 for wage_grade at 118, and
    // flags are raised.
    switch (f.kind) {
    case FieldKind::Text:
        record.*(f.text) = QStringLiteral("张%1").arg(f.offset).left(f.width / 2 + 1);
        break;
    case FieldKind::Int16:
        record.*(f.number) = static_cast<std::int16_t>(-1000 - f.offset);
        break;
    case FieldKind::Flag:
        record.*(f.flag) = true;
        break;
    }
}

// Setting one field changes its own bytes and no other, and reads back.
template <typename Record, typename Field, size_t N>
void ExpectEachFieldInItsBytes(const std::array<Field, N> &fields, int length)
{
    // The bytes of a default record are the baseline that every field's bytes are compared
    // against.
    const QByteArray blank = Record().ToBytes();
    ASSERT_EQ(blank.size(), length);
    for (const Field &f : fields) {
        SCOPED_TRACE(std::string(f.key));
        // Each field is set alone on a fresh record, so any change outside its bytes is its own
        // doing.
        Record r;
        SetDistinct(r, f);
        const QByteArray bytes = r.ToBytes();
        ASSERT_EQ(bytes.size(), length);
        bool changed = false;
        // Every byte outside the field must match the baseline, and at least one byte must differ.
        for (int b = 0; b < length; ++b) {
            const bool inside = b >= f.offset && b < f.End();
            if (!inside) {
                EXPECT_EQ(bytes[b], blank[b]) << "byte " << b << " outside the field";
            }
            changed = changed || bytes[b] != blank[b];
        }
        EXPECT_TRUE(changed);
        // Text is checked against the same EncodeField and DecodeText round trip at the field's
        // width, so padding to that width does not count as a mismatch. Numbers and flags must
        // come back unchanged.
        const Record back = Record::FromBytes(bytes);
        switch (f.kind) {
        case FieldKind::Text:
            EXPECT_EQ(back.*(f.text), DecodeText(EncodeField(r.*(f.text), f.width)));
            break;
        case FieldKind::Int16:
            EXPECT_EQ(back.*(f.number), r.*(f.number));
            break;
        case FieldKind::Flag:
            EXPECT_EQ(back.*(f.flag), r.*(f.flag));
            break;
        }
    }
}

} // namespace

TEST(StaffCatalogue, HoldsEachFieldAtItsPlaceInTheRecord)
{
    ExpectCatalogue(kStaffFields, kStaffLayout);
}

TEST(StaffCatalogue, FieldsCoverTheWholeRecordWithoutOverlap)
{
    // Owners reports overlaps, and this loop reports gaps, so every byte of the staff record
    // belongs to exactly one field.
    const std::vector<int> owner = Owners(kStaffFields, kStaffRecordLength);
    for (int b = 0; b < kStaffRecordLength; ++b)
        EXPECT_NE(owner[static_cast<size_t>(b)], -1) << "byte " << b << " belongs to no field";
}

TEST(StaffCatalogue, TheCodecWritesEachFieldIntoItsOwnBytes)
{
    ExpectEachFieldInItsBytes<StaffRecord>(kStaffFields, kStaffRecordLength);
}

TEST(StaffCatalogue, TheCodecReadsTheBytesOfTheLayout)
{
    // Bytes put where the layout says, not through the catalogue.
    QByteArray bytes(kStaffRecordLength, ' ');
    bytes.replace(0, 4, EncodeText(QStringLiteral("李四")));
    bytes.replace(82, 4, "1002");
    bytes.replace(94, 4, EncodeText(QStringLiteral("会计")));
    bytes.replace(106, 6, EncodeText(QStringLiteral("办公室")));
    // Numbers are little-endian: 0x07 then 0x01 reads as 0x107, which is 263, and 3 then 0 reads
    // as 3.
    bytes[118] = 3;
    bytes[119] = 0;
    bytes[120] = 0x07;
    bytes[121] = 0x01;
    const StaffRecord r = StaffRecord::FromBytes(bytes);
    // The name keeps its trailing spaces up to the field's width, while Key() gives the staff
    // number without them.
    EXPECT_EQ(r.name, QStringLiteral("李四    "));
    EXPECT_EQ(r.Key(), QStringLiteral("1002"));
    EXPECT_EQ(StripSpaces(r.post), QStringLiteral("会计"));
    EXPECT_EQ(StripSpaces(r.department), QStringLiteral("办公室"));
    EXPECT_EQ(r.wageGrade, 3);
    EXPECT_EQ(r.recordNo, 0x107);
    // Bytes read in this way write back exactly as they were.
    EXPECT_EQ(r.ToBytes(), bytes);
}

TEST(StaffCatalogue, TheEditorsBoxesAreTheFieldsInFormOrder)
{
    // Box order follows the form, not the record: department is box 9 and post is box 10, though
    // post lies first on disk at offset 94.
    const QStringList keys = {
        QStringLiteral("name"),       QStringLiteral("ethnicity"),      QStringLiteral("sex"),
        QStringLiteral("id_number"),  QStringLiteral("education"),      QStringLiteral("speciality"),
        QStringLiteral("contact"),    QStringLiteral("seniority_date"), QStringLiteral("staff_number"),
        QStringLiteral("department"), QStringLiteral("post"),           QStringLiteral("wage_grade")};
    EXPECT_EQ(StaffBoxKeys(), keys);
    ASSERT_EQ(StaffBoxCaptions().size(), staff::BoxCount);
    for (int box = 0; box < staff::BoxCount; ++box) {
        const StaffField *f = StaffFieldOfBox(box);
        ASSERT_NE(f, nullptr) << box;
        EXPECT_EQ(f->Key(), keys[box]);
        EXPECT_EQ(StaffBoxCaptions()[box], f->Caption());
    }
    // Boxes outside 0 to BoxCount - 1 have no field.
    EXPECT_EQ(StaffFieldOfBox(staff::BoxCount), nullptr);
    EXPECT_EQ(StaffFieldOfBox(-1), nullptr);
}

TEST(StaffCatalogue, FormAndRecordMeetThroughTheBoxes)
{
    StaffRecord record;
    // Only fields with a box take part. record_no has box -1, so it is copied across by hand after
    // FillRecord for the byte comparison to hold.
    for (const StaffField &f : kStaffFields) {
        if (f.box >= 0)
            SetDistinct(record, f);
    }
    const staff::StaffForm form = staff::FormOf(record);
    for (const StaffField &f : kStaffFields) {
        if (f.box < 0)
            continue;
        SCOPED_TRACE(std::string(f.key));
        // Text boxes show the field as stored, and number boxes show its decimal form.
        if (f.kind == FieldKind::Text)
            EXPECT_EQ(form[f.box], record.*(f.text));
        else
            EXPECT_EQ(form[f.box], QString::number(record.*(f.number)));
    }
    StaffRecord filled;
    ASSERT_TRUE(staff::FillRecord(filled, form));
    filled.recordNo = record.recordNo;
    EXPECT_EQ(filled.ToBytes(), record.ToBytes());
}

TEST(SysParamCatalogue, HoldsEachFieldAtItsPlaceInTheRecord)
{
    ExpectCatalogue(kSysParamFields, kSysParamLayout);
}

TEST(SysParamCatalogue, OnlyTheReservedBytesLieOutsideTheFields)
{
    // Each byte must be covered by a field or listed as reserved: never both, never neither.
    const std::vector<int> owner = Owners(kSysParamFields, kSysParamLength);
    std::set<int> reserved;
    for (const auto &[from, to] : kSysParamReserved) {
        for (int b = from; b < to; ++b)
            reserved.insert(b);
    }
    for (int b = 0; b < kSysParamLength; ++b)
        EXPECT_EQ(owner[static_cast<size_t>(b)] == -1, reserved.count(b) == 1) << "byte " << b;
}

TEST(SysParamCatalogue, TheCodecWritesEachFieldIntoItsOwnBytes)
{
    ExpectEachFieldInItsBytes<SysParamRecord>(kSysParamFields, kSysParamLength);
}

TEST(SysParamCatalogue, ReservedBytesSurviveTheCodec)
{
    QByteArray bytes(kSysParamLength, '\0');
    // The pattern 0x40 + b % 50 gives every byte, the reserved ones included, a non-zero value
    // that must survive FromBytes and ToBytes unchanged.
    for (int b = 0; b < kSysParamLength; ++b)
        bytes[b] = static_cast<char>(0x40 + b % 50);
    bytes[200] = 0; // the camera byte reads as a flag: anything but 1 writes back as 0
    SysParamRecord r = SysParamRecord::FromBytes(bytes);
    EXPECT_EQ(r.ToBytes(), bytes);
    // Grace 0 with the camera flag set rewrites only bytes 198 to 200, and every other byte keeps
    // the pattern.
    r.graceMinutes = 0;
    r.cameraOffAtZeroGrace = true;
    QByteArray expected = bytes;
    expected[198] = 0;
    expected[199] = 0;
    expected[200] = 1;
    EXPECT_EQ(r.ToBytes(), expected);
    r.graceMinutes = -5; // the sign says it then: the byte goes back to 0
    // -5 is stored little-endian as FB FF.
    expected[198] = static_cast<char>(0xFB);
    expected[199] = static_cast<char>(0xFF);
    expected[200] = 0;
    EXPECT_EQ(r.ToBytes(), expected);
}

TEST(SysParamCatalogue, TheDefinitionsBoxesAreTheFieldsBoxes)
{
    // Each box that the definitions window edits maps to the field with the same key.
    const std::pair<int, const char *> boxes[] = {
        {sysdef::kUserName, "user_name"},        {sysdef::kDatabaseName, "database_name"},
        {sysdef::kStoragePath, "storage_path"},  {sysdef::kPassword, "work_password"},
        {sysdef::kMorningOn, "morning_on"},      {sysdef::kMorningOff, "morning_off"},
        {sysdef::kAfternoonOn, "afternoon_on"},  {sysdef::kAfternoonOff, "afternoon_off"},
        {sysdef::kRestDays, "rest_days"},        {sysdef::kCutoffDay, "cutoff_day"},
        {sysdef::kGrace, "grace_minutes"},       {sysdef::kReaderPort, "reader_port"},
        {sysdef::kShutdown, "shutdown_minutes"},
    };
    for (const auto &[box, key] : boxes) {
        const SysParamField *f = SysParamFieldOfBox(box);
        ASSERT_NE(f, nullptr) << key;
        EXPECT_EQ(f->key, key);
    }
    // The boxes the record does not keep.
    EXPECT_EQ(SysParamFieldOfBox(sysdef::kUserSerial), nullptr);
    // The coefficient boxes, from kFirstCoefficient to kLastCoefficient, keep no field in this
    // record.
    for (int box = sysdef::kFirstCoefficient; box <= sysdef::kLastCoefficient; ++box)
        EXPECT_EQ(SysParamFieldOfBox(box), nullptr) << box;
}

TEST(SysParamCatalogue, EachBoxHasTheCaptionTheWindowShows)
{
    const char16_t *labels[kSysDefBoxCount] = {u"用户名称：",
                                               u"用户序号:",
                                               u"数据库名:",
                                               u"存储路径：",
                                               u"工作密码：",
                                               u"上午上班时间：",
                                               u"上午下班时间：",
                                               u"下午上班时间：",
                                               u"下午下班时间：",
                                               u"每周非考勤日：",
                                               u"每月考勤截止：",
                                               u"迟到早退宽限：",
                                               u"读卡器通讯口  COM",
                                               u"迟到",
                                               u"早退",
                                               u"请假",
                                               u"缺勤",
                                               u"加班",
                                               u"出差",
                                               u"工龄",
                                               u"全天考勤结束"};
    // Labels match the window's text box by box, and a box past the last has an empty label.
    for (int box = 0; box < kSysDefBoxCount; ++box)
        EXPECT_EQ(sysdef::BoxLabel(box), QString::fromUtf16(labels[box])) << box;
    EXPECT_EQ(sysdef::BoxLabel(kSysDefBoxCount), QString());
    // A box that edits a field is captioned with the field's name.
    for (int box = 0; box < kSysDefBoxCount; ++box) {
        // The shutdown box is left out because its label, 全天考勤结束, does not begin with the field's
        // caption, 自动关机分钟. Every other box that edits a field has a label starting with that
        // field's caption.
        if (const SysParamField *f = SysParamFieldOfBox(box); f && box != sysdef::kShutdown) {
            EXPECT_TRUE(sysdef::BoxLabel(box).startsWith(f->Caption())) << box;
        }
    }
}
