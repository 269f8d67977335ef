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

// The frame that shows a w x h picture: it keeps its height, takes the
// picture's proportions, stands at a fifth of the background's height and is
// centred on the vertical line at 2/7 of the background's width.
QRect FitPhotoFrame(int pictureWidth, int pictureHeight, int frameHeight, int backgroundWidth,
                    int backgroundHeight);

} // namespace kq::staff
