/*
 * A non-modal tips dialog laid out in twips. Open reads the tips setting, with a default of "1",
 * and creates the window only when TipsWanted accepts it. The constructor builds a white frame
 * with a heading and a word-wrapped text label, OK and next buttons, then takes the tips from the
 * first resource directory that yields them. With tips it shows the first one at once through
 * NextTip, the same path the next button uses; without tips it shows a missing-tips text. The
 * window deletes itself on close.
 */
#include "ui/shell/TipsWindow.h"

#include "core/ports/Settings.h"
#include "core/shell/ProgramDir.h"
#include "core/shell/Session.h"
#include "ui/common/Fonts.h"
#include "ui/common/Twips.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace kq::ui {

TipsWindow *TipsWindow::Open(Session &session, QWidget *parent)
{
    // With no stored value the default "1" is passed to TipsWanted.
    const QString setting = session.settings->Value(QString::fromUtf16(kTipsSection),
                                                    QString::fromUtf16(kTipsSettingKey), QStringLiteral("1"));
    if (!TipsWanted(setting))
        return nullptr;
    // The constructor sets WA_DeleteOnClose, so the pointer returned here is dangling once the
    // user closes the window.
    auto *window = new TipsWindow(session, parent);
    window->show();
    return window;
}

TipsWindow::TipsWindow(Session &session, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("ZELK_SM"));
    setWindowTitle(QStringLiteral("使用说明"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setFixedSize(TwipSize(6015, 2925));
    setFont(SongFont(9));

    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setFrameShape(QFrame::Box);
    frame->setGeometry(TwipRect(120, 120, 3732, 2640));
    frame->setAutoFillBackground(true);
    QPalette pal = frame->palette();
    pal.setColor(QPalette::Window, Qt::white);
    frame->setPalette(pal);

    auto *heading = new QLabel(QStringLiteral("您知道吗..."), frame);
    heading->setObjectName(QStringLiteral("lblTipHeading"));
    heading->setFont(SongFont(12, true));
    heading->setStyleSheet(QStringLiteral("color: rgb(255,128,0);"));
    heading->move(Twips(180), Twips(120));
    heading->adjustSize();

    m_tip = new QLabel(frame);
    m_tip->setObjectName(QStringLiteral("lblTipText"));
    m_tip->setWordWrap(true);
    m_tip->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_tip->setGeometry(TwipRect(180, 540, 3372, 2016));

    auto *ok = new QPushButton(QStringLiteral("确  定"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setGeometry(TwipRect(4080, 120, 1575, 375));
    ok->setDefault(true);
    ok->setAutoDefault(true);
    // close() deletes the window because of WA_DeleteOnClose.
    connect(ok, &QPushButton::clicked, this, &QDialog::close);

    auto *next = new QPushButton(QStringLiteral("下一条提示(&N)"), this);
    next->setObjectName(QStringLiteral("cmdNextTip"));
    next->setGeometry(TwipRect(4080, 600, 1575, 375));
    // Not auto-default, so Enter stays with the OK button and closes the window instead of moving
    // to the next tip.
    next->setAutoDefault(false);
    connect(next, &QPushButton::clicked, this, &TipsWindow::NextTip);

    std::optional<QStringList> tips;
    // The assignment inside the condition keeps the first directory whose LoadTips gives a value;
    // later directories are not read.
    for (const QString &dir : ResourceDirs(session)) {
        if ((tips = LoadTips(dir)))
            break;
    }
    if (tips) {
        m_cycle = TipCycle(*tips);
        NextTip();
    } else {
        m_tip->setText(MissingTipsText());
    }
}

void TipsWindow::NextTip()
{
    m_cycle.Next();
    // When the cycle has no tip, the label keeps whatever it showed before.
    if (m_cycle.HasTip())
        m_tip->setText(m_cycle.Text());
}

void TipsWindow::paintEvent(QPaintEvent *event)
{
    // The decorative picture under the buttons: a lit bulb.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect area = TwipRect(4380, 1200, 975, 1350);
    // The bulb's centre is half the area's width below its top, so the circle fills the upper
    // part. r is the width over 2.6, and the grey base starts 0.9 r below the centre.
    const QPointF c(area.center().x(), area.top() + area.width() / 2.0);
    const double r = area.width() / 2.6;
    p.setPen(QPen(QColor(200, 150, 0), 2));
    p.setBrush(QColor(255, 230, 90));
    p.drawEllipse(c, r, r);
    p.setBrush(QColor(150, 150, 150));
    p.drawRect(QRectF(c.x() - r / 2.2, c.y() + r * 0.9, r / 1.1, r * 0.7));
    // The base paint comes last, over the bulb.
    QDialog::paintEvent(event);
}

} // namespace kq::ui
