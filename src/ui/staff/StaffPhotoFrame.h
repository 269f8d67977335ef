#pragma once

#include <QImage>
#include <QLabel>
#include <QString>

namespace kq::ui {

// The staff editor's photo frame: it stretches its picture to its own size
// and is fitted to each picture's proportions; "照片" shows while it is empty.
class StaffPhotoFrame final : public QLabel
{
    Q_OBJECT
public:
    explicit StaffPhotoFrame(QWidget *parent);

    // Shows the picture, fitted against the background's size.
    void ShowPicture(const QImage &picture, QSize background);
    // Empties the frame; it keeps its size and place.
    void Clear();
    bool IsEmpty() const { return m_empty; }

Q_SIGNALS:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QLabel *m_caption;
    bool m_empty = true;
};

// A picture file read by Qt's image readers (BMP, JPEG, GIF, ...), whatever
// its name; a null image when the file holds no picture.
QImage LoadPicture(const QString &path);
// Writes the picture as a BMP file under `path`, replacing it only once the
// new file is complete.
bool SavePictureAsBmp(const QImage &picture, const QString &path);

} // namespace kq::ui
