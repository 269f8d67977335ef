#pragma once

#include <QDateTime>

namespace kq {

// The one source of the time for every rule of the program.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime Now() const = 0;
};

// Asks the computer; the only place in the program that does.
class SystemClock final : public Clock
{
public:
    QDateTime Now() const override;
};

} // namespace kq
