/*
 * Backs the summary window. The free helpers name, place and announce exports, and SummaryBrowser
 * holds the open staff, attendance and remarks files along with the chosen department and month.
 * Open must come first: it resets the files, sets the month from today, loads the rest-day rule
 * and lists the departments. ChooseDepartment and ChooseMonth then recount the one department
 * through Recompute, and its result, m_summary, feeds Rows and TotalsTexts on screen and Recount,
 * Detail and the two sheets for export and print. Each recount reads the staff file afresh, so of
 * the register only the department list is held.
 */
#include "core/summary/SummaryBrowser.h"
#include "core/register/ClosedMonths.h"

#include "core/journal/Journal.h"
#include "core/records/Text.h"

#include <QDir>
#include <QFileInfo>

namespace kq {

QString ExportFilters()
{
    return QStringLiteral("Excel 工作簿 (*.xlsx);;CSV 文件 (*.csv)");
}

// Spaces are stripped, and characters no file name may hold, as well as control characters, become
// underscores. A name left empty, or reduced to "." or "..", falls back to "部门". For example,
// department "A/B" in month 2024/3 with `what` "汇总" gives "A_B_2024年3月汇总.xlsx".
QString SuggestedExportName(const QString &department, AttendanceMonth month, const QString &what)
{
    QString name = StripSpaces(department);
    for (QChar &c : name) {
        if (QStringLiteral("\\/:*?\"<>|").contains(c) || c.unicode() < 32)
            c = u'_';
    }
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        name = QStringLiteral("部门");
    return QStringLiteral("%1_%2年%3月%4.xlsx").arg(name).arg(month.year).arg(month.index).arg(what);
}

ExportChoice ChooseExport(const QString &name, const QString &chosenFilter)
{
    // The suffix is compared in lower case, so "Report.CSV" is taken as CSV and kept as written.
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (suffix == QStringLiteral("csv"))
        return {name, true};
    if (suffix == QStringLiteral("xlsx"))
        return {name, false};
    // Only a name with neither known suffix gets the selected filter's suffix appended: "march"
    // with the CSV filter becomes "march.csv", and with any other filter "march.xlsx". A name such
    // as "report.txt" keeps its suffix and gains another: "report.txt.xlsx".
    const bool csv = chosenFilter.contains(QStringLiteral("*.csv"));
    return {name + (csv ? QStringLiteral(".csv") : QStringLiteral(".xlsx")), csv};
}

namespace {
const QString kSettingsSection = QStringLiteral("Options");
const QString kExportFolderKey = QStringLiteral("上次导出目录");
} // namespace

QString ExportFolder(const Settings &settings, const QString &documents)
{
    QString last = settings.Value(kSettingsSection, kExportFolderKey, QString());
    // A remembered folder that was never set or no longer exists is passed over, and so is an
    // empty or missing documents path.
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

void RememberExportFolder(Settings &settings, const QString &exported)
{
    // Stores the absolute folder that holds the file, not the file itself.
    settings.SetValue(kSettingsSection, kExportFolderKey, QFileInfo(exported).absolutePath());
}

QString ExportedText(const QString &path, const QString &what)
{
    // The path is shown absolute and with the platform's own separators.
    return QStringLiteral("%1已导出到：\n%2")
        .arg(what, QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
}

// A cutoff below 1 becomes 31. m_rest is built from the rest-day count only until Open replaces it
// with the rule loaded from the data folder.
SummaryBrowser::SummaryBrowser(QString dataDir, int cutoff, int restDays)
    : m_dataDir(std::move(dataDir)), m_cutoff(cutoff >= 1 ? cutoff : 31), m_restDays(restDays),
      m_rest(restDays)
{}

SummaryBrowser::~SummaryBrowser() = default;

Status SummaryBrowser::Open(const AsOf &asOf)
{
    Close();
    m_refusal.clear();
    // The month returns to the attendance month that holds today under the cutoff, whatever month
    // was chosen before.
    m_month = PlaceOf(asOf.Today(), m_cutoff).month;
    m_staff = std::make_unique<StaffFile>(m_dataDir);
    m_attendance = std::make_unique<AttendanceFile>(m_dataDir);
    m_remarks = std::make_unique<RemarksFile>(m_dataDir);
    if (Status s = m_staff->OpenReadOnly(); !s)
        return s;
    if (Status s = m_attendance->OpenReadOnly(); !s)
        return s;
    // A missing remarks file is left unopened rather than treated as a failure.
    if (QFileInfo::exists(RemarksFile::PathIn(m_dataDir))) {
        if (Status s = m_remarks->OpenReadOnly(); !s)
            return s;
    }
    Result<RestDayRule> rest = LoadRestDayRule(m_dataDir, m_restDays);
    // If the rest-day rule cannot be loaded, all three files are closed, so Recompute and Detail
    // find no files and do nothing. The reason stays in m_refusal for Refusal().
    if (!rest) {
        Close();
        m_refusal = rest.error();
        return Status::failure(m_refusal);
    }
    m_rest = std::move(*rest);
    // The record number never falls below 1, so an empty register gives the range 2 to 1, which
    // holds no record.
    m_lastRecordNo = std::max(1, m_staff->LastRecordNo());
    // Read in blocks on every count, never held: a click on a department
    // of a large register costs one pass over the staff file.
    m_departments = DepartmentsOf(*m_staff, m_lastRecordNo);
    return {};
}

void SummaryBrowser::Close()
{
    m_staff.reset();
    m_attendance.reset();
    m_remarks.reset();
}

void SummaryBrowser::Recompute(const AsOf &asOf)
{
    // Nothing happens before a department is chosen or after Close; m_summary is then left as it
    // was.
    if (!m_chosen || !m_staff || !m_attendance || !m_remarks)
        return;
    // The department is summarised as a list of one, and front() takes its summary.
    m_summary = SummariseDepartments({m_summary.department}, *m_staff, m_lastRecordNo, *m_attendance,
                                     *m_remarks, m_month, m_cutoff, m_rest, asOf)
                    .front();
}

void SummaryBrowser::ChooseDepartment(const QString &text, const AsOf &asOf)
{
    m_chosen = true;
    // The summary is emptied before the recount, so with the files closed the window shows the
    // department's name with no members and zero totals.
    m_summary = DepartmentSummary{};
    m_summary.department = StripSpaces(text);
    Recompute(asOf);
}

bool SummaryBrowser::ChooseMonth(const QString &text, const AsOf &asOf)
{
    const double m = LeadingNumber(text);
    // LeadingNumber reads "3(三月)" as 3. Values such as 0, 13 or 2.5 are refused before anything
    // changes.
    if (m <= 0 || m >= 13 || m != static_cast<int>(m))
        return false;
    // LatestMonth picks the year from today and the cutoff; the chosen department, if any, is then
    // recounted for that month.
    m_month = LatestMonth(static_cast<int>(m), asOf.Today(), m_cutoff);
    Recompute(asOf);
    return true;
}

QString SummaryBrowser::MonthCaption() const
{
    return QStringLiteral("%1年%2月份").arg(m_month.year).arg(m_month.index);
}

QString SummaryBrowser::PeriodCaption() const
{
    return QStringLiteral("%1 至 %2")
        .arg(ShortDate(MonthStart(m_month, m_cutoff)), ShortDate(MonthEnd(m_month, m_cutoff)));
}

std::array<SummaryBrowser::RowTexts, SummaryBrowser::kVisibleRows> SummaryBrowser::Rows(int scrollValue) const
{
    std::array<RowTexts, kVisibleRows> rows;
    for (int r = 0; r < kVisibleRows; ++r) {
        // Scroll value v puts 0-based member v - 1 on display row 0. For example, v = 1 with three
        // members fills rows 0 to 2 and leaves rows 3 to 6 empty.
        const qsizetype e = static_cast<qsizetype>(scrollValue) + r - 1; // 0-based member
        if (e < 0 || e >= static_cast<qsizetype>(m_summary.rows.size()))
            continue;
        const SummaryRow &member = m_summary.rows[static_cast<size_t>(e)];
        RowTexts &row = rows[static_cast<size_t>(r)];
        row.name = NormalizeSpaces(member.name);
        // A member without totals shows its name and six empty boxes.
        if (!member.totals)
            continue;
        const MonthTotals &t = *member.totals;
        row.values = {NumberText(t.normal),  NumberText(t.late),    NumberText(t.early),
                      NumberText(t.vacancy), NumberText(t.absence), RateText(t)};
    }
    return rows;
}

std::array<QString, 7> SummaryBrowser::TotalsTexts() const
{
    if (!m_chosen)
        return {};
    const MonthTotals &t = m_summary.totals;
    return {NumberText(t.normal),
            NumberText(t.late),
            NumberText(t.early),
            NumberText(t.vacancy),
            NumberText(t.absence),
            RateText(t),
            QString()};
}

DepartmentSummary SummaryBrowser::Recount(const AsOf &asOf)
{
    Recompute(asOf);
    // Returns a copy, so the export keeps these counts even if the window recounts later.
    return m_summary;
}

DepartmentDetail SummaryBrowser::Detail(const AsOf &asOf)
{
    // The recount comes first, so the detail covers the same members and the same asOf as the
    // summary.
    Recompute(asOf);
    if (!m_attendance || !m_remarks)
        return {};
    DepartmentDetail detail = DetailOf(m_summary, *m_attendance, *m_remarks, m_month, m_cutoff, m_rest, asOf);
    // Only a month with a close record gets its date and hash.
    if (const std::optional<reg::ClosedMonth> closed = reg::CloseOf(m_dataDir, m_month))
        detail.closed = MonthClose{closed->at.date(), closed->hash};
    return detail;
}

PrintDocument SummaryBrowser::DetailSheet(const QString &orgName, const QString &userSerial, const AsOf &asOf)
{
    // Detail recounts, so the sheet is counted as of asOf. Today's date is the print date, and the
    // month's paper mark goes into the heading.
    return BuildDetailSheet(Detail(asOf), SheetHeading{orgName, userSerial, asOf.Today(), m_month, m_cutoff,
                                                       reg::PaperMark(m_dataDir, m_month)});
}

PrintDocument SummaryBrowser::Sheet(const QString &orgName, const QString &userSerial, const AsOf &asOf)
{
    Recompute(asOf);
    // Recounted first, so the printed sheet reflects asOf rather than the last choice made on
    // screen.
    return BuildSummarySheet(m_summary, SheetHeading{orgName, userSerial, asOf.Today(), m_month, m_cutoff,
                                                     reg::PaperMark(m_dataDir, m_month)});
}

} // namespace kq
