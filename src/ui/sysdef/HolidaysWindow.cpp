/*
 * Edits the holiday calendar one year at a time: a year box, a four-column table of that year's
 * entries, and date, kind and name boxes whose buttons pass each edit to the HolidayEditor member.
 * Each successful edit rebuilds the year list and table through Refill, which raises m_filling so
 * the year box's own change signal does not start a second refill mid-build. Failures go through
 * Report, which re-reads the table when the editor says its file was refreshed, then warns through
 * the session's prompter; successes write one line to the status label. The constructor loads the
 * editor first, so Readable can decide whether the edit and import buttons work.
 */
#include "ui/sysdef/HolidaysWindow.h"

#include "core/ports/Clock.h"
#include "core/ports/Prompter.h"
#include "core/records/Calendar.h"
#include "core/shell/Session.h"
#include "ui/common/Fonts.h"
#include "ui/common/FunctionWindow.h"
#include "ui/common/Twips.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTableWidget>

namespace kq::ui {

namespace {

constexpr double kWidth = 7200;
constexpr double kHeight = 6600;

QString WeekdayText(const QDate &date)
{
    static const char16_t *const names[] = {u"星期日", u"星期一", u"星期二", u"星期三",
                                            u"星期四", u"星期五", u"星期六"};
    // dayOfWeek gives 1 for Monday through 7 for Sunday, so % 7 turns Sunday into 0 and the table
    // runs from Sunday; a Wednesday gives 3, the fourth name.
    return QString::fromUtf16(names[date.dayOfWeek() % 7]);
}

QString KindText(HolidayKind kind)
{
    // Every kind other than Off shows as the make-up working day text.
    return kind == HolidayKind::Off ? QStringLiteral("休息") : QStringLiteral("调休上班");
}

} // namespace

HolidaysWindow::HolidaysWindow(Session &session, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_session(session), m_editor(session)
{
    setObjectName(QStringLiteral("ZELK_JR"));
    setWindowTitle(QStringLiteral("节假日"));
    // The window frees itself when closed, so a pointer returned by Open is good only while it is
    // open.
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(SongFont(10));
    setFixedSize(TwipSize(kWidth, kHeight));
    CentreOnScreen(this);

    auto *yearLabel = new QLabel(QStringLiteral("年份："), this);
    yearLabel->setGeometry(TwipRect(240, 240, 700, 330));
    m_year = new QComboBox(this);
    m_year->setObjectName(QStringLiteral("Combo1"));
    m_year->setGeometry(TwipRect(940, 210, 1300, 360));

    // No rows yet; Refill sets the row count for each year shown.
    m_grid = new QTableWidget(0, 4, this);
    m_grid->setObjectName(QStringLiteral("Grid1"));
    m_grid->setGeometry(TwipRect(240, 720, 4500, 5100));
    m_grid->setHorizontalHeaderLabels(
        {QStringLiteral("日期"), QStringLiteral("星期"), QStringLiteral("类别"), QStringLiteral("名称")});
    m_grid->verticalHeader()->setVisible(false);
    // The table is read only: edits go through the boxes on the right.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setColumnWidth(0, Twips(1150));
    m_grid->setColumnWidth(1, Twips(750));
    m_grid->setColumnWidth(2, Twips(950));

    const double left = 4980;
    const double boxWidth = 1980;
    auto *dateLabel = new QLabel(QStringLiteral("日期（年-月-日）："), this);
    dateLabel->setGeometry(TwipRect(left, 720, boxWidth, 300));
    m_date = new QLineEdit(this);
    m_date->setObjectName(QStringLiteral("Text1_0"));
    m_date->setPlaceholderText(QStringLiteral("2025-10-01"));
    // Room for 2025年10月01日 and a blank or two.
    m_date->setMaxLength(16);
    m_date->setGeometry(TwipRect(left, 1020, boxWidth, 360));
    auto *kindLabel = new QLabel(QStringLiteral("类别："), this);
    kindLabel->setGeometry(TwipRect(left, 1440, boxWidth, 300));
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("Combo2"));
    // Item order matters: index 0 is Off and index 1 is Work, the mapping RowChosen and ChosenKind
    // both use.
    m_kind->addItem(KindText(HolidayKind::Off));
    m_kind->addItem(KindText(HolidayKind::Work));
    m_kind->setGeometry(TwipRect(left, 1740, boxWidth, 360));
    auto *nameLabel = new QLabel(QStringLiteral("名称："), this);
    nameLabel->setGeometry(TwipRect(left, 2160, boxWidth, 300));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("Text1_1"));
    m_name->setMaxLength(40);
    m_name->setGeometry(TwipRect(left, 2460, boxWidth, 360));

    auto button = [this, left, boxWidth](const QString &text, const QString &name, double top) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setGeometry(TwipRect(left, top, boxWidth, 420));
        return b;
    };
    m_add = button(QStringLiteral("新增"), QStringLiteral("Command1_0"), 3000);
    m_change = button(QStringLiteral("修改"), QStringLiteral("Command1_1"), 3480);
    m_delete = button(QStringLiteral("删除"), QStringLiteral("Command1_2"), 3960);
    m_import = button(QStringLiteral("导入国家安排"), QStringLiteral("Command1_3"), 4440);
    m_import->setToolTip(QStringLiteral("把所选年份国务院公布的节假日与调休上班日放入本单位的节假日"));
    m_importFile = button(QStringLiteral("从文件导入…"), QStringLiteral("Command1_5"), 4920);
    m_importFile->setToolTip(
        QStringLiteral("把一个节假日文件（与 KQ_JJR.TXT 同样格式）中的日期放入本单位的节假日"));
    m_exit = button(QStringLiteral("退 出"), QStringLiteral("Command1_4"), 5400);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("Label1"));
    m_status->setGeometry(TwipRect(240, 5940, kWidth - 480, 480));
    m_status->setWordWrap(true);

    connect(m_add, &QPushButton::clicked, this, &HolidaysWindow::AddDay);
    connect(m_change, &QPushButton::clicked, this, &HolidaysWindow::ChangeDay);
    connect(m_delete, &QPushButton::clicked, this, &HolidaysWindow::DeleteDay);
    connect(m_import, &QPushButton::clicked, this, &HolidaysWindow::ImportShipped);
    connect(m_importFile, &QPushButton::clicked, this, &HolidaysWindow::ImportFile);
    connect(m_exit, &QPushButton::clicked, this, &QWidget::close);
    // Refill clears and refills this box, which fires this signal; m_filling turns those into
    // no-ops so only a user's choice causes a refill.
    connect(m_year, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            Refill(ShownYear());
    });
    // Any change of selection copies the chosen entry into the boxes.
    connect(m_grid, &QTableWidget::itemSelectionChanged, this, &HolidaysWindow::RowChosen);
    // A click on the row already chosen fills the boxes again.
    connect(m_grid, &QTableWidget::cellClicked, this, &HolidaysWindow::RowChosen);

    // Readable reflects this load, so the buttons are set after it; the table is filled even on
    // failure.
    const Status loaded = m_editor.Load();
    const int thisYear = m_session.clock->Now().date().year();
    for (QPushButton *b : {m_add, m_change, m_delete, m_import, m_importFile})
        b->setEnabled(m_editor.Readable());
    Refill(thisYear);
    // The error is written after Refill, which writes its count line only when readable, so the
    // error stays in view.
    if (!loaded) {
        m_status->setText(loaded.error());
        m_session.prompter->Warn(loaded.error());
    }
}

HolidaysWindow *HolidaysWindow::Open(Session &session, QWidget *owner)
{
    auto *window = new HolidaysWindow(session, owner);
    // Window modality blocks input to the owner while this window is open.
    window->setWindowModality(Qt::WindowModal);
    window->show();
    return window;
}

int HolidaysWindow::ShownYear() const
{
    // The year is read from the item's data, not from its "年" text.
    return m_year->currentData().toInt();
}

QDate HolidaysWindow::SelectedDate() const
{
    const QList<QTableWidgetItem *> chosen = m_grid->selectedItems();
    if (chosen.isEmpty())
        return {};
    // Column 0 of the selected row is read whatever cell was clicked, since only the date item
    // carries the QDate under UserRole.
    return m_grid->item(chosen.front()->row(), 0)->data(Qt::UserRole).toDate();
}

void HolidaysWindow::ShowYear(int year)
{
    Refill(year);
}

void HolidaysWindow::SelectDate(const QDate &date)
{
    // Looks for the row by its stored date; with no match the selection is cleared and the boxes
    // keep their text.
    for (int row = 0; row < m_grid->rowCount(); ++row) {
        if (m_grid->item(row, 0)->data(Qt::UserRole).toDate() == date) {
            m_grid->selectRow(row);
            RowChosen();
            return;
        }
    }
    m_grid->clearSelection();
}

void HolidaysWindow::Refill(int year, const QDate &select)
{
    m_filling = true;
    m_year->clear();
    // A year not in the editor's list is appended and the list sorted, so indexOf below always
    // finds it.
    QList<int> years = m_editor.Years(m_session.clock->Now().date());
    if (!years.contains(year)) {
        years.append(year);
        std::sort(years.begin(), years.end());
    }
    for (const int y : years)
        m_year->addItem(QStringLiteral("%1年").arg(y), y);
    m_year->setCurrentIndex(static_cast<int>(years.indexOf(year)));

    const std::vector<HolidayEntry> entries = m_editor.Calendar().EntriesOf(year);
    // The old items are dropped; the new ones are handed to the table.
    m_grid->clearContents();
    m_grid->setRowCount(static_cast<int>(entries.size()));
    // Counts the Off entries; the rest are working days, so 10 entries with 7 Off report 7 and 3.
    int off = 0;
    for (int row = 0; row < static_cast<int>(entries.size()); ++row) {
        const HolidayEntry &e = entries[static_cast<size_t>(row)];
        off += e.kind == HolidayKind::Off ? 1 : 0;
        auto *date = new QTableWidgetItem(HolidayDateText(e.date));
        date->setData(Qt::UserRole, e.date);
        m_grid->setItem(row, 0, date);
        m_grid->setItem(row, 1, new QTableWidgetItem(WeekdayText(e.date)));
        auto *kind = new QTableWidgetItem(KindText(e.kind));
        // Days off in the rest days' red, worked weekend days in green.
        kind->setForeground(e.kind == HolidayKind::Off ? QColor(200, 0, 0) : QColor(0, 128, 0));
        m_grid->setItem(row, 2, kind);
        m_grid->setItem(row, 3, new QTableWidgetItem(e.name));
    }
    m_filling = false;
    // The count line only when readable, so a load error is not overwritten.
    if (m_editor.Readable())
        m_status->setText(QStringLiteral("%1年：休息 %2 天，调休上班 %3 天")
                              .arg(year)
                              .arg(off)
                              .arg(static_cast<int>(entries.size()) - off));
    // Selecting runs after m_filling is cleared; SelectDate also calls RowChosen to fill the
    // boxes.
    if (select.isValid())
        SelectDate(select);
}

void HolidaysWindow::RowChosen()
{
    const QDate date = SelectedDate();
    if (!date.isValid())
        return;
    // The boxes are filled from the calendar's entry, not from the table's text.
    const std::optional<HolidayEntry> entry = m_editor.Calendar().Find(date);
    if (!entry)
        return;
    m_date->setText(HolidayDateText(entry->date));
    m_kind->setCurrentIndex(entry->kind == HolidayKind::Off ? 0 : 1);
    m_name->setText(entry->name);
}

HolidayKind HolidaysWindow::ChosenKind() const
{
    // Any index other than 1, including -1 for an empty box, counts as Off.
    return m_kind->currentIndex() == 1 ? HolidayKind::Work : HolidayKind::Off;
}

void HolidaysWindow::Report(const Status &status, const QString &done)
{
    if (!status) {
        // Refused because another program changed the file: the list shows
        // the file now; the boxes keep what was typed.
        if (m_editor.Refreshed())
            Refill(ShownYear());
        // On failure the status label keeps its earlier text.
        m_session.prompter->Warn(status.error());
        return;
    }
    // Only a success writes the done text.
    m_status->setText(done);
}

void HolidaysWindow::AddDay()
{
    // The editor gets the raw typed text; the lines below run only after it accepted that same
    // text, so the parsed date is taken as present.
    const Status s = m_editor.Add(m_date->text(), ChosenKind(), m_name->text());
    QString done;
    if (s) {
        // The box shows the date as the calendar writes it.
        const QDate date = *HolidayDateTyped(m_date->text());
        m_date->setText(HolidayDateText(date));
        // Switches to the entry's year, even when another year was shown, and selects its row.
        Refill(date.year(), date);
        done = QStringLiteral("已加入 %1").arg(HolidayDateText(date));
    }
    Report(s, done);
}

void HolidaysWindow::ChangeDay()
{
    // The old entry is found by the selected row's date; with no row selected an invalid QDate is
    // passed and the outcome is left to Change.
    const Status s = m_editor.Change(SelectedDate(), m_date->text(), ChosenKind(), m_name->text());
    QString done;
    if (s) {
        const QDate date = *HolidayDateTyped(m_date->text());
        m_date->setText(HolidayDateText(date));
        Refill(date.year(), date);
        done = QStringLiteral("已修改 %1").arg(HolidayDateText(date));
    }
    Report(s, done);
}

void HolidaysWindow::DeleteDay()
{
    const QDate date = SelectedDate();
    const std::optional<HolidayEntry> entry = m_editor.Calendar().Find(date);
    // With nothing selected or no entry, Delete is still called without a question so its refusal
    // reaches Report.
    if (!entry) {
        Report(m_editor.Delete(date), {});
        return;
    }
    // "date kind name" for both the question and the done message; the name and its blank are left
    // out when empty.
    const QString what = HolidayDateText(date) + u' ' + KindText(entry->kind) +
                         (entry->name.isEmpty() ? QString() : u' ' + entry->name);
    if (!m_session.prompter->Ask(QStringLiteral("删除 %1？").arg(what), windowTitle()))
        return;
    const Status s = m_editor.Delete(date);
    if (s) {
        Refill(ShownYear());
        // The entry is gone, so its text leaves the boxes; the kind box keeps its choice.
        m_date->clear();
        m_name->clear();
    }
    Report(s, QStringLiteral("已删除 %1").arg(what));
}

void HolidaysWindow::ImportFile()
{
    // Starts the file dialog in Documents when that folder exists, else in the home folder.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!QFileInfo(folder).isDir())
        folder = QDir::homePath();
    const QString path = m_session.prompter->OpenFileName(
        QStringLiteral("选择节假日文件"), folder, QStringLiteral("节假日文件 (*.txt *.TXT);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    const Result<HolidayEditor::FileImport> read = m_editor.ReadImportFile(path);
    if (!read) {
        Report(Status::failure(read.error()), {});
        return;
    }
    // The year shown stays when the file has dates of it.
    const int year = read->years.contains(ShownYear()) ? ShownYear() : read->years.front();
    // Nothing new or changed: the year is still shown, but no question is asked and nothing is
    // written.
    if (!read->Changes()) {
        Refill(year);
        m_status->setText(QStringLiteral("%1 中的日期已全部在节假日中").arg(path));
        return;
    }
    // The question is built from what was read, so the user sees the counts before anything is
    // written.
    if (!m_session.prompter->Ask(HolidayEditor::ImportQuestion(*read), windowTitle()))
        return;
    const Status s = m_editor.Import(*read);
    if (s)
        Refill(year);
    Report(s, QStringLiteral("已从 %1 导入：新增 %2 天，修改 %3 天")
                  .arg(path)
                  .arg(read->count.added)
                  .arg(read->count.changed));
}

void HolidaysWindow::ImportShipped()
{
    const int year = ShownYear();
    // With no shipped dates for the year no question is asked, but the import still runs and its
    // count of 0 gives the "already all present" line.
    const std::size_t count = ShippedHolidays().EntriesOf(year).size();
    if (count > 0 &&
        !m_session.prompter->Ask(
            QStringLiteral("将 %1 年国务院公布的节假日与调休上班日（%2 天）放入本单位的节假日？\n"
                           "同一日期以导入的为准。")
                .arg(year)
                .arg(count),
            windowTitle()))
        return;
    const Result<int> imported = m_editor.ImportShippedYear(year);
    if (!imported) {
        Report(Status::failure(imported.error()), {});
        return;
    }
    Refill(year);
    m_status->setText(*imported == 0 ? QStringLiteral("%1 年的国家安排已全部在节假日中").arg(year)
                                     : QStringLiteral("已导入 %1 年的 %2 天").arg(year).arg(*imported));
}

} // namespace kq::ui
