/*
 * Shows the clock-in terminal: a 42-cell month grid, a punch entry box, and labels for date,
 * clock, result, name, prompt, state and a marquee. Typing and Enter feed m_terminal, and three
 * timers advance it: the cycle every second, the marquee every 500 ms and the card every 200 ms.
 * After each step, Render copies the terminal's view onto the widgets and mostly touches only what
 * has changed. Load must run first, because it scales the window, loads the terminal, lays out the
 * grid and starts the timers. Leaving goes through Exit, possibly a PasswordGate, then Finish;
 * m_finished keeps later ticks and closes from repeating it.
 */
#include "ui/terminal/ClockInWindow.h"

#include "core/shell/Session.h"
#include "ui/common/Fonts.h"
#include "ui/common/RetypeEntry.h"
#include "ui/common/Twips.h"
#include "ui/common/WindowScaling.h"
#include "ui/shell/PasswordGate.h"
#include "ui/terminal/ClockInArt.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSignalBlocker>

#include <cmath>

namespace kq::ui {

namespace {

// This is the window's size in twips at scale 1, used both for the first resize and for scaling in
// Load.
constexpr double kDesignWidth = 10200;
constexpr double kDesignHeight = 7620;
constexpr double kColumns[7] = {1350, 2010, 2655, 3315, 3975, 4620, 5280};
constexpr double kRows[6] = {1815, 2460, 3120, 3765, 4425, 5085};

QColor ToColor(const Rgb &c)
{
    return QColor(c.r, c.g, c.b);
}

// The text colour goes into WindowText and Text. With a back colour, Window and Base are set and
// autofill is turned on; without one, autofill is turned off so the painted background shows
// through.
void SetColours(QWidget *w, const QColor &fore, const std::optional<QColor> &back = std::nullopt)
{
    // Called for the labels several times a second; most calls change
    // nothing, and a palette set again costs a palette built and compared.
    if (w->testAttribute(Qt::WA_SetPalette) && w->autoFillBackground() == back.has_value()) {
        const QPalette &now = w->palette();
        bool same = true;
        // setPalette sets a colour in all three groups, so all three must match for the call to be
        // skipped.
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            same = same && now.color(group, QPalette::WindowText) == fore &&
                   now.color(group, QPalette::Text) == fore &&
                   (!back || (now.color(group, QPalette::Window) == *back &&
                              now.color(group, QPalette::Base) == *back));
        }
        if (same)
            return;
    }
    // The widget's current palette is the starting point, so roles not named here keep their
    // values.
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, fore);
    pal.setColor(QPalette::Text, fore);
    if (back) {
        pal.setColor(QPalette::Window, *back);
        pal.setColor(QPalette::Base, *back);
    }
    w->setPalette(pal);
    w->setAutoFillBackground(back.has_value());
}

QLabel *MakeLabel(QWidget *parent, const QString &name, const QFont &font, const QColor &fore)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    SetColours(label, fore);
    return label;
}

// The labels placed with move only have a position, so adjustSize grows them to fit the new text.
// Equal text skips the relayout.
void SetAutoSized(QLabel *label, const QString &text)
{
    if (label->text() == text)
        return;
    label->setText(text);
    label->adjustSize();
}

} // namespace

ClockInWindow::ClockInWindow(Session &session, QWidget *mainMenu)
    : FunctionWindow(mainMenu), m_session(session), m_terminal(session)
{
    setObjectName(QStringLiteral("ZELK_02"));
    setWindowTitle(QStringLiteral("每日登录"));
    setCursor(Qt::PointingHandCursor);
    resize(TwipSize(kDesignWidth, kDesignHeight));

    // There are 42 cells, 6 rows of 7. They stay hidden until LayOutGrid shows the laid-out ones.
    for (int k = 0; k < 42; ++k) {
        QLabel *cell = MakeLabel(this, QStringLiteral("Label3_%1").arg(k), SongFont(18, true), Qt::black);
        // Cell k goes to column k % 7 and row k / 7. For example, k 9 lands at column 2, 2655
        // twips, and row 1, 2460 twips.
        cell->setGeometry(TwipRect(kColumns[k % 7], kRows[k / 7], 600, 570));
        cell->setFrameShape(QFrame::Box);
        cell->setWordWrap(true);
        SetColours(cell, Qt::black, QColor(0, 192, 192));
        cell->hide();
        m_cells[static_cast<size_t>(k)] = cell;
    }

    m_entry = new QLineEdit(this);
    m_entry->setObjectName(QStringLiteral("Text1"));
    m_entry->setGeometry(TwipRect(1260, 840, 960, 45));
    m_entry->setFrame(false);
    m_entry->setAlignment(Qt::AlignCenter);
    m_entry->setFont(SongFont(5.25, true));
    SetColours(m_entry, QColor(0, 64, 0), QColor(0, 64, 64));

    m_result = MakeLabel(this, QStringLiteral("Label4"), SongFont(26.25, true), QColor(255, 255, 192));
    m_result->move(Twips(3405), Twips(6420));
    QFont nameFont = SongFont(12, true);
    nameFont.setUnderline(true);
    m_name = MakeLabel(this, QStringLiteral("Label2"), nameFont, QColor(0, 0, 192));
    m_name->move(Twips(7965), Twips(1530));
    m_clock = MakeLabel(this, QStringLiteral("Label5"), HeiFont(16.5), Qt::white);
    m_clock->setGeometry(TwipRect(7044, 5940, 1800, 348));
    SetColours(m_clock, Qt::white, QColor(Qt::black));
    m_clock->setText(QStringLiteral("00:00:00"));
    QFont dateFont = SongFont(15.75, true);
    dateFont.setItalic(true);
    m_date = MakeLabel(this, QStringLiteral("Label6"), dateFont, QColor(255, 192, 128));
    m_date->move(Twips(2880), Twips(516));
    m_state = MakeLabel(this, QStringLiteral("Label8"), SongFont(14.25, true), QColor(255, 192, 192));
    m_state->move(Twips(7830), Twips(6615));
    m_marquee = MakeLabel(this, QStringLiteral("Label1_0"), SongFont(12, true), Qt::white);
    m_marquee->setGeometry(TwipRect(924, 6756, 8400, 240));
    m_marquee->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_marquee->setText(QStringLiteral("现时已进入停考状态, 未考勤者由系统自动处理！"));
    m_marquee->hide();
    // Over the background's band under the calendar.
    m_prompt = MakeLabel(this, QStringLiteral("Prompt"), SongFont(12), QColor(180, 230, 230));
    m_prompt->setGeometry(TwipRect(1230, 5820, 5640, 480));
    m_prompt->setWordWrap(true);
    // Being transparent to the mouse, the prompt is skipped by childAt, so a click on it counts as
    // a click on the background and leaves.
    m_prompt->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_blink = new BlinkPicture(this);
    m_blink->setObjectName(QStringLiteral("Image1"));
    m_blink->setGeometry(TwipRect(7665, 2895, 660, 345));

    // textEdited fires only for the user's typing, not for the setText that Render does.
    connect(m_entry, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_terminal.EntryChanged(text);
        Render();
    });
    // Rendering first puts the terminal's verdict into the entry, so a refused number is still
    // there to be selected.
    connect(m_entry, &QLineEdit::returnPressed, this, [this] {
        m_terminal.EnterPressed();
        Render();
        SelectRefusedEntry();
    });

    m_cycleTimer.setObjectName(QStringLiteral("Timer1"));
    m_cycleTimer.setInterval(1000);
    m_marqueeTimer.setObjectName(QStringLiteral("Timer2"));
    m_marqueeTimer.setInterval(500);
    m_cardTimer.setObjectName(QStringLiteral("Timer3"));
    m_cardTimer.setInterval(200);
    connect(&m_cycleTimer, &QTimer::timeout, this, &ClockInWindow::CycleTick);
    connect(&m_marqueeTimer, &QTimer::timeout, this, &ClockInWindow::MarqueeTick);
    connect(&m_cardTimer, &QTimer::timeout, this, &ClockInWindow::CardTick);
}

ClockInWindow::~ClockInWindow()
{
    // A password gate still open when the window is destroyed is ended with result 0.
    if (m_gate)
        m_gate->done(0);
}

void ClockInWindow::Load()
{
    // Cleared so that LayOutGrid scales the cells once for this window; once set, the relayout on
    // a new day does not scale them again.
    m_session.layoutScaled = false;
    const WindowScale scale = ScaleFunctionWindow(this, m_session, TwipSize(kDesignWidth, kDesignHeight),
                                                  {{m_blink, 0, true},
                                                   {m_marquee, 0, true},
                                                   {m_state, 16, true},
                                                   {m_clock, 18, true},
                                                   {m_date, 20, false},
                                                   {m_result, 0, false},
                                                   {m_name, 0, false},
                                                   {m_prompt, 12, true}});
    if (scale.apply) {
        m_scaleX = scale.x;
        m_scaleY = scale.y;
        m_marquee->setFont(SongFont(20, true));
    } else {
        m_session.scaleX = 1.0;
        m_session.scaleY = 1.0;
        CentreOnScreen(this, screen());
    }
    // The main menu stays disabled until Finish enables it again.
    DisableMainMenu();

    // The terminal is loaded before LayOutGrid because the grid comes from its view.
    m_terminal.Load();
    LayOutGrid();

    m_cycleTimer.start();
    m_marqueeTimer.start();
    m_cardTimer.start();
    Render();
}

void ClockInWindow::LayOutGrid()
{
    const MonthGrid &grid = m_terminal.View().grid;
    // When the grid is not ok, every cell stays hidden.
    if (!grid.ok)
        return;
    // Cells are scaled only in full-screen mode, only once, and only when a scale differs from 1.
    // For example, x 177 at scaleX 1.5 gives lround(265.5), which is 266, and the font becomes 30
    // points.
    if (m_session.fullScreenMode && !m_session.layoutScaled && (m_scaleX != 1.0 || m_scaleY != 1.0)) {
        for (QLabel *cell : m_cells) {
            const QRect g = cell->geometry();
            cell->setGeometry(static_cast<int>(std::lround(g.x() * m_scaleX)),
                              static_cast<int>(std::lround(g.y() * m_scaleY)),
                              static_cast<int>(std::lround(g.width() * m_scaleX)),
                              static_cast<int>(std::lround(g.height() * m_scaleY)));
            QFont f = cell->font();
            f.setPointSizeF(20 * m_scaleX);
            cell->setFont(f);
        }
        m_session.layoutScaled = true;
    }
    for (size_t k = 0; k < m_cells.size(); ++k) {
        const GridCell &c = grid.cells[k];
        // Cells that are not laid out are left hidden and keep their old text.
        if (!c.laidOut)
            continue;
        m_cells[k]->setText(c.caption);
        SetColours(m_cells[k], ToColor(c.fore), ToColor(c.back));
        m_cells[k]->show();
    }
}

void ClockInWindow::Render()
{
    const TerminalView &v = m_terminal.View();
    SetAutoSized(m_date, v.date);
    m_clock->setText(v.clock);
    SetColours(m_clock, ToColor(v.clockColour), QColor(Qt::black));

    // Rewriting equal text would reset the cursor and selection. The blocker keeps setText's
    // signals from reaching listeners.
    if (m_entry->text() != v.entry) {
        const QSignalBlocker block(m_entry);
        m_entry->setText(v.entry);
    }
    m_entry->setVisible(v.entryVisible);
    // Focus is taken only when the entry is shown, the window is enabled and the entry does not
    // already have it.
    if (v.entryFocus && v.entryVisible && isEnabled() && !m_entry->hasFocus())
        m_entry->setFocus();

    SetAutoSized(m_result, v.result);
    SetColours(m_result, ToColor(v.resultColour));
    SetAutoSized(m_name, v.name);
    if (m_prompt->text() != v.prompt)
        m_prompt->setText(v.prompt);
    SetAutoSized(m_state, v.stateLabel);
    m_state->setVisible(v.stateLabelVisible);

    m_marquee->setVisible(v.marqueeVisible);
    SetColours(m_marquee, ToColor(v.marqueeColour));
    // The marquee text lives in the session, and MarqueeStep changes it there.
    m_marquee->setText(m_session.noticeText);
    m_blink->setVisible(v.blinkVisible);

    RenderCells();
}

void ClockInWindow::RenderCells()
{
    const TerminalView &v = m_terminal.View();
    // The board is recoloured only when its version changes, so the many renders each second leave
    // the cells alone.
    if (v.boardVersion != m_renderedBoard) {
        m_renderedBoard = v.boardVersion;
        for (size_t k = 0; k < m_cells.size(); ++k) {
            const BoardCell &b = v.board[k];
            if (!b.coloured)
                continue;
            SetColours(m_cells[k], ToColor(b.fore), ToColor(b.back));
            m_cells[k]->setToolTip(b.tooltip);
        }
    }
    // gridDayCell counts from 1, so a value of 10 marks cell index 9. A value of 0 or one past 42
    // colours nothing.
    const int today = m_session.gridDayCell - 1;
    if (v.todayFore && v.grid.ok && today >= 0 && today < static_cast<int>(m_cells.size())) {
        QLabel *cell = m_cells[static_cast<size_t>(today)];
        // The cell's current background is kept, so only today's text colour changes.
        SetColours(cell, ToColor(*v.todayFore), cell->palette().color(QPalette::Window));
    }
}

void ClockInWindow::CycleTick()
{
    // Ticks after Finish do nothing.
    if (m_finished)
        return;
    const TerminalAction action = m_terminal.Tick();
    // The cells are hidden and their tooltips cleared first, because LayOutGrid only shows
    // laid-out cells and leftovers from the old month would stay visible.
    if (action == TerminalAction::NewDay) {
        // The new day may be in another attendance month: its own grid.
        for (QLabel *cell : m_cells) {
            cell->hide();
            cell->setToolTip(QString());
        }
        LayOutGrid();
    }
    Render();
    if (action == TerminalAction::Close)
        Finish();
}

void ClockInWindow::MarqueeTick()
{
    m_terminal.MarqueeStep();
    m_marquee->setText(m_session.noticeText);
}

void ClockInWindow::CardTick()
{
    if (m_finished)
        return;
    // Captured before CardTick: if a waiting card number is used up by this tick, a refused number
    // gets selected just as it does after Enter.
    const bool cardWaiting = !m_terminal.PendingCardNumber().isEmpty();
    m_terminal.CardTick();
    Render();
    if (cardWaiting && m_terminal.PendingCardNumber().isEmpty())
        SelectRefusedEntry();
}

void ClockInWindow::SelectRefusedEntry()
{
    // A punch empties the entry; a refused number stays, for the next person
    // to type over.
    if (!m_entry->text().isEmpty())
        SelectForRetyping(m_entry);
}

void ClockInWindow::mousePressEvent(QMouseEvent *event)
{
    // A left click on no child leaves. The prompt and the blinking picture let clicks through, so
    // clicks over them leave too.
    if (event->button() == Qt::LeftButton && !childAt(event->position().toPoint()))
        Exit();
    else
        QWidget::mousePressEvent(event);
}

void ClockInWindow::closeEvent(QCloseEvent *event)
{
    // A close started by Finish is accepted as it is.
    if (m_finished) {
        event->accept();
        return;
    }
    // Closed by other means than the background: leave the same way.
    event->ignore();
    Exit();
}

void ClockInWindow::keyPressEvent(QKeyEvent *event)
{
    // Opened from the menu, Esc is no way out; at a kiosk it asks, as every
    // way out does.
    if (event->key() == Qt::Key_Escape && m_terminal.ExitNeedsPassword()) {
        Exit();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ClockInWindow::Exit()
{
    // While a gate is open, m_gate is set, and further requests to exit are ignored.
    if (m_finished || m_gate)
        return;
    if (!m_terminal.ExitNeedsPassword()) {
        Leave(m_terminal.Exit());
        return;
    }
    m_gate = PasswordGate::OpenToLeave(m_session, this, Menu());
    connect(m_gate, &PasswordGate::accepted, this, [this] {
        // That gate is done; the exit may ask its own questions now.
        m_gate = nullptr;
        Leave(m_terminal.ExitWithPassword());
    });
    connect(m_gate, &PasswordGate::declined, this, [this] {
        // When the password is declined, the window stays open and only redraws.
        m_gate = nullptr;
        Render();
    });
}

void ClockInWindow::Leave(TerminalAction action)
{
    Render();
    // Every action except OpenGate finishes the window at once.
    if (action != TerminalAction::OpenGate) {
        Finish();
        return;
    }
    // m_gate stays set while this gate is open, so Exit ignores clicks, Esc and close requests
    // meanwhile.
    m_gate = PasswordGate::Open(m_session, this, Menu());
    // An empty entry backs out without the processing; the right password
    // lets the next tick run it.
    connect(m_gate, &PasswordGate::backedOut, this, &ClockInWindow::Finish);
}

void ClockInWindow::Finish()
{
    if (m_finished)
        return;
    // The flag is set before close(), so the closeEvent that close() triggers accepts instead of
    // calling Exit again.
    m_finished = true;
    m_cycleTimer.stop();
    m_marqueeTimer.stop();
    m_cardTimer.stop();
    if (m_gate)
        m_gate->done(0);
    EnableMainMenu();
    close();
}

void ClockInWindow::paintEvent(QPaintEvent *event)
{
    // The background is the same every second while the clock, the blinking
    // picture and today's cell change over it: painted once for the window's
    // size and scale, then copied wherever a child uncovers it.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // The pixmap is repainted only when the window's device-pixel size or its scale changes. For
    // example, a 680×508 window at ratio 2 gets a 1360×1016 pixmap.
    if (m_background.size() != pixels || m_backgroundScale != QPointF(m_scaleX, m_scaleY)) {
        m_background = QPixmap(pixels);
        m_background.setDevicePixelRatio(ratio);
        QPainter painter(&m_background);
        PaintClockInBackground(painter, rect(), m_scaleX, m_scaleY);
        m_backgroundScale = QPointF(m_scaleX, m_scaleY);
    }
    QPainter painter(this);
    const QRect dirty = event->rect();
    // The source rectangle is in device pixels, so the dirty rectangle is multiplied by the ratio.
    painter.drawPixmap(dirty, m_background,
                       QRectF(QPointF(dirty.topLeft()) * ratio, QSizeF(dirty.size()) * ratio));
}

} // namespace kq::ui
