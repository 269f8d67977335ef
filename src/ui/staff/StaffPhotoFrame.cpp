/*
 * A bordered label that paints a QImage itself, scaled into the rectangle FitPicture computes
 * inside the frame's contents. The caption child is hidden while a picture is set and shown again
 * by Clear. A double-click becomes the doubleClicked signal. The free functions read a picture
 * chosen by its content, write one as BMP by encoding it in memory before WriteWholeFile, and
 * build the file-dialog filter from Qt's readable formats.
 */
#include "ui/staff/StaffPhotoFrame.h"

#include "core/records/WholeFile.h"
#include "core/staff/Photo.h"
#include "ui/common/Fonts.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>

namespace kq::ui {

StaffPhotoFrame::StaffPhotoFrame(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("ygxp"));
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    setToolTip(QStringLiteral("双击后，选择照片。"));
    m_caption = new QLabel(QStringLiteral("照片"), this);
    m_caption->setObjectName(QStringLiteral("Label5"));
    m_caption->setFont(SongFont(10.5));
    m_caption->move(6, 4);
    m_caption->adjustSize();
    // The caption passes mouse events on, so a double-click on it still reaches the frame.
    m_caption->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StaffPhotoFrame::ShowPicture(const QImage &picture)
{
    m_picture = picture;
    m_caption->hide();
    update();
}

void StaffPhotoFrame::Clear()
{
    m_picture = QImage();
    m_caption->show();
    update();
}

QRect StaffPhotoFrame::PictureRect() const
{
    // With no picture, FitPicture is given a width and height of 0.
    return staff::FitPicture(m_picture.width(), m_picture.height(), contentsRect());
}

void StaffPhotoFrame::paintEvent(QPaintEvent *event)
{
    // The base class draws the border first; the picture is painted over it inside.
    QLabel::paintEvent(event);
    if (m_picture.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(PictureRect(), m_picture);
}

void StaffPhotoFrame::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    Q_EMIT doubleClicked();
}

QImage LoadPicture(const QString &path)
{
    QImageReader reader(path);
    // The format comes from the file's content, so the file's name and extension do not matter.
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

Status SavePictureAsBmp(const QImage &picture, const QString &path)
{
    QByteArray bmp;
    {
        QBuffer buffer(&bmp);
        QImageWriter writer(&buffer, QByteArrayLiteral("bmp"));
        if (!buffer.open(QIODevice::WriteOnly) || !writer.write(picture))
            return Status::failure(QStringLiteral("无法写入文件 %1：%2").arg(path, writer.errorString()));
    }
    return WriteWholeFile(path, bmp);
}

QString PictureFileFilter()
{
    QStringList patterns;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns.append(QStringLiteral("*.") + QString::fromLatin1(format));
    // "*.jpg" is added when only "*.jpeg" is listed; the patterns are then sorted.
    if (patterns.contains(QStringLiteral("*.jpeg")) && !patterns.contains(QStringLiteral("*.jpg")))
        patterns.append(QStringLiteral("*.jpg"));
    patterns.sort();
    // Photos saved earlier carry no extension: "所有文件" still reaches them.
    return QStringLiteral("图片文件 (%1);;所有文件 (*)").arg(patterns.join(u' '));
}

} // namespace kq::ui
