#include "platform/shutdown/SystemShutdown.h"

#include "core/log/Log.h"

namespace kq::platform {

// A system this program cannot yet turn off: the terminal closes all the
// same, and the log says why the computer stayed on.
void SystemShutdown::RequestPowerOff()
{
    qCWarning(kqTerminal) << "shutting the computer down is not supported on this system";
}

} // namespace kq::platform
