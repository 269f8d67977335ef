/*
 * Runs the frameless main menu: a picture with hot spots, five menu entries each drawn over a
 * black shadow, and the organisation name and user serial centred under the title. One event
 * filter on every child turns mouse moves into hover colours and left-button releases into
 * actions: opening an entry's window through its registered opener, exiting, or showing the about
 * dialog. Load must succeed before the entries open anything; entries are enabled only when their
 * opener is registered and the system is defined, except the system-definition entry. A double
 * click on one spot rescales everything to the screen once.
 */
#include "ui/shell/MainMenu.h"

#include "core/adopt/Adoption.h"
#include "core/ports/Prompter.h"
#include "core/records/Text.h"
#include "core/shell/ProgramTitle.h"
#include "core/shell/Session.h"
#include "core/shell/Startup.h"
#include "ui/common/Fonts.h"
#include "ui/common/FunctionWindow.h"
#include "ui/common/Twips.h"
#include "ui/shell/AboutWindow.h"
#include "ui/shell/MenuPicture.h"
#include "ui/shell/PasswordGate.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace kq::ui {

namespace {

const QColor kEntryColour(255, 224, 192);
const QColor kDisabledColour(150, 120, 100);

constexpr std::array<const char16_t *, 5> kCaptions = {u"每日登录", u"考勤处理", u"汇总打印", u"员工记录",
                                                       u"系统定义"};
constexpr std::array<int, 5> kEntryLefts = {1410, 2520, 3645, 4785, 5970};
constexpr std::array<int, 5> kEntryTops = {3525, 3540, 3525, 3540, 3525};
constexpr double kShadowOffset = 20;
// The middle of the band the picture draws under the entries, in twips.
constexpr double kBandMiddle = 3630;
constexpr double kPictureHeight = 4980;

void SetColour(QLabel *label, const QColor &colour)
{
    QPalette pal = label->palette();
    // Only the active and inactive groups are set, so the disabled colour given to entries in the
    // constructor survives.
    pal.setColor(QPalette::Active, QPalette::WindowText, colour);
    pal.setColor(QPalette::Inactive, QPalette::WindowText, colour);
    label->setPalette(pal);
}

QColor ColourOf(const QLabel *label)
{
    return label->palette().color(QPalette::Active, QPalette::WindowText);
}

void SetBold(QLabel *label, bool bold)
{
    QFont f = label->font();
    f.setBold(bold);
    label->setFont(f);
    label->adjustSize();
}

void SetPointSize(QLabel *label, double points)
{
    QFont f = label->font();
    f.setPointSizeF(points);
    label->setFont(f);
    label->adjustSize();
}

int Round(double v)
{
    return static_cast<int>(std::lround(v));
}

} // namespace

MainMenu::MainMenu(Session &session)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), m_session(session)
{
    setObjectName(QStringLiteral("ZELK_01"));
    setWindowTitle(ProgramTitle());
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(128, 64, 0));
    setPalette(pal);
    setFixedSize(TwipSize(7980, 4995));
    CentreOnScreen(this);

    m_picture = new MenuPicture(this);
    m_picture->setGeometry(TwipRect(0, 0, 7995, 4980));

    m_exitSpot = new QWidget(this);
    m_exitSpot->setObjectName(QStringLiteral("Image2"));
    m_exitSpot->setGeometry(TwipRect(2880, 1320, 3375, 450));
    m_exitSpot->setCursor(Qt::PointingHandCursor);
    m_exitSpot->setToolTip(QStringLiteral("退出系统"));

    m_fullScreenSpot = new QWidget(this);
    m_fullScreenSpot->setObjectName(QStringLiteral("Image3"));
    m_fullScreenSpot->setGeometry(TwipRect(1236, 1080, 1356, 708));
    m_fullScreenSpot->setCursor(Qt::SizeAllCursor);

    const std::array<QPoint, 2> namePlaces = {QPoint(3948, 2160), QPoint(3924, 2136)};
    const std::array<QColor, 2> nameColours = {QColor(64, 64, 64), QColor(224, 224, 224)};
    for (int i = 0; i < 2; ++i) {
        m_orgNames[i] = new QLabel(this);
        m_orgNames[i]->setObjectName(QStringLiteral("YHname_%1").arg(i));
        m_orgNames[i]->setFont(SongFont(12));
        m_orgNames[i]->setAlignment(Qt::AlignCenter);
        SetColour(m_orgNames[i], nameColours[i]);
        m_orgNames[i]->move(Twips(namePlaces[i].x()), Twips(namePlaces[i].y()));
    }

    m_userNo = new QLabel(this);
    m_userNo->setObjectName(QStringLiteral("UserNo"));
    m_userNo->setFont(SongFont(9));
    SetColour(m_userNo, Qt::black);
    m_userNo->move(Twips(3960), Twips(2505));
    m_userNo->setCursor(Qt::PointingHandCursor);

    for (int i = 0; i < 5; ++i) {
        // Layer 1, the shadow, is created first so the entry created after it is stacked above it;
        // the shadow is shifted 20 twips right and down.
        for (int layer = 1; layer >= 0; --layer) {
            auto *label = new QLabel(QString::fromUtf16(kCaptions[i]), this);
            label->setObjectName(QStringLiteral("Label%1_%2").arg(i + 1).arg(layer));
            label->setFont(HeiFont(11));
            const double offset = layer == 1 ? kShadowOffset : 0;
            label->move(Twips(kEntryLefts[i] + offset), Twips(kEntryTops[i] + offset));
            label->adjustSize();
            if (layer == 1) {
                SetColour(label, Qt::black);
                m_shadows[i] = label;
            } else {
                SetColour(label, kEntryColour);
                QPalette p = label->palette();
                // A disabled entry is shown in the dimmer colour.
                p.setColor(QPalette::Disabled, QPalette::WindowText, kDisabledColour);
                label->setPalette(p);
                m_entries[i] = label;
            }
        }
    }

    // Every child reports its own mouse moves, so that a move over the
    // picture alone resets the hover colours.
    for (QWidget *w : findChildren<QWidget *>()) {
        // Mouse tracking gives move events without a pressed button, which Hover and ResetHover
        // depend on.
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
    m_normalColour = kEntryColour;
    UpdateEntries();
}

void MainMenu::SetWindowOpener(MenuState window, WindowOpener opener)
{
    // Only windows listed in kMenuWindows have an entry; an opener for any other state is dropped.
    if (!Entry(window))
        return;
    m_openers[window] = std::move(opener);
    UpdateEntries();
}

bool MainMenu::Load()
{
    BuildMonthDays(m_session);
    show();
    // The menu is shown before the parameters load, so a warning appears over it; on failure Load
    // returns false and nothing else is set up.
    if (Status s = LoadSystemParameters(m_session); !s) {
        m_session.prompter->Warn(QStringLiteral("系统错误，程序无法启动：\n%1").arg(s.error()));
        return false;
    }
    ShowInstallation();
    // When the data directory is missing, the adoption offer decides definedness outright,
    // overriding SystemDefined.
    m_defined = SystemDefined(m_session);
    // A definition copied from the old computer names a folder there.
    if (adopt::DataDirMissing(m_session))
        m_defined = adopt::OfferAdoptionAtStart(m_session) == adopt::StartOffer::Adopted;
    UpdateEntries();
    // Read after UpdateEntries, from the active palette group, and used by ResetHover to restore
    // entries.
    m_normalColour = ColourOf(m_entries[0]);
    return true;
}

void MainMenu::ShowInstallation()
{
    for (QLabel *name : m_orgNames) {
        name->setText(m_session.orgName + QStringLiteral(".专用"));
        name->adjustSize();
    }
    m_userNo->setText(NormalizeSpaces(QStringLiteral("User No: ") + m_session.userSerial));
    m_userNo->adjustSize();
    PlaceInstallation();
}

void MainMenu::EnableAllEntries()
{
    m_defined = true;
    UpdateEntries();
    // The definition may have given the organisation its name.
    ShowInstallation();
}

void MainMenu::UpdateEntries()
{
    for (int i = 0; i < 5; ++i) {
        const MenuState caller = kMenuWindows[static_cast<size_t>(i)];
        // The system-definition entry stays open so an undefined system can be defined; every
        // entry still needs a registered opener.
        const bool allowed = caller == MenuState::SysDef || m_defined;
        m_entries[i]->setEnabled(allowed && m_openers.contains(caller));
    }
}

QLabel *MainMenu::Entry(MenuState window, bool shadow) const
{
    const auto at = std::find(kMenuWindows.begin(), kMenuWindows.end(), window);
    if (at == kMenuWindows.end())
        return nullptr;
    const auto index = static_cast<size_t>(at - kMenuWindows.begin());
    return shadow ? m_shadows[index] : m_entries[index];
}

QWidget *MainMenu::LoadedWindow(MenuState window) const
{
    return m_windows.value(window).data();
}

QWidget *MainMenu::OpenEntry(MenuState window)
{
    QLabel *entry = Entry(window);
    // Unknown, disabled or blocked-menu requests open nothing and return null.
    if (!entry || !entry->isEnabled() || !isEnabled())
        return nullptr;
    // A window of its own state and files exists once: a second copy would
    // write over what the first one wrote.
    if (QWidget *loaded = LoadedWindow(window)) {
        loaded->show();
        loaded->raise();
        loaded->activateWindow();
        // A window still behind its password gate brings the gate to the front as well.
        if (PasswordGate *gate = PasswordGate::Guarding(loaded)) {
            gate->raise();
            gate->activateWindow();
        }
        return loaded;
    }
    // The clock-in terminal keeps its state in the gate caller while it is
    // loaded; another window needs the gate caller only for its own load.
    const bool terminalLoaded = window != MenuState::Terminal && LoadedWindow(MenuState::Terminal);
    const MenuState terminalState = m_session.menuState;
    m_session.menuState = window;
    // Each window sees the holiday calendar as it is on the disk now. The
    // windows that count by it refuse a bad one themselves, naming its line.
    (void)LoadHolidays(m_session);
    // An enabled entry always has an opener, since UpdateEntries enables only those; a null result
    // is neither recorded nor shown.
    QWidget *opened = m_openers.value(window)(m_session, this);
    if (opened) {
        m_windows.insert(window, opened);
        opened->show();
    }
    if (terminalLoaded)
        m_session.menuState = terminalState;
    return opened;
}

void MainMenu::SwitchToFullScreen()
{
    // The spot's hidden state marks full-screen mode: the switch happens once and
    // PlaceInstallation reads the same flag.
    if (m_fullScreenSpot->isHidden())
        return;
    m_session.fullScreenMode = true;
    m_session.layoutScaled = false;
    m_fullScreenSpot->hide();

    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->geometry().size() : size();
    setFixedSize(screenSize);
    move(0, 0);
    // The scale factors come from the picture's design size, so they must be taken before the
    // picture is resized to the screen.
    const double sx = static_cast<double>(screenSize.width()) / m_picture->width();
    const double sy = static_cast<double>(screenSize.height()) / m_picture->height();
    m_picture->setGeometry(0, 0, width(), height());
    const double w = width();
    const double h = height();

    m_exitSpot->setGeometry(Round(w / 2.8), Round(h / 4), Round(m_exitSpot->width() * sx),
                            Round(m_exitSpot->height() * sy));
    for (QLabel *name : m_orgNames)
        SetPointSize(name, 12 * sx);
    SetPointSize(m_userNo, 9 * sx);
    PlaceInstallation();

    for (int i = 0; i < 5; ++i) {
        SetPointSize(m_entries[i], 11 * sx);
        SetPointSize(m_shadows[i], 11 * sx);
    }
    // Entries are spaced by 1.3 times the scaled width of the second entry, starting a sixth of
    // the width in.
    const double step = 1.3 * m_entries[1]->width();
    const double x0 = w / 6;
    // The entries sit in the middle of the picture's band, whatever their
    // scaled height.
    const double y0 = h * kBandMiddle / kPictureHeight - m_entries[1]->height() / 2.0;
    for (int i = 0; i < 5; ++i) {
        m_entries[i]->move(Round(x0 + i * step), Round(y0));
        m_shadows[i]->move(Round(x0 + i * step) + Twips(kShadowOffset), Round(y0) + Twips(kShadowOffset));
    }
}

void MainMenu::PlaceInstallation()
{
    // Centred under the title, as the picture is, however long the name.
    const bool full = m_fullScreenSpot->isHidden();
    const double h = height();
    // Full screen puts the name at h / 2.2 with its shadow 20 twips down and right; windowed keeps
    // 2160 twips with the second label 24 twips up and left.
    const int nameTop = full ? Round(h / 2.2) : Twips(2160);
    const int shadowOffset = full ? Twips(kShadowOffset) : Twips(-24);
    // Both name labels hold the same text, so the first one's width centres both.
    const int nameLeft = (width() - m_orgNames[0]->width()) / 2;
    m_orgNames[0]->move(nameLeft, nameTop);
    m_orgNames[1]->move(nameLeft + shadowOffset, nameTop + shadowOffset);
    m_userNo->move((width() - m_userNo->width()) / 2, full ? Round(h / 1.9) : Twips(2505));
}

void MainMenu::Exit()
{
    Q_EMIT exitRequested();
}

void MainMenu::closeEvent(QCloseEvent *event)
{
    // Closed by the desktop rather than by the hot-spot: end the program all
    // the same, so that no invisible copy keeps the program directory locked.
    Exit();
    QWidget::closeEvent(event);
}

void MainMenu::OpenAbout()
{
    auto *about = new AboutWindow(m_session, this);
    about->show();
}

void MainMenu::Hover(QObject *over)
{
    for (int i = 0; i < 5; ++i) {
        if (over == m_entries[i] && m_entries[i]->isEnabled())
            SetColour(m_entries[i], i < 3 ? QColor(150, 200, 250) : QColor(250, 150, 0));
    }
    if (over == m_userNo) {
        SetBold(m_userNo, true);
        SetColour(m_userNo, QColor(200, 50, 50));
    }
}

void MainMenu::ResetHover()
{
    SetBold(m_userNo, false);
    SetColour(m_userNo, Qt::black);
    SetBold(m_entries[0], false);
    SetBold(m_entries[4], false);
    for (QLabel *entry : m_entries)
        SetColour(entry, m_normalColour);
}

bool MainMenu::eventFilter(QObject *watched, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    // Events for widgets outside this window, such as the about dialog, pass through untouched.
    if (!widget || widget->window() != this)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove:
        // Moving over the bare picture clears every hover effect; a move over any other child
        // lights that child if it is an entry or the user number.
        if (watched == m_picture)
            ResetHover();
        else
            Hover(watched);
        return true;
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // An action needs a left-button release still inside the widget, so dragging off a label
        // cancels it.
        if (mouse->button() != Qt::LeftButton || !widget->rect().contains(mouse->position().toPoint()))
            return true;
        for (int i = 0; i < 5; ++i) {
            if (watched == m_entries[i] && m_entries[i]->isEnabled())
                OpenEntry(kMenuWindows[static_cast<size_t>(i)]);
            // The shadow shows only as a thin edge beside its entry; a click landing there just
            // beeps.
            if (watched == m_shadows[i])
                m_session.prompter->Beep();
        }
        if (watched == m_exitSpot)
            Exit();
        else if (watched == m_userNo)
            OpenAbout();
        return true;
    }
    case QEvent::MouseButtonPress:
        // Presses are swallowed so only the release acts.
        return true;
    case QEvent::MouseButtonDblClick:
        if (watched == m_fullScreenSpot)
            SwitchToFullScreen();
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

} // namespace kq::ui
