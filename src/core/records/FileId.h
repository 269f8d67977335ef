#pragma once

#include <QString>
#include <QtGlobal>

class QFileDevice;

namespace kq {

// Which file a name or an open handle stands for, as the system knows it:
// two equal ids are the same file, however it was reached. A holder of an
// open file tells by it whether the name still leads to its file, or to one
// another program has put there since.
struct FileId final
{
    quint64 device = 0;
    quint64 file = 0;
    bool valid = false;

    friend bool operator==(const FileId &a, const FileId &b)
    {
        return a.valid && b.valid && a.device == b.device && a.file == b.file;
    }
};

FileId IdOfOpenFile(const QFileDevice &file);
// Of the name itself: a symbolic link is not followed.
FileId IdOfPath(const QString &path);

} // namespace kq
