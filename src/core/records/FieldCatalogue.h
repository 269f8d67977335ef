#pragma once

#include "core/records/Staff.h"
#include "core/records/SysParam.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace kq {

// How a field's bytes hold its value.
enum class FieldKind {
    Text,  // code page 936, left-aligned, space-filled to the width
    Int16, // signed, little-endian
    Flag,  // one byte, 1 for true
};

// One field of a fixed-length record: the name the tool's columns and JSON
// use, the Chinese heading, where its bytes lie, how they hold the value,
// the box Text1(box) of the record's window that edits it (-1: none) and the
// member of the record that holds it in memory. The codec, the windows and
// kqctl all take the field from here, so that they cannot drift apart.
template <typename Record> struct RecordField final
{
    std::string_view key;
    std::u16string_view caption;
    int offset = 0;
    int width = 0;
    FieldKind kind = FieldKind::Text;
    int box = -1;
    QString Record::*text = nullptr;
    std::int16_t Record::*number = nullptr;
    bool Record::*flag = nullptr;

    constexpr int End() const { return offset + width; }
    QString Key() const { return QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size())); }
    QString Caption() const
    {
        return QString::fromUtf16(caption.data(), static_cast<qsizetype>(caption.size()));
    }

    // The field's value from the record's bytes into `record`, and back;
    // `bytes` holds the whole record.
    void Decode(const QByteArray &bytes, Record &record) const;
    void Encode(const Record &record, QByteArray &bytes) const;
};

using StaffField = RecordField<StaffRecord>;
using SysParamField = RecordField<SysParamRecord>;

namespace catalogue {
template <typename Record>
constexpr RecordField<Record> Text(std::string_view key, std::u16string_view caption, int offset, int width,
                                   int box, QString Record::*member)
{
    return {key, caption, offset, width, FieldKind::Text, box, member, nullptr, nullptr};
}
template <typename Record>
constexpr RecordField<Record> Int16(std::string_view key, std::u16string_view caption, int offset, int box,
                                    std::int16_t Record::*member)
{
    return {key, caption, offset, 2, FieldKind::Int16, box, nullptr, member, nullptr};
}
template <typename Record>
constexpr RecordField<Record> Flag(std::string_view key, std::u16string_view caption, int offset, int box,
                                   bool Record::*member)
{
    return {key, caption, offset, 1, FieldKind::Flag, box, nullptr, nullptr, member};
}
} // namespace catalogue

// RD_XX.DAT's fields in the order of the staff editor's boxes (Text1(0) to
// Text1(11), the order of kqctl's export), then the pair's record number,
// which no box shows.
inline constexpr std::array<StaffField, 13> kStaffFields = {
    catalogue::Text("name", u"姓名", 0, 8, 0, &StaffRecord::name),
    catalogue::Text("ethnicity", u"民族", 8, 8, 1, &StaffRecord::ethnicity),
    catalogue::Text("sex", u"性别", 16, 2, 2, &StaffRecord::sex),
    catalogue::Text("id_number", u"身份证号", 18, 16, 3, &StaffRecord::idNumber),
    catalogue::Text("education", u"文化程度", 34, 12, 4, &StaffRecord::education),
    catalogue::Text("speciality", u"从事专业", 46, 12, 5, &StaffRecord::speciality),
    catalogue::Text("contact", u"联系方式", 58, 12, 6, &StaffRecord::contact),
    catalogue::Text("seniority_date", u"工龄起计", 70, 12, 7, &StaffRecord::seniorityDate),
    catalogue::Text("staff_number", u"职工工号", 82, 12, 8, &StaffRecord::staffNumber),
    catalogue::Text("department", u"所在部门", 106, 12, 9, &StaffRecord::department),
    catalogue::Text("post", u"聘任岗位", 94, 12, 10, &StaffRecord::post),
    catalogue::Int16("wage_grade", u"工资级别", 118, 11, &StaffRecord::wageGrade),
    catalogue::Int16("record_no", u"记录号", 120, -1, &StaffRecord::recordNo),
};

// The boxes of the staff editor: the fields before the record number.
inline constexpr int kStaffBoxFields = 12;

// Record 1 of SYS_KQ.DAT, in the order of its bytes; the bytes between the
// fields are reserved and kept as read. Box: Text1(box) of the system
// definition window.
inline constexpr std::array<SysParamField, 14> kSysParamFields = {
    catalogue::Text("user_name", u"用户名称", 0, 20, 0, &SysParamRecord::userName),
    catalogue::Text("work_password", u"工作密码", 28, 10, 4, &SysParamRecord::workPassword),
    catalogue::Text("storage_path", u"存储路径", 68, 68, 3, &SysParamRecord::storagePath),
    catalogue::Text("database_name", u"数据库名", 136, 20, 2, &SysParamRecord::databaseName),
    catalogue::Int16("cutoff_day", u"每月考勤截止", 156, 10, &SysParamRecord::cutoffDay),
    catalogue::Text("morning_on", u"上午上班时间", 158, 10, 5, &SysParamRecord::morningOn),
    catalogue::Text("morning_off", u"上午下班时间", 168, 10, 6, &SysParamRecord::morningOff),
    catalogue::Text("afternoon_on", u"下午上班时间", 178, 10, 7, &SysParamRecord::afternoonOn),
    catalogue::Text("afternoon_off", u"下午下班时间", 188, 10, 8, &SysParamRecord::afternoonOff),
    catalogue::Int16("grace_minutes", u"迟到早退宽限", 198, 11, &SysParamRecord::graceMinutes),
    // The sign of the grace cannot say "camera off" when the grace is 0, so
    // the first reserved byte after it does; the window's option buttons set it.
    catalogue::Flag("camera_off_at_zero_grace", u"启用摄像考勤", 200, -1,
                    &SysParamRecord::cameraOffAtZeroGrace),
    catalogue::Int16("rest_days", u"每周非考勤日", 204, 9, &SysParamRecord::restDays),
    catalogue::Int16("reader_port", u"读卡器通讯口", 206, 12, &SysParamRecord::readerPort),
    catalogue::Int16("shutdown_minutes", u"自动关机分钟", 208, 20, &SysParamRecord::shutdownMinutes),
};

namespace catalogue {
template <typename Field, size_t N>
consteval const Field &Named(const std::array<Field, N> &fields, std::string_view key)
{
    for (const Field &f : fields) {
        if (f.key == key)
            return f;
    }
    throw "no field of that name"; // a compile-time error: keys are written in the code
}
} // namespace catalogue

// The field of `key`; a key that names none does not compile.
consteval const StaffField &StaffFieldNamed(std::string_view key)
{
    return catalogue::Named(kStaffFields, key);
}
consteval const SysParamField &SysParamFieldNamed(std::string_view key)
{
    return catalogue::Named(kSysParamFields, key);
}

// The field that Text1(box) of the window edits, or null.
const StaffField *StaffFieldOfBox(int box);
const SysParamField *SysParamFieldOfBox(int box);

// The export's columns, in the order of the staff editor's boxes: keys and
// captions, as kqctl's staff export writes its heading and its import
// recognises one.
QStringList StaffBoxKeys();
QStringList StaffBoxCaptions();

// A record field by field, as the change journal keeps it: texts without
// their padding. Fields named in `hidden` are only said to be set or empty
// (a password is never written out).
template <typename Record, size_t N>
QJsonObject RecordJson(const std::array<RecordField<Record>, N> &fields, const Record &record,
                       std::initializer_list<std::string_view> hidden = {})
{
    QJsonObject o;
    for (const RecordField<Record> &f : fields) {
        const bool secret = std::find(hidden.begin(), hidden.end(), f.key) != hidden.end();
        if (f.text && secret)
            o.insert(f.Key(),
                     (record.*f.text).trimmed().isEmpty() ? QStringLiteral("") : QStringLiteral("***"));
        else if (f.text)
            o.insert(f.Key(), (record.*f.text).trimmed());
        else if (f.number)
            o.insert(f.Key(), record.*f.number);
        else if (f.flag)
            o.insert(f.Key(), record.*f.flag);
    }
    return o;
}

} // namespace kq
