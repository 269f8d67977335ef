/*
 * On Windows, a port name such as COM1 is used as it is.
 */
#include "platform/serial/QtSerialLink.h"

namespace kq::platform {

QString SerialDevicePath(const QString &name)
{
    return name;
}

} // namespace kq::platform
