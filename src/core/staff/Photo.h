#pragma once

#include "core/records/Result.h"

#include <QRect>
#include <QString>

namespace kq::staff {

// The photo file of a staff number: the stripped number with the characters
// a file name may not hold replaced by "_", "." and ".." as "_", and a name
// that looks like one of the data directory's own files taken with a
// leading "_". Empty for an empty staff number.
QString PhotoFileName(const QString &staffNumber);

// The folder of the data directory the photos are kept in. Its name is
// longer than any staff number can be, so no member's photo of an older
// version stands in its way.
QString PhotoDirIn(const QString &dataDir);
// Where a member's photo is saved: in the photo folder, where no staff
// number can name a file of the data directory itself.
QString PhotoPathIn(const QString &dataDir, const QString &staffNumber);
// The same, with the photo folder made when it is missing.
Result<QString> PhotoPathForSaving(const QString &dataDir, const QString &staffNumber);
// The photo to show: the one in the photo folder, else one an older version
// (or the old program) kept beside the data files under the bare number,
// unless that name is one of the data directory's own files. Empty when the
// member has none.
QString StoredPhotoPathIn(const QString &dataDir, const QString &staffNumber);

// True for a name the data directory's own files have or may have (the
// register, the calendar, locks, yearly copies, temporary and kept copies,
// the program's own files when the two directories are one).
bool IsDataDirectoryFileName(const QString &name);

// A picture whose natural width or height is 100 twips or less is ignored.
bool PhotoTooSmall(int widthPixels, int heightPixels);

// Where a w x h picture shows inside the photo frame's `area`: as large as
// fits with its proportions kept, centred. The frame itself keeps its size
// and place, with or without a picture.
QRect FitPicture(int pictureWidth, int pictureHeight, const QRect &area);

} // namespace kq::staff
