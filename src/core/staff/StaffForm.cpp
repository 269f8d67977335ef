/*
 * Converts between a staff record and the editor's box texts, and checks what the user types.
 * FormOf reads each text field through the catalogue's member pointer and stops at a NUL.
 * FillRecord writes the boxes back. KeepWholeTexts stores the full name and identity number in the
 * attendance record. CutTextsWarning encodes each box and compares it with the bytes kept for it,
 * to report cut text or characters code page 936 lacks. FoldFullWidth, LookAlikeAscii and
 * IsDeletionMark normalise or test staff numbers, and ParseTypedDate checks seniority dates.
 */
#include "core/staff/StaffForm.h"

#include "core/records/Codepage.h"
#include "core/records/FieldCatalogue.h"
#include "core/records/Text.h"
#include "core/records/TypedDate.h"

#include <QStringList>

namespace kq::staff {

namespace {
// The loops below skip any catalogue field that has no box or is not of text kind; the wage grade
// box is filled separately.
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

// The characters of `text` that code page 936 does not have (each once, in
// their order): they would be stored as "?".
QString NotEncodable(const QString &text)
{
    QString lost;
    // When the whole text survives the round trip, nothing is lost and the character scan is
    // skipped.
    if (DecodeText(EncodeText(text)) == text)
        return lost;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is tested and reported as one character: for "a😀" the pair at index 1
        // gives length 2, and i then moves past both halves.
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString c = text.mid(i, length);
        i += length - 1;
        if (DecodeText(EncodeText(c)) != c && !lost.contains(c))
            lost += c;
    }
    return lost;
}

// NUL fill counts as no text, so a field never written shows an empty box.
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
    // These replace the cut name and number that FormOf(record) put in the form.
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
        const QString lost = NotEncodable(text);
        // The room is counted in encoded bytes, not characters. A Chinese character takes two
        // bytes, so a room of 12 holds 6 of them, which is where room / 2 in the message comes
        // from.
        const bool cut = EncodeText(text).size() > room;
        if (lost.isEmpty() && !cut)
            continue;
        QStringList why;
        if (!lost.isEmpty())
            why.append(QStringLiteral("中的“%1”无法以代码页 936 保存").arg(lost));
        if (cut)
            why.append(
                QStringLiteral("只能存 %1 个字节（%2 个汉字或 %1 个字母、数字）").arg(room).arg(room / 2));
        // The stored text is shown by encoding to the room and decoding back, with the space fill
        // dropped.
        const QString kept = WithoutTrailingSpaces(DecodeText(EncodeField(text, room)));
        lines.append(QStringLiteral("“%1”%2，将存为“%3”。").arg(f.Caption(), why.join(u'，'), kept));
    }
    if (lines.isEmpty())
        return {};
    return lines.join(u'\n') + QStringLiteral("   ");
}

QString FoldFullWidth(const QString &typedNumber)
{
    QString folded = typedNumber;
    for (QChar &c : folded) {
        const char16_t u = c.unicode();
        // The full-width block maps linearly onto ASCII: U+FF11 becomes 0xFF11 - 0xFF01 + 0x21 =
        // 0x31, the digit "1".
        if (u >= 0xFF01 && u <= 0xFF5E)
            c = QChar(char16_t(u - 0xFF01 + 0x21));
        else if (u == 0x3000)
            c = u' ';
    }
    return folded;
}

QString LookAlikeAscii(const QString &number, QString *found)
{
    // Each character above the ASCII one it passes for: Greek capitals and
    // small letters, Cyrillic capitals and small letters, Roman numerals
    // and the ideographic zero.
    static constexpr QStringView kFrom = u"ΑΒΕΖΗΙΚΜΝΟΡΤΥΧ"
                                         u"αικνορυχ"
                                         u"АВЕЗКМНОРСТХ"
                                         u"аеорсух"
                                         u"ⅠⅤⅩⅰⅴⅹ〇";
    static constexpr QLatin1StringView kTo("ABEZHIKMNOPTYX"
                                           "aikvopux"
                                           "ABE3KMHOPCTX"
                                           "aeopcyx"
                                           "IVXivx0");
    // Characters are mapped by position, so both tables must stay the same length and in step.
    static_assert(kFrom.size() == kTo.size());
    QString ascii = number;
    for (QChar &c : ascii) {
        const qsizetype at = kFrom.indexOf(c);
        if (at < 0)
            continue;
        // Appends to `found` without clearing it first, and adds each look-alike once, in the
        // order first met.
        if (found && !found->contains(c))
            found->append(c);
        c = kTo.at(at);
    }
    return ascii;
}

bool IsDeletionMark(const QString &typedNumber)
{
    // The number is first cut to the stored field's width, so longer typed text that would be
    // stored as the mark is caught too.
    return StripSpaces(DecodeText(EncodeField(typedNumber, StaffFieldNamed("staff_number").width))) ==
           kDeletedMark;
}

bool FillRecord(StaffRecord &record, const StaffForm &form)
{
    // The grade is checked before any text is copied, so a refusal leaves `record` untouched.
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
    // Only a four-digit year is accepted, so "03-9-1" is refused instead of having a century
    // guessed for it.
    if (!parts || parts->year.size() != 4)
        return std::nullopt;
    const int year = parts->year.toInt();
    // QDate rejects impossible days such as 2023-02-30; the year check also turns away year 0000.
    const QDate date(year, parts->month, parts->day);
    if (!date.isValid() || year < 1)
        return std::nullopt;
    return date;
}

} // namespace kq::staff
