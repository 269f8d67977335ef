/*
 * Maps Windows-style port names to Linux serial devices, counting from zero; any other name passes
 * through unchanged.
 */
#include "platform/serial/QtSerialLink.h"

#include <QRegularExpression>

namespace kq::platform {

QString SerialDevicePath(const QString &name)
{
    static const QRegularExpression com(QStringLiteral("^COM([1-9][0-9]*)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = com.match(name);
    if (!m.hasMatch())
        return name;
    // For example, "com3" matches regardless of case and becomes /dev/ttyS2; "COM0" does not
    // match.
    return QStringLiteral("/dev/ttyS%1").arg(m.captured(1).toInt() - 1);
}

} // namespace kq::platform
