#pragma once

#include "core/ports/Shutdown.h"

namespace kq::platform {

// Asks the operating system for a normal power-off; a refusal or a system
// without a login manager leaves the computer running.
class SystemShutdown final : public Shutdown
{
public:
    void RequestPowerOff() override;
};

} // namespace kq::platform
