#pragma once

#include "core/records/Result.h"

#include <QImage>
#include <QLabel>
#include <QString>

namespace kq::ui {

// The staff editor's photo frame: it keeps its size and place and shows its
// picture inside with the picture's proportions; "照片" shows while it is
// empty.
class StaffPhotoFrame final : public QLabel
{
    Q_OBJECT
public:
    explicit StaffPhotoFrame(QWidget *parent);

    void ShowPicture(const QImage &picture);
    // Empties the frame.
    void Clear();
    bool IsEmpty() const { return m_picture.isNull(); }
    // Where the picture stands inside the frame (empty without one).
    QRect PictureRect() const;
    QLabel *Caption() const { return m_caption; }

Q_SIGNALS:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_caption;
    QImage m_picture;
};

// A picture file read by Qt's image readers (BMP, JPEG, GIF, ...), whatever
// its name; a null image when the file holds no picture.
QImage LoadPicture(const QString &path);
// Writes the picture as a BMP file under `path`, replacing it only once the
// new file is complete and on the disk; the failure says why.
Status SavePictureAsBmp(const QImage &picture, const QString &path);
// The file dialog's choices: the pictures Qt can read, or every file.
QString PictureFileFilter();

} // namespace kq::ui
