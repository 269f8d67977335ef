#pragma once

#include <QString>

namespace kq {

// A file name made from typed text (a staff number, a punch kind): the
// characters \\ / : * ? " < > | and control characters become "_", and "."
// or ".." becomes "_", so the name stays inside its folder on any system.
QString SafeFileName(const QString &name);

} // namespace kq
