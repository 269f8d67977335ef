#include "core/staff/StaffForm.h"

#include "core/records/Codepage.h"
#include "core/records/Text.h"

#include <QRegularExpression>
#include <QStringList>

namespace kq::staff {

namespace {
struct BoxField
{
    int box;
    QString StaffRecord::*member;
    int width; // bytes in the staff record
    int room;  // bytes kept in all (more for the texts kept whole elsewhere)
    const char16_t *caption;
};
constexpr BoxField kBoxFields[] = {
    {NameBox, &StaffRecord::name, kStaffNameWidth, kWholeNameWidth, u"姓名"},
    {EthnicityBox, &StaffRecord::ethnicity, 8, 8, u"民族"},
    {SexBox, &StaffRecord::sex, 2, 2, u"性别"},
    {IdNumberBox, &StaffRecord::idNumber, kStaffIdNumberWidth, kWholeIdNumberWidth, u"身份证号"},
    {EducationBox, &StaffRecord::education, 12, 12, u"文化程度"},
    {SpecialityBox, &StaffRecord::speciality, 12, 12, u"从事专业"},
    {ContactBox, &StaffRecord::contact, 12, 12, u"联系方式"},
    {SeniorityDateBox, &StaffRecord::seniorityDate, 12, 12, u"工龄起计"},
    {StaffNumberBox, &StaffRecord::staffNumber, 12, 12, u"职工工号"},
    {DepartmentBox, &StaffRecord::department, 12, 12, u"所在部门"},
    {PostBox, &StaffRecord::post, 12, 12, u"聘任岗位"},
};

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
    for (const BoxField &f : kBoxFields)
        form[f.box] = UpToNul(record.*(f.member));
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
    for (const BoxField &f : kBoxFields) {
        // Spaces at the end are fill, whatever their number: nothing is lost with them.
        const QString text = WithoutTrailingSpaces(form[f.box]);
        if (EncodeText(text).size() <= f.room)
            continue;
        const QString kept = WithoutTrailingSpaces(DecodeText(EncodeField(text, f.room)));
        lines.append(QStringLiteral("“%1”只能存 %2 个字节（%3 个汉字或 %2 个字母、数字），将存为“%4”。")
                         .arg(QString::fromUtf16(f.caption))
                         .arg(f.room)
                         .arg(f.room / 2)
                         .arg(kept));
    }
    if (lines.isEmpty())
        return {};
    return lines.join(u'\n') + QStringLiteral("   ");
}

bool IsDeletionMark(const QString &typedNumber)
{
    return StripSpaces(DecodeText(EncodeField(typedNumber, 12))) == kDeletedMark;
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
