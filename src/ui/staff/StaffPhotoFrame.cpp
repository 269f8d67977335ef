#include "ui/staff/StaffPhotoFrame.h"

#include "core/staff/Photo.h"
#include "ui/common/Fonts.h"

#include <QImageReader>
#include <QImageWriter>
#include <QMouseEvent>
#include <QPixmap>
#include <QSaveFile>

namespace kq::ui {

StaffPhotoFrame::StaffPhotoFrame(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("ygxp"));
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    setScaledContents(true);
    setToolTip(QStringLiteral("双击后，选择照片。"));
    m_caption = new QLabel(QStringLiteral("照片"), this);
    m_caption->setObjectName(QStringLiteral("Label5"));
    m_caption->setFont(SongFont(10.5));
    m_caption->move(6, 4);
    m_caption->adjustSize();
    m_caption->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StaffPhotoFrame::ShowPicture(const QImage &picture, QSize background)
{
    setGeometry(staff::FitPhotoFrame(picture.width(), picture.height(), height(), background.width(),
                                     background.height()));
    setPixmap(QPixmap::fromImage(picture));
    m_caption->hide();
    m_empty = false;
}

void StaffPhotoFrame::Clear()
{
    setPixmap(QPixmap());
    m_caption->show();
    m_empty = true;
}

void StaffPhotoFrame::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    Q_EMIT doubleClicked();
}

QImage LoadPicture(const QString &path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

bool SavePictureAsBmp(const QImage &picture, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, QByteArrayLiteral("bmp"));
    if (!writer.write(picture)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace kq::ui
