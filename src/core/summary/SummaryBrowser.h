#pragma once

#include "core/ports/PrintTarget.h"
#include "core/records/Attendance.h"
#include "core/records/Calendar.h"
#include "core/records/Remarks.h"
#include "core/records/Result.h"
#include "core/records/Staff.h"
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
// no file name may hold.
QString SuggestedExportName(const QString &department, AttendanceMonth month);
// The form follows the name's extension; a name without one gets that of
// the filter left selected (the workbook's when none).
ExportChoice ChooseExport(const QString &name, const QString &chosenFilter);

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

    SummaryBrowser(QString dataDir, int cutoff, RestDayRule rest);
    ~SummaryBrowser();

    // Opens the staff, attendance and remarks files for reading (a missing
    // remarks file reads as empty), reads the register and sets the month to
    // today's attendance month.
    Status Open(const QDate &today);
    void Close();

    int LastRecordNo() const { return m_lastRecordNo; }
    // The departments in the order of their first appearance in the register.
    const QStringList &Departments() const { return m_departments; }

    // Lists the department's members (deleted ones left out) with their
    // counts for the month chosen. `text` is taken without its spaces.
    void ChooseDepartment(const QString &text, const QDate &today);
    // Takes the month from the leading number of a list item ("3(三月)");
    // false, and nothing changes, when it is not 1 to 12.
    bool ChooseMonth(const QString &text, const QDate &today);

    bool DepartmentChosen() const { return m_chosen; }
    const DepartmentSummary &Summary() const { return m_summary; }
    int MemberCount() const { return static_cast<int>(m_summary.rows.size()); }
    AttendanceMonth Month() const { return m_month; }
    int Cutoff() const { return m_cutoff; }
    // The month as the month list shows it after loading ("3月份").
    QString MonthCaption() const;

    // Display rows 1 to 7 for scroll value v: members v to v + 6; rows past
    // the last member are empty.
    std::array<RowTexts, kVisibleRows> Rows(int scrollValue) const;
    // The department totals row: the five counts, the rate in the screen's
    // form and an empty last box; all empty before a department is chosen.
    std::array<QString, 7> TotalsTexts() const;

    // The department's printed sheet, counted afresh up to `today`.
    PrintDocument Sheet(const QString &orgName, const QString &userSerial, const QDate &today);
    // The department's summary counted afresh up to `today`, for an export.
    DepartmentSummary Recount(const QDate &today);

private:
    void Recompute(const QDate &today);

    QString m_dataDir;
    int m_cutoff;
    RestDayRule m_rest;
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
