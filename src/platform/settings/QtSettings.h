#pragma once

#include "core/ports/Settings.h"

namespace kq::platform {

// The per-user store of the system: ~/.config/kq/kq.conf on Linux.
class QtSettings final : public Settings
{
public:
    QString Value(const QString &section, const QString &key, const QString &fallback) const override;
    void SetValue(const QString &section, const QString &key, const QString &value) override;
};

} // namespace kq::platform
