#pragma once

#include <QString>

namespace kq {

// The per-user settings store.
class Settings
{
public:
    virtual ~Settings() = default;
    // The stored text, or `fallback` when the key is absent.
    virtual QString Value(const QString &section, const QString &key, const QString &fallback) const = 0;
    virtual void SetValue(const QString &section, const QString &key, const QString &value) = 0;
};

} // namespace kq
