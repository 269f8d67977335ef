/*
 * Keeps string settings under "section/key" in the per-user native store, opening a fresh
 * QSettings object for each call.
 */
#include "platform/settings/QtSettings.h"

#include <QSettings>

namespace kq::platform {

static QSettings Store()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("kq"),
                     QStringLiteral("kq"));
}

QString QtSettings::Value(const QString &section, const QString &key, const QString &fallback) const
{
    const QVariant v = Store().value(section + u'/' + key);
    // An absent key gives the fallback, while a stored empty string comes back as empty.
    return v.isValid() ? v.toString() : fallback;
}

void QtSettings::SetValue(const QString &section, const QString &key, const QString &value)
{
    QSettings store = Store();
    store.setValue(section + u'/' + key, value);
    // Syncs at once, so the value is on disk before the call returns.
    store.sync();
}

} // namespace kq::platform
