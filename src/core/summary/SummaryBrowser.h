#pragma once

#include "core/ports/PrintTarget.h"
#include "core/ports/Settings.h"
#include "core/processing/AsOf.h"
#include "core/records/Attendance.h"
#include "core/records/Calendar.h"
#include "core/records/Remarks.h"
#include "core/records/Result.h"
#include "core/records/Staff.h"
#include "core/summary/Detail.h"
#include "core/summary/DetailSheet.h"
#include "core/summary/Summary.h"
#include "core/summary/SummarySheet.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

namespace kq {

// Where an export goes and in which form.
struct ExportChoice final
{
    QString path;
    bool csv = false;
};
// The save dialog's filters: the workbook first, then CSV.
QString ExportFilters();
// The file name offered for a department's month, without characters that
// no file name may hold; `what` names the report ("汇总", "明细").
QString SuggestedExportName(const QString &department, AttendanceMonth month,
                            const QString &what = QStringLiteral("汇总"));
// The form follows the name's extension; a name without one gets that of
// the filter left selected (the workbook's when none).
ExportChoice ChooseExport(const QString &name, const QString &chosenFilter);
// Where the export's file dialog starts: the folder of the last export
// while it exists, else `documents`, else the home folder.
QString ExportFolder(const Settings &settings, const QString &documents);
// Keeps the folder of a file just exported for the next export.
void RememberExportFolder(Settings &settings, const QString &exported);
// What the window says once a file is written; `what` names the report
// ("月汇总", "考勤明细表").
QString ExportedText(const QString &path, const QString &what = QStringLiteral("月汇总"));

// The state of the summary window: the files it reads, the department and
// month chosen, the members and their counts, and what each box shows.
class SummaryBrowser final
{
public:
    static constexpr int kVisibleRows = 7;

    // The texts of one display row: the name and the five counts and rate.
    struct RowTexts
    {
        QString name;
        std::array<QString, 6> values;
    };

    SummaryBrowser(QString dataDir, int cutoff, int restDays);
    ~SummaryBrowser();

    // Opens the staff, attendance and remarks files for reading (a missing
    // remarks file reads as empty), reads the holiday calendar and the
    // register and sets the month to today's attendance month. A calendar
    // that cannot be read refuses: nothing is listed, counted, printed or
    // exported, and Refusal() says why.
    Status Open(const AsOf &asOf);
    void Close();
    const QString &Refusal() const { return m_refusal; }

    int LastRecordNo() const { return m_lastRecordNo; }
    // The departments in the order of their first appearance in the register.
    const QStringList &Departments() const { return m_departments; }

    // Lists the department's members (deleted ones left out) with their
    // counts for the month chosen. `text` is taken without its spaces.
    void ChooseDepartment(const QString &text, const AsOf &asOf);
    // Takes the month from the leading number of a list item ("3(三月)");
    // false, and nothing changes, when it is not 1 to 12.
    bool ChooseMonth(const QString &text, const AsOf &asOf);

    bool DepartmentChosen() const { return m_chosen; }
    const DepartmentSummary &Summary() const { return m_summary; }
    int MemberCount() const { return static_cast<int>(m_summary.rows.size()); }
    AttendanceMonth Month() const { return m_month; }
    int Cutoff() const { return m_cutoff; }
    // The month as the month list shows it, with its year ("2024年3月份"),
    // and its first and last days ("2024-2-26 至 2024-3-25").
    QString MonthCaption() const;
    QString PeriodCaption() const;

    // Display rows 1 to 7 for scroll value v: members v to v + 6; rows past
    // the last member are empty.
    std::array<RowTexts, kVisibleRows> Rows(int scrollValue) const;
    // The department totals row: the five counts, the rate in the screen's
    // form and an empty last box; all empty before a department is chosen.
    std::array<QString, 7> TotalsTexts() const;

    // The department's printed sheet, counted afresh as of `asOf`.
    PrintDocument Sheet(const QString &orgName, const QString &userSerial, const AsOf &asOf);
    // The department's summary counted afresh as of `asOf`, for an export.
    DepartmentSummary Recount(const AsOf &asOf);
    // The department's daily detail, read afresh as of `asOf`, for an
    // export; and its printed sheet.
    DepartmentDetail Detail(const AsOf &asOf);
    PrintDocument DetailSheet(const QString &orgName, const QString &userSerial, const AsOf &asOf);

private:
    void Recompute(const AsOf &asOf);

    QString m_dataDir;
    int m_cutoff;
    int m_restDays;
    RestDayRule m_rest;
    QString m_refusal;
    std::unique_ptr<StaffFile> m_staff;
    std::unique_ptr<AttendanceFile> m_attendance;
    std::unique_ptr<RemarksFile> m_remarks;
    int m_lastRecordNo = 1;
    QStringList m_departments;
    AttendanceMonth m_month;
    bool m_chosen = false;
    DepartmentSummary m_summary;
};

} // namespace kq
