#include "core/staff/StaffForm.h"

#include "core/records/Codepage.h"
#include "core/records/FieldCatalogue.h"
#include "core/records/Text.h"
#include "core/records/TypedDate.h"

#include <QStringList>

namespace kq::staff {

namespace {
bool IsTextBox(const StaffField &f)
{
    return f.box >= 0 && f.kind == FieldKind::Text;
}

// Bytes a box's text keeps in all: the name and identity number are kept
// whole in the attendance record beside their cut form.
int RoomOf(const StaffField &f)
{
    if (f.box == NameBox)
        return kWholeNameWidth;
    if (f.box == IdNumberBox)
        return kWholeIdNumberWidth;
    return f.width;
}

QString WithoutTrailingSpaces(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == u' ')
        --end;
    return text.left(end);
}

QString UpToNul(const QString &text)
{
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}
} // namespace

StaffForm FormOf(const StaffRecord &record)
{
    StaffForm form;
    for (const StaffField &f : kStaffFields) {
        if (IsTextBox(f))
            form[f.box] = UpToNul(record.*(f.text));
    }
    form[WageGradeBox] = QString::number(record.wageGrade);
    return form;
}

StaffForm FormOf(const StaffRecord &record, const AttendanceRecord &attendance)
{
    StaffForm form = FormOf(record);
    form[NameBox] = ShownName(record, attendance);
    form[IdNumberBox] = ShownIdNumber(record, attendance);
    return form;
}

void KeepWholeTexts(AttendanceRecord &attendance, const StaffForm &form)
{
    attendance.SetWholeTexts(form[NameBox], form[IdNumberBox]);
}

QString CutTextsWarning(const StaffForm &form)
{
    QStringList lines;
    for (const StaffField &f : kStaffFields) {
        if (!IsTextBox(f))
            continue;
        // Spaces at the end are fill, whatever their number: nothing is lost with them.
        const QString text = WithoutTrailingSpaces(form[f.box]);
        const int room = RoomOf(f);
        if (EncodeText(text).size() <= room)
            continue;
        const QString kept = WithoutTrailingSpaces(DecodeText(EncodeField(text, room)));
        lines.append(QStringLiteral("“%1”只能存 %2 个字节（%3 个汉字或 %2 个字母、数字），将存为“%4”。")
                         .arg(f.Caption())
                         .arg(room)
                         .arg(room / 2)
                         .arg(kept));
    }
    if (lines.isEmpty())
        return {};
    return lines.join(u'\n') + QStringLiteral("   ");
}

bool IsDeletionMark(const QString &typedNumber)
{
    return StripSpaces(DecodeText(EncodeField(typedNumber, StaffFieldNamed("staff_number").width))) ==
           kDeletedMark;
}

bool FillRecord(StaffRecord &record, const StaffForm &form)
{
    const std::optional<std::int16_t> grade = TypedInt16(form[WageGradeBox]);
    if (!grade)
        return false;
    for (const StaffField &f : kStaffFields) {
        if (IsTextBox(f))
            record.*(f.text) = form[f.box];
    }
    record.wageGrade = *grade;
    return true;
}

std::optional<QDate> ParseTypedDate(const QString &text)
{
    const std::optional<TypedDateParts> parts = SplitTypedDate(text);
    if (!parts || parts->year.size() != 4)
        return std::nullopt;
    const int year = parts->year.toInt();
    const QDate date(year, parts->month, parts->day);
    if (!date.isValid() || year < 1)
        return std::nullopt;
    return date;
}

} // namespace kq::staff
