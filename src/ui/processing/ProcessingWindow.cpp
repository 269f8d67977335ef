/*
 * Runs the attendance processing window: a calendar of 42 day cells, a staff-number box, a month
 * list, a colour legend and a remark editor that opens on a double-clicked day. The window paints
 * only what the ProcessingDesk hands back: lookups, month choices and remark saves go to the desk,
 * then RenderCells or RenderEditor redraw from the desk's grid, looks and editor state. The
 * window's event filter routes key presses, card clicks, double clicks and the exit spot. Load
 * must run before use: it scales the layout, opens the password gate when needed, loads the desk
 * and opens the card reader. Release undoes Load once, whichever path closes the window.
 */
#include "ui/processing/ProcessingWindow.h"

#include "core/ports/Prompter.h"
#include "core/processing/MonthView.h"
#include "core/records/Remarks.h"
#include "core/shell/Installation.h"
#include "core/shell/ProgramTitle.h"
#include "core/shell/Session.h"
#include "ui/common/ComboPopup.h"
#include "ui/common/Fonts.h"
#include "ui/common/Twips.h"
#include "ui/common/WindowScaling.h"
#include "ui/processing/ProcessingBackground.h"
#include "ui/processing/ProcessingLayout.h"
#include "ui/shell/PasswordGate.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextCursor>

#include <cmath>

namespace kq::ui {

namespace {

namespace l = processing;

const QString kCellTooltip = QStringLiteral("出勤状态：");
const QString kNote =
    QStringLiteral("（注：若要改写空缺为正常，请在备注的开始处填写：＠上午或＠下午或＠＠全天）");
constexpr const char16_t *kMonthItems[12] = {u"1(一月)", u"2(二月)",  u"3(三月)",  u"4(四月)",
                                             u"5(五月)", u"6(六月)",  u"7(七月)",  u"8(八月)",
                                             u"9(九月)", u"10(十月)", u"11(十一)", u"12(十二)"};

// Turns a layout box given in design twips into a widget rectangle through TwipRect.
QRect Box(const l::TwipBox &b)
{
    return TwipRect(b.left, b.top, b.width, b.height);
}

QColor ToColor(const Rgb &c)
{
    return QColor(c.r, c.g, c.b);
}

// Sets both the label and the edit roles of the palette, so the same call colours labels, line
// edits and cells; without auto-fill the Window colour would not be painted.
void SetColours(QWidget *w, const QColor &fore, const QColor &back)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, fore);
    pal.setColor(QPalette::Text, fore);
    pal.setColor(QPalette::Window, back);
    pal.setColor(QPalette::Base, back);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

QLabel *MakeLabel(QWidget *parent, const QString &name, const QString &text, const QFont &font,
                  const QColor &colour)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    return label;
}

// Rounds to nearest rather than truncating, so scaled geometry does not drift smaller.
int Round(double v)
{
    return static_cast<int>(std::lround(v));
}

} // namespace

ProcessingWindow::ProcessingWindow(Session &session, QWidget *mainMenu)
    : FunctionWindow(mainMenu), m_session(session), m_desk(session), m_reader(session)
{
    setObjectName(QStringLiteral("ZELK_03"));
    setWindowTitle(QStringLiteral("考勤处理"));
    resize(TwipSize(l::kDesignWidth, l::kDesignHeight));
    CentreOnScreen(this);
    BuildControls();
}

ProcessingWindow::~ProcessingWindow()
{
    Release();
}

void ProcessingWindow::BuildControls()
{
    // Created first and sized to the whole window; Load lowers it again after scaling so every
    // control stays above it.
    m_background = new ProcessingBackground(this);
    m_background->setGeometry(rect());

    // 42 cells are six weeks of seven days: column k % 7, row k / 7. For k = 9 that is column 2
    // (3576 twips) on row 1 (2640 twips). All start hidden until RenderCells finds them laid out.
    for (int k = 0; k < 42; ++k) {
        auto *cell = new QLabel(this);
        cell->setObjectName(QStringLiteral("Label3_%1").arg(k));
        cell->setFont(SongFont(15, true));
        cell->setAlignment(Qt::AlignCenter);
        cell->setFrameShape(QFrame::Box);
        cell->setGeometry(
            TwipRect(l::kCellColumns[k % 7], l::kCellRows[k / 7], l::kCellWidth, l::kCellHeight));
        cell->setToolTip(kCellTooltip);
        cell->installEventFilter(this);
        cell->hide();
        m_cells[static_cast<size_t>(k)] = cell;
    }

    m_title = MakeLabel(this, QStringLiteral("Label2"), QStringLiteral("考勤数据处理"), SongFont(12, true),
                        QColor(120, 40, 0));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setGeometry(Box(l::kTitle));

    m_note = MakeLabel(this, QStringLiteral("Label1"), kNote, SongFont(12), QColor(90, 30, 0));
    m_note->setWordWrap(true);
    m_note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_note->setGeometry(Box(l::kNote));

    m_staffCaption = MakeLabel(this, QStringLiteral("Label6"), QStringLiteral("工号："), SongFont(12, true),
                               QColor(90, 30, 0));
    m_staffCaption->setGeometry(Box(l::kStaffCaption));

    m_staffNumber = new QLineEdit(this);
    m_staffNumber->setObjectName(QStringLiteral("Text1"));
    // The box stops typing at kStaffNumberBoxLength; Return sends the text to LookUp.
    m_staffNumber->setMaxLength(kStaffNumberBoxLength);
    m_staffNumber->setAlignment(Qt::AlignCenter);
    m_staffNumber->setFont(SongFont(14.25));
    m_staffNumber->setGeometry(Box(l::kStaffNumber));
    m_staffNumber->installEventFilter(this);
    connect(m_staffNumber, &QLineEdit::returnPressed, this, &ProcessingWindow::LookUp);

    m_months = new QComboBox(this);
    m_months->setObjectName(QStringLiteral("Combo1"));
    m_months->setFont(SongFont(10.5));
    for (const char16_t *item : kMonthItems)
        m_months->addItem(QString::fromUtf16(item));
    // No item is current at first, so the placeholder shows until a month is picked; activated
    // fires only on a user pick, not on the setCurrentIndex(-1) here.
    m_months->setPlaceholderText(QStringLiteral("考勤月份"));
    m_months->setCurrentIndex(-1);
    m_months->setGeometry(Box(l::kMonthList));
    connect(m_months, &QComboBox::activated, this, &ProcessingWindow::MonthChosen);

    m_editor = new QPlainTextEdit(this);
    m_editor->setObjectName(QStringLiteral("Text2"));
    m_editor->setFont(SongFont(12));
    m_editor->setGeometry(Box(l::kEditor));
    m_editor->setStyleSheet(QStringLiteral("QPlainTextEdit { background: rgb(224,224,224); color: black; }"));
    m_editor->installEventFilter(this);
    m_editor->hide();
    // Every text change passes through LimitEditor, which trims and beeps when the remark is too
    // long.
    connect(m_editor, &QPlainTextEdit::textChanged, this, &ProcessingWindow::LimitEditor);

    m_editorCaption =
        MakeLabel(this, QStringLiteral("Label7"), QString(), SongFont(10.5, true), QColor(255, 235, 200));
    m_editorCaption->setGeometry(Box(l::kEditorCaption));
    m_editorCaption->setAlignment(Qt::AlignCenter);
    // Over the hint the background draws in the same place.
    QPalette captionColours = m_editorCaption->palette();
    captionColours.setColor(QPalette::Window, QColor(90, 65, 40));
    m_editorCaption->setPalette(captionColours);
    m_editorCaption->setAutoFillBackground(true);
    m_editorCaption->hide();

    BuildLegend();

    m_exit = new QWidget(this);
    m_exit->setObjectName(QStringLiteral("Image2"));
    m_exit->setGeometry(Box(l::kExit));
    m_exit->setCursor(Qt::PointingHandCursor);
    m_exit->setToolTip(QStringLiteral("结束"));
    m_exit->installEventFilter(this);

    setTabOrder(m_staffNumber, m_months);
}

void ProcessingWindow::BuildLegend()
{
    // Sample cells in the colours the core gives such days, each with its
    // meaning: the greens of the month are told apart here, not guessed.
    const std::vector<LegendEntry> legend = MonthLegend();
    // Two columns, the first one taking the odd entry: 5 entries give 3 rows, so k = 0..2 sit in
    // column 0 and k = 3, 4 in column 1, each 300 twips below the last. rows is ceil(n / 2), so k
    // / rows never passes 1; with no entries the loop never divides by zero.
    const int rows = static_cast<int>((legend.size() + 1) / 2);
    for (size_t k = 0; k < legend.size(); ++k) {
        const LegendEntry &entry = legend[k];
        const double left = l::kLegendLefts[static_cast<int>(k) / rows];
        const double top = l::kLegendTop + (static_cast<int>(k) % rows) * l::kLegendStep;
        QLabel *swatch = MakeLabel(this, QStringLiteral("Label8_%1").arg(k), QStringLiteral("18"),
                                   SongFont(9, true), ToColor(entry.fore));
        swatch->setAlignment(Qt::AlignCenter);
        swatch->setFrameShape(QFrame::Box);
        SetColours(swatch, ToColor(entry.fore), ToColor(entry.back));
        swatch->setGeometry(TwipRect(left, top, l::kLegendSwatchWidth, l::kLegendSwatchHeight));
        swatch->setToolTip(entry.meaning);
        QLabel *meaning = MakeLabel(this, QStringLiteral("Label9_%1").arg(k), entry.meaning, SongFont(9),
                                    QColor(90, 30, 0));
        // The meaning text starts 45 twips right of its swatch, on the same top.
        meaning->setGeometry(
            TwipRect(left + l::kLegendSwatchWidth + 45, top, l::kLegendTextWidth, l::kLegendSwatchHeight));
        m_legend.append(swatch);
        m_legend.append(meaning);
    }
    QLabel *title =
        MakeLabel(this, QStringLiteral("Label8"), QStringLiteral("颜色说明（指向日期可看详情）："),
                  SongFont(9, true), QColor(90, 30, 0));
    title->setGeometry(Box(l::kLegendTitle));
    m_legend.append(title);
}

void ProcessingWindow::Load()
{
    // The day cells are scaled once, below, while this window lives.
    m_session.layoutScaled = false;
    // Each control with its design point size (0 for ones whose font is not rescaled) and a flag
    // handed on to ScaleFunctionWindow; the legend labels join at 9 points.
    QList<ScaledControl> scaled = {{m_exit, 0, true},          {m_title, 12, true},
                                   {m_note, 0, true},          {m_editor, 0, false},
                                   {m_staffNumber, 0, false},  {m_months, 0, false},
                                   {m_staffCaption, 0, false}, {m_editorCaption, 10.5, true}};
    for (QLabel *label : m_legend)
        scaled.append({label, 9, true});
    const WindowScale scale =
        ScaleFunctionWindow(this, m_session, TwipSize(l::kDesignWidth, l::kDesignHeight), scaled);
    // When no scaling applies, the cells and boxes keep their design geometry.
    if (scale.apply) {
        // The two boxes keep their height and take the wider place.
        for (QWidget *box : {static_cast<QWidget *>(m_editor), static_cast<QWidget *>(m_staffNumber)})
            box->resize(Round(box->width() * scale.x), box->height());
        ScaleCellsOnce(scale.x, scale.y);
    }
    // Resized after scaling, then lowered beneath the rescaled cells and controls.
    m_background->setGeometry(rect());
    m_background->lower();
    FitPopupToItems(m_months);

    DisableMainMenu();
    // The gate opens only when the main menu set this window as the state being loaded; backing
    // out of it releases and closes this window.
    if (m_session.menuState == MenuState::Processing) {
        m_gate = PasswordGate::Open(m_session, this, Menu());
        connect(m_gate, &PasswordGate::backedOut, this, [this] {
            Release();
            close();
        });
    }

    // A failed load is only warned about: the cells are still rendered from whatever grid the desk
    // holds.
    if (Status s = m_desk.Load(); !s)
        m_session.prompter->Warn(s.error(), ProgramTitle());
    RenderCells();
    m_reader.Open();
    m_staffNumber->setFocus();
}

void ProcessingWindow::ScaleCellsOnce(double sx, double sy)
{
    // The flag belongs to the session, so once set here the cells are never multiplied a second
    // time; their font is set from a fixed 20 points times sx, not from the current size.
    if (m_session.layoutScaled)
        return;
    for (QLabel *cell : m_cells) {
        const QRect g = cell->geometry();
        cell->setGeometry(Round(g.x() * sx), Round(g.y() * sy), Round(g.width() * sx),
                          Round(g.height() * sy));
        QFont f = cell->font();
        f.setPointSizeF(20 * sx);
        cell->setFont(f);
    }
    m_session.layoutScaled = true;
}

void ProcessingWindow::LookUp()
{
    // Refused leaves both the box and the cells as they were. NotFound clears the typed number and
    // marks the box; Found keeps it. Both re-render, since the desk may now hold another member's
    // month.
    switch (m_desk.Lookup(m_staffNumber->text())) {
    case LookupOutcome::Refused:
        return;
    case LookupOutcome::NotFound:
        SetColours(m_staffNumber, Qt::black, ToColor(kEntryNotFoundBack));
        m_staffNumber->clear();
        break;
    case LookupOutcome::Found:
        SetColours(m_staffNumber, Qt::black, ToColor(kEntryFoundBack));
        break;
    }
    RenderCells();
}

void ProcessingWindow::MonthChosen(int item)
{
    // Combo items are 0-based; the desk takes months 1 to 12.
    m_desk.ChooseMonth(item + 1);
    RenderCells();
}

// The title is refreshed from the desk on every render. A cell shows only when the grid as a whole
// is ok and this cell is laid out in the month; the desk's look colours override the grid's own
// colours where it marks the cell coloured.
void ProcessingWindow::RenderCells()
{
    m_title->setText(m_desk.Title());
    const MonthGrid &grid = m_desk.Grid();
    for (size_t k = 0; k < m_cells.size(); ++k) {
        QLabel *cell = m_cells[k];
        const GridCell &g = grid.cells[k];
        if (!grid.ok || !g.laidOut) {
            cell->hide();
            continue;
        }
        const DayCellLook &look = m_desk.Looks()[k];
        cell->setText(g.caption);
        if (look.coloured)
            SetColours(cell, ToColor(look.fore), ToColor(look.back));
        else
            SetColours(cell, ToColor(g.fore), ToColor(g.back));
        // A member's day says what it is, one still to come included.
        cell->setToolTip(look.tooltip.isEmpty() ? kCellTooltip : look.tooltip);
        cell->show();
    }
}

void ProcessingWindow::OpenEditor(int cell)
{
    // The desk decides whether this cell may be edited; a refusal leaves the editor as it was.
    if (!m_desk.OpenEditor(cell))
        return;
    RenderEditor(true);
}

void ProcessingWindow::RenderEditor(bool refill)
{
    const RemarkEditor &e = m_desk.Editor();
    // The text is replaced when asked or when the editor is being hidden, so a hidden editor never
    // keeps stale text; the blocker keeps LimitEditor from firing on this programmatic change.
    if (refill || !e.visible) {
        const QSignalBlocker block(m_editor);
        m_editor->setPlainText(e.text);
        m_editor->moveCursor(QTextCursor::End);
    }
    m_editor->setVisible(e.visible);
    // Who changed the day, and how, is there for whoever asks.
    m_editor->setToolTip(e.history.isEmpty() ? QString()
                                             : QStringLiteral("这一天的更改：\n") + e.history.join(u'\n'));
    // A locked remark stays in reach of the keyboard, so that a key typed
    // into it can be told why nothing changes.
    m_editor->setReadOnly(e.locked);
    // Replacing the style sheet keeps the grey background and only switches the text between dim
    // grey for a locked remark and black.
    m_editor->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: rgb(224,224,224); color: %1; }")
            .arg(e.locked ? QStringLiteral("rgb(110,110,110)") : QStringLiteral("black")));
    m_editorCaption->setText(e.caption);
    m_editorCaption->setVisible(e.visible);
    if (e.visible)
        m_editor->setFocus();
}

void ProcessingWindow::LimitEditor()
{
    // The pointer of a remark holds at most 99 characters: the box takes no more.
    const QString text = m_editor->toPlainText();
    // Cut to kMaxRemarkCharacters UTF-16 units; if the last kept unit is the first half of a
    // surrogate pair it is dropped too, so no half character is left. The blocker stops the
    // shortened text from re-entering this method.
    if (text.size() <= kMaxRemarkCharacters)
        return;
    qsizetype keep = kMaxRemarkCharacters;
    if (text[keep - 1].isHighSurrogate())
        --keep;
    const QSignalBlocker block(m_editor);
    m_editor->setPlainText(text.left(keep));
    m_editor->moveCursor(QTextCursor::End);
    m_session.prompter->Beep();
}

// Returns true when the key is consumed. The order matters: a locked remark swallows every key
// with a reason and a beep before Escape is even looked at; Escape restores the desk's text.
bool ProcessingWindow::EditorKey(int key)
{
    if (m_desk.Editor().locked) {
        m_editorCaption->setText(kLockedRemarkReason);
        m_session.prompter->Beep();
        return true;
    }
    if (key == Qt::Key_Escape) {
        m_desk.CancelEditor();
        RenderEditor(true);
        return true;
    }
    // Any key at all hides the editor in this state, before the Enter check below.
    if (m_desk.EditorStoresNothing()) {
        // Nobody chosen: the editor goes, its text as it was.
        m_desk.HideEditor();
        m_editor->hide();
        m_editorCaption->hide();
        return true;
    }
    // Other keys return false so the editor receives and types them.
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    switch (m_desk.SaveEditor(m_editor->toPlainText())) {
    case SaveOutcome::Stored:
        RenderEditor(true);
        break;
    case SaveOutcome::NotStored:
        m_editor->hide();
        m_editorCaption->hide();
        break;
    // A refused save keeps the typed text and the focus so it can be corrected.
    case SaveOutcome::Refused:
        m_editor->setFocus();
        break;
    }
    return true;
}

bool ProcessingWindow::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Every key press in the editor goes through EditorKey, which decides whether the editor sees
    // it.
    if (watched == m_editor && type == QEvent::KeyPress)
        return EditorKey(static_cast<QKeyEvent *>(event)->key());
    // This branch does not return: the click still reaches the line edit after the card number is
    // filled in and looked up.
    if (watched == m_staffNumber && type == QEvent::MouseButtonPress && m_reader.HasCard()) {
        // A card waiting from the reader is looked up as if typed.
        m_staffNumber->setText(m_reader.Take());
        LookUp();
    } else if (watched == m_exit && type == QEvent::MouseButtonRelease) {
        Exit();
        return true;
    } else if (type == QEvent::MouseButtonDblClick) {
        for (size_t k = 0; k < m_cells.size(); ++k) {
            if (watched == m_cells[k]) {
                OpenEditor(static_cast<int>(k));
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ProcessingWindow::Exit()
{
    Release();
    close();
}

void ProcessingWindow::Release()
{
    // Release is reached from Exit, closeEvent, the gate's back-out and the destructor; the flag
    // makes every call after the first do nothing, so the desk and reader close and the menu is
    // re-enabled once.
    if (m_released)
        return;
    m_released = true;
    m_desk.Close();
    m_reader.Close();
    EnableMainMenu();
}

void ProcessingWindow::closeEvent(QCloseEvent *event)
{
    Release();
    event->accept();
}

} // namespace kq::ui
