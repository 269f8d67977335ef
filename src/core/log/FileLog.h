#pragma once

#include <QString>
#include <QtGlobal>

namespace kq {

// Appends every Qt message, one line each with its time, level and
// category, to a log file. When the file would grow past the limit it
// becomes the one older copy (the name with ".1" added; an older one is
// dropped) and a new file begins. Messages still reach the handler that was
// installed before, so a console keeps seeing them.
class FileLog final
{
public:
    static constexpr qint64 kDefaultLimit = 1024 * 1024;

    // Installs the log for the whole program; a second call moves it.
    static void Install(const QString &path, qint64 limit = kDefaultLimit);
    // Puts back the handler that was there before.
    static void Uninstall();

    static QString OlderCopyOf(const QString &path) { return path + QStringLiteral(".1"); }
};

} // namespace kq
