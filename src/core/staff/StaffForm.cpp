#include "core/staff/StaffForm.h"

#include "core/records/Codepage.h"
#include "core/records/Text.h"

#include <QRegularExpression>

namespace kq::staff {

namespace {
struct BoxField
{
    int box;
    QString StaffRecord::*member;
};
constexpr BoxField kBoxFields[] = {
    {NameBox, &StaffRecord::name},
    {EthnicityBox, &StaffRecord::ethnicity},
    {SexBox, &StaffRecord::sex},
    {IdNumberBox, &StaffRecord::idNumber},
    {EducationBox, &StaffRecord::education},
    {SpecialityBox, &StaffRecord::speciality},
    {ContactBox, &StaffRecord::contact},
    {SeniorityDateBox, &StaffRecord::seniorityDate},
    {StaffNumberBox, &StaffRecord::staffNumber},
    {DepartmentBox, &StaffRecord::department},
    {PostBox, &StaffRecord::post},
};

QString UpToNul(const QString &text)
{
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}
} // namespace

StaffForm FormOf(const StaffRecord &record)
{
    StaffForm form;
    for (const BoxField &f : kBoxFields)
        form[f.box] = UpToNul(record.*(f.member));
    form[WageGradeBox] = QString::number(record.wageGrade);
    return form;
}

bool FillRecord(StaffRecord &record, const StaffForm &form)
{
    const std::optional<std::int16_t> grade = TypedInt16(form[WageGradeBox]);
    if (!grade)
        return false;
    for (const BoxField &f : kBoxFields)
        record.*(f.member) = form[f.box];
    record.wageGrade = *grade;
    return true;
}

std::optional<QDate> ParseTypedDate(const QString &text)
{
    static const QRegularExpression dashed(QStringLiteral("^([0-9]{4})([-/.])([0-9]{1,2})\\2([0-9]{1,2})$"));
    static const QRegularExpression chinese(QStringLiteral("^([0-9]{4})年([0-9]{1,2})月([0-9]{1,2})日$"));
    const QString s = StripSpaces(text);
    int year = 0, month = 0, day = 0;
    if (const QRegularExpressionMatch m = dashed.match(s); m.hasMatch()) {
        year = m.captured(1).toInt();
        month = m.captured(3).toInt();
        day = m.captured(4).toInt();
    } else if (const QRegularExpressionMatch c = chinese.match(s); c.hasMatch()) {
        year = c.captured(1).toInt();
        month = c.captured(2).toInt();
        day = c.captured(3).toInt();
    } else {
        return std::nullopt;
    }
    const QDate date(year, month, day);
    if (!date.isValid() || year < 1)
        return std::nullopt;
    return date;
}

QString AttendanceKeyOf(const QString &staffNumber)
{
    QString key = DecodeText(EncodeField(StripSpaces(staffNumber), 10));
    while (key.endsWith(u' '))
        key.chop(1);
    return key;
}

} // namespace kq::staff
