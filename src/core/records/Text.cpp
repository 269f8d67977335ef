/*
 * Text helpers shared by the record code: removing or collapsing spaces in fixed-width fields,
 * testing whether a file exists, and parsing numbers and times typed into boxes. LeadingNumber
 * reads a typed number the way the boxes did. RoundHalfEven and TypedInt16 turn that number into a
 * 16-bit field value, and ParseTimeOfDay turns a clock text into seconds. None of the functions
 * keeps any state.
 */
#include "core/records/Text.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <limits>

namespace kq {

QString StripSpaces(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Keeps only code units above 32, so " a b\0" becomes "ab"; everything from U+0021 up, the
        // full-width space included, is kept.
        if (c.unicode() > 32)
            out.append(c);
    }
    return out;
}

QString NormalizeSpaces(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Each control character counts as a space before the run test, so "a\t\tb" becomes "a b".
        const QChar ch = c.unicode() < 32 ? QChar(u' ') : c;
        // A space that follows a space is dropped, so runs collapse; at most one space is left at
        // each end, and the loops below remove it.
        if (ch == u' ' && !out.isEmpty() && out.back() == u' ')
            continue;
        out.append(ch);
    }
    while (out.endsWith(u' '))
        out.chop(1);
    while (out.startsWith(u' '))
        out.remove(0, 1);
    return out;
}

static bool IsOrdinaryFile(const QFileInfo &info)
{
    return info.isFile() && !info.isHidden();
}

bool FileExists(const QString &path)
{
    if (path.isEmpty())
        return false;
    // A trailing separator asks about the directory's contents rather than the path itself; an
    // empty directory counts as absent.
    const bool dirForm = path.endsWith(u'/') || path.endsWith(u'\\');
    if (dirForm) {
        const QDir dir(path);
        if (!dir.exists())
            return false;
        const auto entries = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
        for (const QFileInfo &info : entries) {
            if (IsOrdinaryFile(info))
                return true;
        }
        return false;
    }
    return IsOrdinaryFile(QFileInfo(path));
}

double LeadingNumber(const QString &text)
{
    // Blanks anywhere are ignored, as the original's reading of boxes did.
    QString s;
    for (const QChar c : text) {
        // Spaces, tabs, line breaks and U+3000 are dropped everywhere, so "1 2" reads as 12.
        if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r' && c != QChar(0x3000))
            s.append(c);
    }
    qsizetype i = 0;
    // &H and &O read the rest as hexadecimal or octal digits until the first digit outside the
    // base: "&HFF" gives 255, "&H" alone gives 0. This form takes no sign.
    if (s.size() >= 2 && s[0] == u'&' && (s[1] == u'H' || s[1] == u'h' || s[1] == u'O' || s[1] == u'o')) {
        const int base = (s[1] == u'H' || s[1] == u'h') ? 16 : 8;
        qint64 v = 0;
        for (i = 2; i < s.size(); ++i) {
            const int d = QChar(s[i]).isDigit() ? s[i].unicode() - u'0'
                          : (base == 16 && s[i].toLower() >= u'a' && s[i].toLower() <= u'f')
                              ? s[i].toLower().unicode() - u'a' + 10
                              : -1;
            if (d < 0 || d >= base)
                break;
            v = v * base + d;
            // Accumulation stops once the value passes twice the 32-bit signed maximum, which
            // keeps the 64-bit sum small on long digit strings; the value reached so far is
            // returned.
            if (v > std::numeric_limits<std::int32_t>::max() * 2LL)
                break;
        }
        return static_cast<double>(v);
    }
    // Decimal form: an optional sign, digits and an optional fraction. "-12.5x" gives -12.5, while
    // "x" or "-." give 0 because no digit was seen.
    QString number;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        number.append(s[i++]);
    bool digits = false;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
        number.append(s[i++]);
        digits = true;
    }
    if (i < s.size() && s[i] == u'.') {
        number.append(s[i++]);
        while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
            number.append(s[i++]);
            digits = true;
        }
    }
    if (!digits)
        return 0.0;
    // An exponent mark E or D counts only when digits follow it, so "3e" stays 3 and "1D2" gives
    // 100.
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E' || s[i] == u'd' || s[i] == u'D')) {
        qsizetype j = i + 1;
        QString exponent = QStringLiteral("e");
        if (j < s.size() && (s[j] == u'+' || s[j] == u'-'))
            exponent.append(s[j++]);
        bool expDigits = false;
        while (j < s.size() && s[j] >= u'0' && s[j] <= u'9') {
            exponent.append(s[j++]);
            expDigits = true;
        }
        if (expDigits)
            number.append(exponent);
    }
    bool ok = false;
    const double v = number.toDouble(&ok);
    // An exponent too large to represent, as in "1e999", gives the largest finite double with the
    // number's sign.
    if (!ok || !std::isfinite(v))
        return number.startsWith(u'-') ? -std::numeric_limits<double>::max()
                                       : std::numeric_limits<double>::max();
    return v;
}

double RoundHalfEven(double value)
{
    return std::nearbyint(value); // the default rounding mode is to nearest, ties to even
}

std::optional<std::int16_t> TypedInt16(const QString &text)
{
    const double r = RoundHalfEven(LeadingNumber(text));
    // 32767.5 rounds to the even 32768 and is refused, while -32768.5 rounds to -32768 and is
    // kept.
    if (!(r >= -32768.0 && r <= 32767.0))
        return std::nullopt;
    return static_cast<std::int16_t>(r);
}

std::optional<int> ParseTimeOfDay(const QString &text)
{
    // Whitespace at either end is ignored. "8:05" gives 29100 and "08:05:30" gives 29130.
    const QString s = text.trimmed();
    const auto parts = s.split(u':');
    if (parts.size() != 2 && parts.size() != 3)
        return std::nullopt;
    int values[3] = {0, 0, 0};
    for (qsizetype k = 0; k < parts.size(); ++k) {
        const QString &p = parts[k];
        // Each part must have one or two digits, so "8:5" is accepted as 8:05, but "008:00" and
        // "8:" are refused.
        if (p.isEmpty() || p.size() > 2)
            return std::nullopt;
        for (const QChar c : p) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
        }
        values[k] = p.toInt();
    }
    // The seconds slot stays 0 in the two-part form; hours must be 0-23, and minutes and seconds
    // 0-59.
    if (values[0] > 23 || values[1] > 59 || values[2] > 59)
        return std::nullopt;
    return values[0] * 3600 + values[1] * 60 + values[2];
}

} // namespace kq
