#pragma once

#include "core/records/Result.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace kq {

// The files the program reads and writes by name are ordinary files, never
// a device, a FIFO or a symbolic link planted under their names: reading
// /dev/zero or a FIFO would never end, and writing through a link would
// change a file outside the directory. Every name is opened once and the
// opened file is looked at, so the name cannot be swapped in between.

// Opens `path` for reading when it names a regular file itself; a link, a
// device, a FIFO or a directory is refused without waiting on it. With
// `missing`, tells a name that is not there apart from the other refusals.
Status OpenRegularFile(QFile &file, const QString &path, bool *missing = nullptr);

// Creates `path` for writing, only when nothing stands under the name: an
// existing file, a link (even one that leads nowhere) or anything else is
// refused, so nothing is ever written through a name someone planted.
Status CreateNewFile(QFile &file, const QString &path);

// Opens `path` for reading and appending, making it when nothing has the
// name: a link, a device, a FIFO or a directory under the name is refused.
// Every write lands at the file's end, whatever was read before it.
Status OpenForAppend(QFile &file, const QString &path);

// Whether `path` is a symbolic link (or, on Windows, a shortcut or a
// junction), however it ends.
bool IsLink(const QString &path);

// A whole regular file of at most `maxBytes`, read through OpenRegularFile;
// a larger one is refused however its size was reported (a file growing
// while it is read included), so a reader never holds more than the cap.
Result<QByteArray> ReadRegularFile(const QString &path, qint64 maxBytes, bool *missing = nullptr);

// Copies `from` to the new name `to` through `to` + ".part", so that a copy
// under the final name is always whole: the leftover of a copy cut short is
// removed first (a link under that name is removed, never followed), the
// temporary file made afresh with CreateNewFile, pushed to the disk and
// renamed to `to`. Refuses when `to` is taken.
Status CopyThroughPart(const QString &from, const QString &to);

} // namespace kq
