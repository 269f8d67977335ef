#pragma once

#include "core/records/Attendance.h"
#include "core/records/FieldCatalogue.h"
#include "core/records/Result.h"
#include "core/records/Staff.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <array>
#include <optional>

namespace kq::staff {

// The twelve boxes of the staff editor, in the order of the form: each is
// the catalogue's field that the box edits.
enum Box : int {
    NameBox = StaffFieldNamed("name").box,
    EthnicityBox = StaffFieldNamed("ethnicity").box,
    SexBox = StaffFieldNamed("sex").box,
    IdNumberBox = StaffFieldNamed("id_number").box,
    EducationBox = StaffFieldNamed("education").box,
    SpecialityBox = StaffFieldNamed("speciality").box,
    ContactBox = StaffFieldNamed("contact").box,
    SeniorityDateBox = StaffFieldNamed("seniority_date").box,
    StaffNumberBox = StaffFieldNamed("staff_number").box,
    DepartmentBox = StaffFieldNamed("department").box,
    PostBox = StaffFieldNamed("post").box,
    WageGradeBox = StaffFieldNamed("wage_grade").box,
    BoxCount = kStaffBoxFields
};

// What the editor shows or what the user typed: the boxes' texts.
struct StaffForm final
{
    std::array<QString, BoxCount> boxes;

    QString &operator[](int box) { return boxes[static_cast<size_t>(box)]; }
    const QString &operator[](int box) const { return boxes[static_cast<size_t>(box)]; }
};

// Why an add or a modification was refused, beside the message shown.
enum class StaffEditError {
    NameRequired,
    NumberRequired,
    NumberTooLong,
    NumberNotEncodable,
    NumberNotPrintable,
    NumberLookAlike,
    BadDate,
    UseAdd,
    DuplicateNumber,
    DeletionMark,
    WageGradeOutOfRange,
    RegisterFull,
    NotOpen,
    NotFound,
    FilesReplaced,
};

} // namespace kq::staff

template <> struct kq::ErrorAreaOf<kq::staff::StaffEditError>
{
    static constexpr ErrorArea value = ErrorArea::StaffEdit;
};

namespace kq::staff {

inline const QString kMsgNameRequired = QStringLiteral("必须填写职工姓名！   ");
inline const QString kMsgNumberRequired = QStringLiteral("必须填写职工工号！   ");
inline const QString kMsgAddBadDate = QStringLiteral("必须正确填写工龄格式（年-月-日）！   ");
inline const QString kMsgModifyBadDate = QStringLiteral("必须正确填写工龄日期格式（年-月-日）！   ");
inline const QString kMsgUseAdd = QStringLiteral("新增人员必须用新增功能！   ");
inline const QString kMsgNumberTooLong =
    QStringLiteral("职工工号太长：最多 12 个字节（12 个字母或数字，或 6 个汉字）！   ");
inline const QString kMsgNumberNotEncodable = QStringLiteral("职工工号含有无法保存的字符！   ");
inline const QString kMsgNumberNotPrintable =
    QStringLiteral("职工工号含有控制字符或看不见的字符，只能用看得见的文字！   ");
inline const QString kMsgRegisterFull = QStringLiteral("员工记录已满，无法再新增！   ");
inline const QString kMsgFilesReplaced = QStringLiteral(
    "职工名册文件已被其他程序更换，界面上的职工可能已不在原来的位置；修改没有保存，请重新查找该职工。");

// The boxes as the editor shows a record: text fields whole, space fill
// included (a text box stops at a NUL byte, so a never-written field is
// empty), the wage grade as decimal text.
StaffForm FormOf(const StaffRecord &record);
// The same with the name and identity number whole where the member's
// attendance record keeps them and still agrees with the staff record.
StaffForm FormOf(const StaffRecord &record, const AttendanceRecord &attendance);

// Keeps the boxes' name and identity number whole in the attendance record.
void KeepWholeTexts(AttendanceRecord &attendance, const StaffForm &form);

// The warning to give before saving boxes whose text does not fit where it
// is kept, or holds characters code page 936 does not have (stored as "?"):
// one line per box, naming it, what is lost and what is stored. Empty when
// every text is kept as typed.
QString CutTextsWarning(const StaffForm &form);

// Fills `record` from the boxes, keeping its RecordNo: texts as typed, cut
// or space-filled to their widths, the wage grade from the leading number.
// False, with `record` unchanged, when the wage grade does not fit 16 bits.
bool FillRecord(StaffRecord &record, const StaffForm &form);

// A typed date: year-month-day with "-", "/" or "." between the parts, or
// 2003年9月1日; blanks around and inside are ignored.
std::optional<QDate> ParseTypedDate(const QString &text);

// A typed staff number with the full-width letters, digits and signs
// (U+FF01 to U+FF5E) and the ideographic space as their ASCII forms, as
// NFKC gives them: "１００１" is the member 1001, not another one.
QString FoldFullWidth(const QString &typedNumber);

// The letters and digits of other scripts that look like ASCII ones, as
// code page 936 holds them (Greek and Cyrillic capitals and small letters,
// Roman numerals, the ideographic zero): `number` with each of them
// replaced by the ASCII character it passes for, and those found in
// `found` (when given), each once.
QString LookAlikeAscii(const QString &number, QString *found = nullptr);

// True when the typed staff number would be stored as the deletion mark.
bool IsDeletionMark(const QString &typedNumber);

} // namespace kq::staff
