#pragma once

namespace kq {

// Asks the system for a normal (not forced) power-off.
class Shutdown
{
public:
    virtual ~Shutdown() = default;
    virtual void RequestPowerOff() = 0;
};

} // namespace kq
