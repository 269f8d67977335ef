/*
 * Drives the monthly summary window: a grid of member rows with six value columns and a totals
 * row, fed by m_browser, with lists to choose the department and month, printing and export of the
 * summary or the daily detail, and the organisation-wide month close. Load scales the controls,
 * opens the password gate when the menu state asks for it, opens the browser and fills the lists.
 * Choosing a department or month resets the row scroll bar with its signals blocked, then redraws
 * once through RefreshRows. Release is guarded, so each way out of the window can call it.
 */
#include "ui/summary/SummaryWindow.h"

#include "backup/MonthCloseDesk.h"
#include "core/journal/Journal.h"
#include "core/ports/Clock.h"
#include "core/ports/PrintTarget.h"
#include "core/ports/Prompter.h"
#include "core/register/ClosedMonths.h"
#include "core/shell/Now.h"
#include "core/shell/ProgramTitle.h"
#include "core/shell/Session.h"
#include "export/DetailExport.h"
#include "export/SummaryExport.h"
#include "ui/common/ComboPopup.h"
#include "ui/common/Fonts.h"
#include "ui/common/Twips.h"
#include "ui/common/WindowScaling.h"
#include "ui/shell/PasswordGate.h"
#include "ui/summary/RowScrollBar.h"
#include "ui/summary/SummaryBackground.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStandardPaths>

namespace kq::ui {

namespace {
constexpr double kDesignWidth = 10200;
constexpr double kDesignHeight = 7605;
// Row r's boxes start at kRowTop + r·kRowStep, so the third row (r = 2) sits at 1416 + 1080 =
// 2496; the totals row has its own top.
constexpr double kRowTop = 1416;
constexpr double kRowStep = 540;
constexpr double kBoxHeight = 375;
constexpr double kTotalsTop = 5400;

struct Column
{
    double x, width;
    const char *colour;     // text
    const char *background; // box
};
// Text1 .. Text6: normal, late, early, vacancy, absence, rate.
constexpr Column kColumns[6] = {
    {2760, 800, "rgb(0,128,0)", "white"},     {3645, 800, "black", "rgb(192,255,255)"},
    {4515, 800, "black", "rgb(192,255,255)"}, {5370, 800, "blue", "rgb(255,255,192)"},
    {6240, 900, "red", "rgb(224,224,224)"},   {7305, 2100, "black", "rgb(255,192,192)"},
};

const QString kChooseFirst = QStringLiteral("请先选择部门。");

QString ApplicationTitle()
{
    return ProgramTitle();
}

// Every grid cell is a read-only, unfocusable, centred line edit, and the style string supplies
// its colours.
QLineEdit *Box(QWidget *parent, const QString &name, const QRect &place, const QString &style)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::NoFocus);
    box->setAlignment(Qt::AlignCenter);
    box->setFont(SongFont(10));
    box->setStyleSheet(QStringLiteral("QLineEdit { %1 }").arg(style));
    box->setGeometry(place);
    return box;
}
} // namespace

SummaryWindow::SummaryWindow(Session &session, QWidget *mainMenu)
    : FunctionWindow(mainMenu), m_session(session),
      m_browser(session.dataDir, session.sysParam.cutoffDay, session.sysParam.restDays)
{
    setObjectName(QStringLiteral("ZELK_04"));
    setWindowTitle(QStringLiteral("汇总打印"));
    resize(TwipSize(kDesignWidth, kDesignHeight));
    CentreOnScreen(this);
    BuildControls();
}

SummaryWindow::~SummaryWindow()
{
    Release();
}

void SummaryWindow::BuildControls()
{
    m_background = new SummaryBackground(this);
    // This covers the window at its design size; Load sets it again after scaling and lowers it
    // beneath the controls.
    m_background->setGeometry(rect());

    m_org = new QLabel(this);
    m_org->setObjectName(QStringLiteral("Label3"));
    m_org->setFont(SongFont(12, true));
    m_org->setStyleSheet(QStringLiteral("color: rgb(0,0,128); background: transparent;"));
    // Wide enough for the name and a closed month's mark after it.
    m_org->setGeometry(TwipRect(3072, 324, 7000, 400));
    // m_org is the first entry of m_labels; Load skips that entry so it can scale it at 12 points
    // rather than 10.
    m_labels.append(m_org);

    for (int r = 0; r < SummaryBrowser::kVisibleRows; ++r) {
        const double y = kRowTop + r * kRowStep;
        // A name cell is called Text<row>_0 and a value cell Text<column>_<row>, both counted from
        // 1: Text2_0 is the second row's name, while Text2_1 is the first row's late count.
        m_names[static_cast<size_t>(r)] =
            Box(this, QStringLiteral("Text%1_0").arg(r + 1), TwipRect(1365, y, 1125, kBoxHeight),
                QStringLiteral("color: blue; background: rgb(255,224,192);"));
        for (int c = 0; c < 6; ++c) {
            const Column &col = kColumns[c];
            m_values[static_cast<size_t>(c)][static_cast<size_t>(r)] =
                Box(this, QStringLiteral("Text%1_%2").arg(c + 1).arg(r + 1),
                    TwipRect(col.x, y, col.width, kBoxHeight),
                    QStringLiteral("color: %1; background: %2;")
                        .arg(QString::fromLatin1(col.colour), QString::fromLatin1(col.background)));
        }
    }
    // These tooltips go on single cells, indexed [column][row]: the late and rate cells of the
    // first row, then the rate cell of the fifth row.
    m_values[2][0]->setToolTip(QStringLiteral("半天考勤为一个计算单位"));
    m_values[5][0]->setToolTip(QStringLiteral("半天考勤为一个计算单位"));
    m_values[5][4]->setToolTip(QStringLiteral("半天缺勤=4次迟到"));

    m_totals[0] = Box(this, QStringLiteral("Text8_0"), TwipRect(1365, kTotalsTop, 1125, kBoxHeight),
                      QStringLiteral("color: black; background: rgb(255,224,192);"));
    m_totals[0]->setText(kDepartmentTotalsCaption);
    QFont bold = SongFont(10, true);
    m_totals[0]->setFont(bold);
    for (int c = 0; c < 6; ++c) {
        const Column &col = kColumns[c];
        m_totals[static_cast<size_t>(c) + 1] = Box(
            this, QStringLiteral("Text8_%1").arg(c + 1), TwipRect(col.x, kTotalsTop, col.width, kBoxHeight),
            QStringLiteral("color: %1; background: %2; font-weight: bold;")
                .arg(QString::fromLatin1(col.colour), QString::fromLatin1(col.background)));
    }
    // The last box of the row has no column of its own: it stays empty.
    m_totals[7] = Box(this, QStringLiteral("Text8_7"), TwipRect(9420, kTotalsTop, 10, kBoxHeight), QString());
    // The box is also disabled and hidden, so it neither shows nor takes input, yet Load still
    // scales it with the other totals.
    m_totals[7]->setEnabled(false);
    m_totals[7]->hide();

    const auto label = [this](const QString &name, const QString &text, const QRect &place) {
        auto *l = new QLabel(text, this);
        l->setObjectName(name);
        l->setFont(SongFont(10));
        l->setStyleSheet(QStringLiteral("background: transparent;"));
        l->setGeometry(place);
        m_labels.append(l);
    };
    label(QStringLiteral("Label2_0"), QStringLiteral("部门："), TwipRect(990, 6390, 1200, 255));
    label(QStringLiteral("Label2_1"), QStringLiteral("人员："), TwipRect(2895, 6390, 1200, 255));
    label(QStringLiteral("Label2_2"), QStringLiteral("月份："), TwipRect(4575, 6390, 1200, 255));

    m_departments = new QComboBox(this);
    m_departments->setObjectName(QStringLiteral("Combo1"));
    m_departments->setFont(SongFont(10));
    m_departments->setPlaceholderText(QStringLiteral("部门名称"));
    m_departments->setGeometry(TwipRect(990, 6660, 1800, 330));
    // activated fires only on a user's choice, not on the setCurrentIndex calls in Load, so
    // filling the list does not choose a department.
    connect(m_departments, &QComboBox::activated, this, &SummaryWindow::DepartmentChosen);

    m_scroll = new RowScrollBar(SummaryBrowser::kVisibleRows, this);
    m_scroll->setObjectName(QStringLiteral("HScroll1"));
    m_scroll->setGeometry(TwipRect(2895, 6735, 1455, 255));
    // These are provisional values. Load sets the range to the browser's last record number, and
    // DepartmentChosen sets it from the member count through SetRows. The thumb's length comes
    // from RowScrollBar's rows-shown page, whatever page step is set here.
    m_scroll->setRange(1, 300);
    m_scroll->setSingleStep(1);
    m_scroll->setPageStep(6);
    m_scroll->setValue(1);
    connect(m_scroll, &QScrollBar::valueChanged, this, &SummaryWindow::RefreshRows);

    m_months = new QComboBox(this);
    m_months->setObjectName(QStringLiteral("Combo2"));
    m_months->setFont(SongFont(10));
    const char16_t *months[] = {u"1(一月)", u"2(二月)", u"3(三月)", u"4(四月)",  u"5(五月)",  u"6(六月)",
                                u"7(七月)", u"8(八月)", u"9(九月)", u"10(十月)", u"11(十一)", u"12(十二)"};
    for (const char16_t *m : months)
        m_months->addItem(QString::fromUtf16(m));
    // No month is chosen at the start; ShowMonth keeps it that way and puts the month with its
    // year in the placeholder.
    m_months->setCurrentIndex(-1);
    m_months->setPlaceholderText(QStringLiteral("考勤月份"));
    // The list's text is the month chosen, not a hint: not greyed.
    QPalette monthColours = m_months->palette();
    monthColours.setColor(QPalette::PlaceholderText, monthColours.color(QPalette::ButtonText));
    m_months->setPalette(monthColours);
    // Wide enough for the year with the month ("2024年12月份") and for
    // every item whole.
    m_months->setGeometry(TwipRect(4575, 6660, 1700, 330));
    connect(m_months, &QComboBox::activated, this, &SummaryWindow::MonthChosen);

    const struct
    {
        const char *name;
        const char16_t *caption;
        double x;
        void (SummaryWindow::*handler)();
    } buttons[] = {{"Command2", u"打 印", 6330, &SummaryWindow::PrintClicked},
                   {"Command3", u"导 出", 7410, &SummaryWindow::ExportClicked},
                   {"Command1", u"结 束", 8490, &SummaryWindow::ExitClicked}};
    for (const auto &b : buttons) {
        auto *button = new QPushButton(QString::fromUtf16(b.caption), this);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setFont(SongFont(10));
        button->setGeometry(TwipRect(b.x, 6560, 960, 450));
        // Each button's clicked signal goes to the member function named in its row of the table.
        connect(button, &QPushButton::clicked, this, b.handler);
        m_buttons.append(button);
    }
    m_buttons[1]->setToolTip(
        QStringLiteral("把所选部门的月汇总或考勤明细表存为 Excel 工作簿（.xlsx）或 CSV 文件"));

    // What the two buttons print and export: the summary sheet, or the
    // daily detail with a column per day.
    const auto choice = [this](const char *name, const QString &caption, double x) {
        auto *option = new QRadioButton(caption, this);
        option->setObjectName(QString::fromLatin1(name));
        option->setFont(SongFont(10));
        // Between the table's frame and the panel of the lists.
        option->setGeometry(TwipRect(x, 5995, 1000, 280));
        return option;
    };
    m_summaryChoice = choice("Option1_0", QStringLiteral("汇总表"), 6330);
    m_detailChoice = choice("Option1_1", QStringLiteral("明细表"), 7410);
    m_summaryChoice->setChecked(true);
    m_detailChoice->setToolTip(QStringLiteral("每人一行、每天一格的考勤明细表（A4 横向）"));

    // Beside the two choices, between the table and the panel: a close is
    // for the whole organisation, not for the department shown.
    m_closeMonth = new QPushButton(this);
    m_closeMonth->setObjectName(QStringLiteral("CloseMonth"));
    m_closeMonth->setFont(SongFont(10));
    m_closeMonth->setGeometry(TwipRect(8490, 5985, 960, 300));
    connect(m_closeMonth, &QPushButton::clicked, this, &SummaryWindow::CloseMonthClicked);
    // It joins m_buttons so that Load scales it with the others; ShowMonth sets its caption and
    // tooltip.
    m_buttons.append(m_closeMonth);
}

void SummaryWindow::Load()
{
    // These are the controls ScaleFunctionWindow resizes, each with the point size it is given;
    // the scroll bar is listed with 0.
    QList<ScaledControl> scaled;
    for (QLineEdit *box : m_names)
        scaled.append({box, 10});
    for (const auto &column : m_values) {
        for (QLineEdit *box : column)
            scaled.append({box, 10});
    }
    for (QLineEdit *box : m_totals)
        scaled.append({box, 10});
    scaled.append({m_org, 12});
    for (QLabel *label : m_labels.mid(1))
        scaled.append({label, 10});
    scaled.append({m_departments, 10});
    scaled.append({m_months, 10});
    scaled.append({m_scroll, 0});
    for (QPushButton *button : m_buttons)
        scaled.append({button, 10});
    scaled.append({m_summaryChoice, 10});
    scaled.append({m_detailChoice, 10});
    const WindowScale scale = ScaleFunctionWindow(this, m_session, TwipSize(kDesignWidth, kDesignHeight),
                                                  scaled, ScaleWhen::ScreenIsWider);
    // When scaling applied, the scroll bar is raised by 100 design twips times the vertical scale,
    // on top of the place the scaling gave it.
    if (scale.apply)
        m_scroll->move(m_scroll->x(), m_scroll->y() - static_cast<int>(Twips(100) * scale.y));
    m_background->setGeometry(rect());
    m_background->lower();
    FitPopupToItems(m_months);

    // The main menu stays disabled while this window is open; Release enables it again.
    DisableMainMenu();
    if (m_session.menuState == MenuState::Summary) {
        // In the summary menu state the password gate opens over this window, and backing out of
        // it releases the browser and menu and closes the window.
        PasswordGate *gate = PasswordGate::Open(m_session, this, Menu());
        connect(gate, &PasswordGate::backedOut, this, [this] {
            Release();
            close();
        });
    }

    // A failed open is only warned of; the range and lists below are still filled from whatever
    // the browser then holds.
    if (Status s = m_browser.Open(Now()); !s)
        Warn(s.error());
    {
        // Signals are blocked so that setting the range and value does not run RefreshRows before
        // a department is chosen.
        const QSignalBlocker block(m_scroll);
        m_scroll->setRange(1, m_browser.LastRecordNo());
        m_scroll->setValue(1);
    }
    m_departments->addItems(m_browser.Departments());
    FitPopupToItems(m_departments);
    // No department is chosen after filling the list, so the placeholder shows and Load draws no
    // rows.
    m_departments->setCurrentIndex(-1);
    m_departments->setPlaceholderText(QStringLiteral(" 部门清单"));
    ShowMonth();
}

// Every browser call takes its moment from the session through AsOfNow.
AsOf SummaryWindow::Now() const
{
    return AsOfNow(m_session);
}

void SummaryWindow::ShowMonth()
{
    // The list keeps no item chosen: its text is the month with its year.
    m_months->setCurrentIndex(-1);
    m_months->setPlaceholderText(m_browser.MonthCaption());
    m_months->setToolTip(m_browser.PeriodCaption());
    // A month the office has signed says so beside the organisation.
    const std::optional<reg::ClosedMonth> closed = reg::CloseOf(m_session.dataDir, m_browser.Month());
    // CloseOf is asked on each call, so calling ShowMonth after a close or reopen brings the
    // label, the button caption and its tooltip up to date.
    m_org->setText(closed ? m_session.orgName + QStringLiteral("    ") + reg::ClosedMark(*closed)
                          : m_session.orgName);
    m_closeMonth->setText(closed ? QStringLiteral("反月结") : QStringLiteral("月 结"));
    m_closeMonth->setToolTip(closed ? QStringLiteral("说明原因后重新打开这个月，它的考勤又可以改动")
                                    : QStringLiteral("全单位这个月的考勤核对签字后月结：之后不能再改动，"
                                                     "月结时的数据另行备份"));
}

bool SummaryWindow::Refused()
{
    // An empty refusal text lets the action go on; any other text is shown as a warning, and the
    // caller stops.
    if (m_browser.Refusal().isEmpty())
        return false;
    Warn(m_browser.Refusal());
    return true;
}

// Warnings carry the program's title as their caption.
void SummaryWindow::Warn(const QString &text)
{
    m_session.prompter->Warn(text, ApplicationTitle());
}

void SummaryWindow::DepartmentChosen(int index)
{
    // A negative index means no item, and nothing changes.
    if (index < 0)
        return;
    m_browser.ChooseDepartment(m_departments->itemText(index), Now());
    {
        // The value returns to the first row with signals blocked, and the rows are then drawn
        // once below. With, say, 8 rows shown and 20 members, SetRows gives a range of 1 to 13;
        // with 5 members it gives 1 to 1.
        const QSignalBlocker block(m_scroll);
        m_scroll->SetRows(m_browser.MemberCount());
        m_scroll->setValue(1);
    }
    RefreshRows();
}

void SummaryWindow::MonthChosen(int index)
{
    if (index < 0)
        return;
    // ShowMonth runs whether or not the choice took, because the activated item has become current
    // and ShowMonth clears it back to the placeholder caption.
    const bool chosen = m_browser.ChooseMonth(m_months->itemText(index), Now());
    ShowMonth();
    if (!chosen) {
        // A refused month only beeps; the rows and the scroll position stay as they were.
        m_session.prompter->Beep();
        return;
    }
    {
        const QSignalBlocker block(m_scroll);
        m_scroll->setValue(1);
    }
    RefreshRows();
}

void SummaryWindow::RefreshRows()
{
    // A text longer than its box shows its beginning, as a number is read.
    const auto show = [](QLineEdit *box, const QString &text) {
        box->setText(text);
        box->setCursorPosition(0);
    };
    // Rows are fetched from the scroll bar's value, which is the first row on screen. The totals
    // fill boxes 1 to 6, because box 0 holds the caption.
    const auto rows = m_browser.Rows(m_scroll->value());
    for (size_t r = 0; r < rows.size(); ++r) {
        show(m_names[r], rows[r].name);
        for (size_t c = 0; c < 6; ++c)
            show(m_values[c][r], rows[r].values[c]);
    }
    const auto totals = m_browser.TotalsTexts();
    for (size_t c = 0; c < totals.size(); ++c)
        show(m_totals[c + 1], totals[c]);
}

void SummaryWindow::PrintClicked()
{
    if (Refused())
        return;
    // Printing needs a department; the sheet is built for the one chosen, in the form the radio
    // buttons pick.
    if (!m_browser.DepartmentChosen()) {
        Warn(kChooseFirst);
        return;
    }
    const bool detail = DetailChosen();
    const PrintDocument sheet = detail ? m_browser.DetailSheet(m_session.orgName, m_session.userSerial, Now())
                                       : m_browser.Sheet(m_session.orgName, m_session.userSerial, Now());
    RefreshRows(); // counted afresh for the paper: the screen shows the same
    if (m_session.printTarget->Print(sheet) == PrintTarget::Outcome::Failed)
        Warn(QStringLiteral("打印失败：打印机没有接受这份%1，请检查打印机后再试。")
                 .arg(detail ? QStringLiteral("明细表") : QStringLiteral("汇总表")));
}

void SummaryWindow::ExportClicked()
{
    if (Refused())
        return;
    if (!m_browser.DepartmentChosen()) {
        Warn(kChooseFirst);
        return;
    }
    const AttendanceMonth month = m_browser.Month();
    const QString folder = ExportFolder(*m_session.settings,
                                        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    const bool detail = DetailChosen();
    const QString suggested = QDir(folder).filePath(SuggestedExportName(
        m_browser.Summary().department, month, detail ? QStringLiteral("明细") : QStringLiteral("汇总")));
    QString chosenFilter;
    const QString name = m_session.prompter->SaveFileName(detail ? QStringLiteral("导出考勤明细表")
                                                                 : QStringLiteral("导出月汇总"),
                                                          suggested, ExportFilters(), &chosenFilter);
    // An empty name means no file was chosen, so nothing is written.
    if (name.isEmpty())
        return;
    // ChooseExport takes the name and the filter picked, and gives both the path to write and
    // whether CSV or a workbook is written.
    const ExportChoice choice = ChooseExport(name, chosenFilter);
    const WorkbookHeading heading{m_session.orgName, month, m_browser.Cutoff(),
                                  reg::PaperMark(m_session.dataDir, month)};
    Status s;
    if (detail) {
        const std::vector<DepartmentDetail> details = {m_browser.Detail(Now())};
        s = choice.csv ? WriteDetailCsv(choice.path, details)
                       : WriteDetailWorkbook(choice.path, details, heading);
    } else {
        const std::vector<DepartmentSummary> summaries = {m_browser.Recount(Now())};
        s = choice.csv ? WriteSummaryCsv(choice.path, summaries)
                       : WriteSummaryWorkbook(choice.path, summaries, heading);
    }
    // Detail and Recount count the department afresh, so the grid is redrawn before any warning,
    // whether the write succeeded or failed.
    RefreshRows();
    if (!s) {
        Warn(s.error());
        return;
    }
    // The folder is remembered only after a successful write, so a failed export leaves the next
    // suggestion unchanged.
    RememberExportFolder(*m_session.settings, choice.path);
    m_session.prompter->Inform(
        ExportedText(choice.path, detail ? QStringLiteral("考勤明细表") : QStringLiteral("月汇总")),
        ApplicationTitle());
}

void SummaryWindow::CloseMonthClicked()
{
    if (Refused())
        return;
    const AttendanceMonth month = m_browser.Month();
    const journal::Actor who = journal::ThisProcess(windowTitle());
    // A month already closed is offered for reopening; otherwise the close path below runs.
    if (const std::optional<reg::ClosedMonth> closed = reg::CloseOf(m_session.dataDir, month)) {
        const QString reason =
            m_session.prompter->AskText(backup::ReopenQuestion(*closed), ApplicationTitle());
        // A blank or all-space reason ends the click without reopening; the reason that is
        // recorded and shown is trimmed.
        if (reason.trimmed().isEmpty())
            return;
        if (Status s = backup::ReopenNow(m_session.dataDir, month, reason, who); !s) {
            Warn(s.error());
            return;
        }
        ShowMonth();
        m_session.prompter->Inform(
            QStringLiteral("%1已反月结：%2").arg(reg::MonthName(month), reason.trimmed()),
            ApplicationTitle());
        return;
    }
    const QDateTime now = m_session.clock->Now();
    // The question is built from the data folder, the cutoff day, the rest days and today's date.
    // An error here is warned of, and nothing is closed.
    const Result<QString> question = backup::CloseQuestion(
        m_session.dataDir, month, m_session.sysParam.cutoffDay, m_session.sysParam.restDays, now.date());
    if (!question) {
        Warn(question.error());
        return;
    }
    // The confirmation defaults to No, so only an explicit yes closes the month.
    if (!m_session.prompter->Ask(*question, ApplicationTitle(), Prompter::Default::No))
        return;
    const Result<backup::MonthCloseReport> report =
        backup::CloseNow({m_session.programDir, m_session.dataDir}, month, m_session.sysParam.cutoffDay,
                         now.date(), now, m_session.backupFolder, who);
    if (!report) {
        Warn(report.error());
        return;
    }
    ShowMonth();
    // An empty backup path turns the closing text into a warning instead of an information
    // message.
    if (report->backupPath.isEmpty())
        Warn(backup::ClosedText(*report));
    else
        m_session.prompter->Inform(backup::ClosedText(*report), ApplicationTitle());
}

bool SummaryWindow::DetailChosen() const
{
    return m_detailChoice->isChecked();
}

void SummaryWindow::ExitClicked()
{
    Release();
    close();
}

void SummaryWindow::closeEvent(QCloseEvent *event)
{
    Release();
    QWidget::closeEvent(event);
}

void SummaryWindow::Release()
{
    // The guard makes the browser close and the menu come back only once. ExitClicked, the close
    // event, the backed-out gate and the destructor can each call this, and ExitClicked followed
    // by close() reaches it twice.
    if (m_released)
        return;
    m_released = true;
    m_browser.Close();
    EnableMainMenu();
}

} // namespace kq::ui
