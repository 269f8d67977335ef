#pragma once

#include "core/processing/DayRemark.h"
#include "core/processing/MonthView.h"
#include "core/records/Attendance.h"
#include "core/records/Calendar.h"
#include "core/records/Remarks.h"
#include "core/records/Result.h"
#include "core/records/Rgb.h"
#include "core/records/Staff.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>

namespace kq {

struct Session;

// How a staff-number lookup ended.
enum class LookupOutcome {
    Refused,  // empty or longer than 10 characters: a beep, nothing changes
    NotFound, // a beep; the entry turns red-brown and empties, the member shown stays
    Found,    // the entry turns green and the member's month is shown
};

inline constexpr Rgb kEntryFoundBack{180, 240, 110};
inline constexpr Rgb kEntryNotFoundBack{180, 110, 110};
inline constexpr int kStaffNumberBoxLength = 11;

// The remark editor as opened by a double click.
struct RemarkEditor final
{
    bool visible = false;
    bool locked = false; // visible but read-only: the remark begins with "@"
    QString text;
    RemarkTarget target;
    // Whose day the editor writes to, shown beside it: the member and the
    // day stay those it was opened for while the window goes on to others.
    QString caption;
    // The day's changes as the journal has them, oldest first.
    QStringList history;
};

// What a key typed into a locked remark is answered with.
inline const QString kLockedRemarkReason =
    QStringLiteral("以“@”开头的备注是更正，保存后不能再修改，所以输入没有作用。");

enum class SaveOutcome {
    Stored,    // on the disk; the editor hides and empties
    NotStored, // nobody chosen: the editor hides, its text stays
    Refused,   // warned; the editor stays open with its text
};

// The attendance processing window's rules: one member's attendance month
// on the calendar grid, and the remark editor. Files are opened by Load and
// held until Close; the desk keeps its own record buffer, so that nothing
// another window reads or writes can reach the member shown here.
class ProcessingDesk final
{
public:
    explicit ProcessingDesk(Session &session);
    ~ProcessingDesk();
    ProcessingDesk(const ProcessingDesk &) = delete;
    ProcessingDesk &operator=(const ProcessingDesk &) = delete;

    // Opens the staff, attendance and remarks files, reads the attendance
    // header into the buffer and lays out today's attendance month.
    Status Load();
    void Close();
    bool IsOpen() const;

    // Enter in the staff-number box.
    LookupOutcome Lookup(const QString &typed);
    // A click in the month list: item 1 to 12.
    void ChooseMonth(int index);

    // A double click on cell 0..41 opens the editor for its day; false for a
    // cell outside the month shown.
    bool OpenEditor(int cell);
    // Esc: the editor hides and empties.
    void CancelEditor();
    // A key other than Esc while nobody is the editor's member: it hides.
    bool EditorStoresNothing() const { return m_editor.target.recordNo < 2; }
    void HideEditor() { m_editor.visible = false; }
    // Enter with the editor's text.
    SaveOutcome SaveEditor(const QString &text);

    // Why the desk shows no month: a holiday calendar it cannot read. Empty
    // when it can.
    const QString &Refusal() const { return m_refusal; }

    const QString &Title() const { return m_title; }
    const MonthGrid &Grid() const { return m_grid; }
    // The status looks of the cells; cells outside the member's month, and
    // every cell before a member is shown, are not coloured.
    const std::array<DayCellLook, 42> &Looks() const { return m_looks; }
    const RemarkEditor &Editor() const { return m_editor; }
    AttendanceMonth Month() const { return m_month; }
    int RecordNo() const { return m_recordNo; }
    const QString &MemberName() const { return m_name; }
    const AttendanceRecord &Buffer() const { return m_buffer; }

private:
    AsOf Now() const;
    QDate Today() const;
    int Cutoff() const;
    RestDayRule RestRule() const;
    void Beep() const;
    void Warn(const QString &text) const;
    void LayOut(AttendanceMonth month, int position);
    // Shows the month of the current member on the grid.
    void ShowMonth();
    bool HasAttendance(int recordNo) const;
    // The staff record the target was chosen by still names that member
    // and that attendance record.
    Status OpenFiles();

    Session &m_session;
    std::unique_ptr<StaffFile> m_staff;
    std::unique_ptr<AttendanceFile> m_attendance;
    std::unique_ptr<RemarksFile> m_remarks;
    RestDayRule m_rest;
    QString m_refusal;

    AttendanceMonth m_month;
    MonthGrid m_grid;
    std::array<DayCellLook, 42> m_looks{};
    QString m_title = QStringLiteral("考勤数据处理");

    int m_recordNo = 0;
    int m_staffRecordNo = 0;
    QString m_staffKey;
    QString m_name;
    AttendanceRecord m_buffer;

    RemarkEditor m_editor;
};

} // namespace kq
