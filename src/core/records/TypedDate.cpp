/*
 * Splits a typed date into year, month and day. The text, with its blanks removed, is matched
 * against the marked form first and the 年月日 form second. The year comes back as text, and month
 * and day are not range-checked.
 */
#include "core/records/TypedDate.h"

#include "core/records/Text.h"

#include <QRegularExpression>

namespace kq {

std::optional<TypedDateParts> SplitTypedDate(const QString &text)
{
    // Longer years than these digits are no year anyone means.
    static const QRegularExpression marked(
        QStringLiteral("^([0-9]{1,9})([-/.])([0-9]{1,2})\\2([0-9]{1,2})$"));
    static const QRegularExpression chinese(QStringLiteral("^([0-9]{1,9})年([0-9]{1,2})月([0-9]{1,2})日$"));
    const QString s = StripSpaces(text);
    QRegularExpressionMatch m = marked.match(s);
    // The mark is group 2 in the marked form, so month and day sit one group later there.
    int monthGroup = 3;
    if (!m.hasMatch()) {
        m = chinese.match(s);
        monthGroup = 2;
    }
    if (!m.hasMatch())
        return std::nullopt;
    return TypedDateParts{m.captured(1), m.captured(monthGroup).toInt(), m.captured(monthGroup + 1).toInt()};
}

} // namespace kq
