#pragma once

#include <QRect>
#include <QString>

namespace kq::staff {

// The photo file of a staff number: the stripped number with the characters
// a file name may not hold replaced by "_", "." and ".." as "_", and a name
// of one of the data directory's own files taken with a leading "_", so no
// staff number writes outside the directory or over its data. Empty for an
// empty staff number.
QString PhotoFileName(const QString &staffNumber);
QString PhotoPathIn(const QString &dataDir, const QString &staffNumber);

// A picture whose natural width or height is 100 twips or less is ignored.
bool PhotoTooSmall(int widthPixels, int heightPixels);

// Where a w x h picture shows inside the photo frame's `area`: as large as
// fits with its proportions kept, centred. The frame itself keeps its size
// and place, with or without a picture.
QRect FitPicture(int pictureWidth, int pictureHeight, const QRect &area);

} // namespace kq::staff
