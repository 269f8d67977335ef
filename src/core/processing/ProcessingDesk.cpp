#include "core/processing/ProcessingDesk.h"
#include "core/register/ClosedMonths.h"

#include "core/journal/DayHistory.h"
#include "core/ports/Clock.h"
#include "core/ports/Prompter.h"
#include "core/processing/Corrections.h"
#include "core/processing/DayRemark.h"
#include "core/records/Text.h"
#include "core/register/Register.h"
#include "core/shell/Now.h"
#include "core/shell/Session.h"

namespace kq {

ProcessingDesk::ProcessingDesk(Session &session) : m_session(session) {}

ProcessingDesk::~ProcessingDesk() = default;

AsOf ProcessingDesk::Now() const
{
    return AsOfNow(m_session);
}

QDate ProcessingDesk::Today() const
{
    return m_session.clock->Now().date();
}

int ProcessingDesk::Cutoff() const
{
    return m_session.sysParam.cutoffDay;
}

RestDayRule ProcessingDesk::RestRule() const
{
    return m_rest;
}

void ProcessingDesk::Beep() const
{
    m_session.prompter->Beep();
}

void ProcessingDesk::Warn(const QString &text) const
{
    m_session.prompter->Warn(text);
}

Status ProcessingDesk::Load()
{
    Close();
    m_refusal.clear();
    // A staff editor stopped in the middle of its exit leaves the pair to be
    // completed or rolled back before anyone reads it; remarks are written
    // into months, and an old record's months get their years before the
    // first one can land in a month of unknown year.
    if (Status s = reg::PrepareForReading(m_session.dataDir, Today(), Cutoff()); !s)
        return s;
    if (Status s = OpenFiles(); !s)
        return s;
    // Rest days colour the month: with a calendar that cannot be read the
    // desk shows no month rather than one without the office's holidays.
    Result<RestDayRule> rest = LoadRestDayRule(m_session.dataDir, m_session.sysParam.restDays);
    if (!rest) {
        Close();
        m_refusal = rest.error();
        return Status::failure(m_refusal);
    }
    m_rest = std::move(*rest);
    m_session.holidays = m_rest.Calendar();
    m_buffer = m_attendance->Read(1);

    if (Cutoff() <= 0) {
        Beep();
        return {};
    }
    const DayPlace today = PlaceOf(Today(), Cutoff());
    LayOut(today.month, today.position);
    return {};
}

Status ProcessingDesk::OpenFiles()
{
    const QString &dir = m_session.dataDir;
    auto staffFile = std::make_unique<StaffFile>(dir);
    auto attendance = std::make_unique<AttendanceFile>(dir);
    auto remarks = std::make_unique<RemarksFile>(dir);
    for (const Status &s : {staffFile->Open(), attendance->Open(), remarks->Open()}) {
        if (!s)
            return s;
    }
    m_staff = std::move(staffFile);
    m_attendance = std::move(attendance);
    m_remarks = std::move(remarks);
    return {};
}

void ProcessingDesk::Close()
{
    m_staff.reset();
    m_attendance.reset();
    m_remarks.reset();
}

bool ProcessingDesk::IsOpen() const
{
    return m_staff && m_attendance && m_remarks;
}

void ProcessingDesk::LayOut(AttendanceMonth month, int position)
{
    MonthGrid grid = BuildMonthGrid(month, position, Cutoff(), RestRule());
    if (!grid.ok) {
        Beep();
        return;
    }
    m_grid = std::move(grid);
    m_month = month;
    m_session.gridStartCell = m_grid.startCell;
    m_session.gridDayCell = m_grid.dayCell;
    m_looks = {};
}

bool ProcessingDesk::HasAttendance(int recordNo) const
{
    return IsOpen() && recordNo >= 2 && recordNo <= m_staff->LastRecordNo();
}

LookupOutcome ProcessingDesk::Lookup(const QString &typed)
{
    const QString key = StripSpaces(typed);
    if (!m_refusal.isEmpty()) {
        Warn(m_refusal);
        return LookupOutcome::Refused;
    }
    if (key.isEmpty() || key.size() > 10 || !IsOpen()) {
        Beep();
        return LookupOutcome::Refused;
    }
    const std::optional<int> found = m_staff->Find(key, 2, m_staff->LastRecordNo());
    if (!found) {
        Beep();
        return LookupOutcome::NotFound;
    }
    const StaffRecord member = m_staff->Read(*found);
    m_recordNo = member.recordNo;
    m_staffRecordNo = *found;
    m_staffKey = member.Key();
    const AttendanceRecord pair =
        HasAttendance(member.recordNo) ? m_attendance->Read(member.recordNo) : AttendanceRecord();
    m_name = StripSpaces(ShownName(member, pair));
    m_title = m_name + QStringLiteral(" %1月份出勤状况").arg(m_month.index);
    ShowMonth();
    return LookupOutcome::Found;
}

void ProcessingDesk::ChooseMonth(int index)
{
    if (index < 1 || index > 12)
        return;
    if (!m_refusal.isEmpty()) {
        Warn(m_refusal);
        return;
    }
    m_title = QStringLiteral("%1月份考勤状态").arg(index);
    if (Cutoff() <= 0) {
        Beep();
        return;
    }
    const AttendanceMonth month = LatestMonth(index, Today(), Cutoff());
    // The grid is laid out for the first day of the calendar month.
    LayOut(month, PlaceOf(QDate(month.year, month.index, 1), Cutoff()).position);
    ShowMonth();
}

void ProcessingDesk::ShowMonth()
{
    if (!HasAttendance(m_recordNo) || !m_grid.ok) {
        // No colours of whoever was shown before under this member's name.
        m_looks = {};
        Beep();
        return;
    }
    m_buffer = m_attendance->Read(m_recordNo);
    m_title = m_name + QStringLiteral(" %1月出勤状态").arg(m_month.index);
    m_looks = {};
    const auto days = ReadAttendanceMonth(m_buffer, m_month, Cutoff(), RestRule(), *m_remarks, Now());
    for (const AttendanceDay &day : days) {
        const int cell = m_grid.startCell + day.position - 1;
        if (cell >= 0 && cell < static_cast<int>(m_looks.size()))
            m_looks[static_cast<size_t>(cell)] = LookOfDay(day);
    }
}

bool ProcessingDesk::OpenEditor(int cell)
{
    if (!IsOpen() || !m_grid.ok)
        return false;
    const int position = cell - m_grid.startCell + 1;
    if (position < 1 || position > m_grid.length)
        return false;
    // A month the office has signed is shown, never changed.
    if (Status s = reg::RequireOpenMonth(m_session.dataDir, m_month); !s) {
        m_editor = {};
        m_session.prompter->Warn(s.error());
        return false;
    }
    // What the buffer holds: with nobody chosen, the attendance header.
    const auto days = ReadAttendanceMonth(m_buffer, m_month, Cutoff(), RestRule(), *m_remarks, Now());
    const AttendanceDay &day = days[static_cast<size_t>(position - 1)];
    m_editor = {};
    m_editor.visible = true;
    if (day.hasRemark) {
        m_editor.text = day.remark;
        m_editor.locked = IsLockedRemark(day.remark);
    } else {
        m_editor.text = RemarkProposal(m_grid.cells[static_cast<size_t>(cell)].caption, day.status.text);
    }
    if (HasAttendance(m_recordNo))
        m_editor.target = {m_recordNo, m_staffRecordNo, m_staffKey, DayPlace{m_month, position}};
    m_editor.caption =
        RemarkCaption(m_editor.target.recordNo >= 2 ? m_name : QString(), m_staffKey, day.date);
    if (m_editor.target.recordNo >= 2)
        m_editor.history =
            journal::DayHistory(m_session.dataDir, m_staffKey, m_month.year, m_month.index, position);
    return true;
}

void ProcessingDesk::CancelEditor()
{
    m_editor.visible = false;
    m_editor.text.clear();
}

SaveOutcome ProcessingDesk::SaveEditor(const QString &text)
{
    // The editor's day, whatever member or month the window shows by now.
    const RemarkTarget target = m_editor.target;
    if (target.recordNo < 2) {
        m_editor.visible = false;
        return SaveOutcome::NotStored;
    }
    m_editor.text = text;
    AttendanceRecord written;
    const Result<std::int32_t> saved = SaveDayRemark(m_session.dataDir, target, text, written,
                                                     {Today(), Cutoff(), m_session.prompter.get()});
    if (!saved) {
        Warn(saved.error());
        return SaveOutcome::Refused;
    }
    // What the window reads from now on is what the save wrote to, even
    // when another program put new files in place meanwhile.
    if (Status s = OpenFiles(); !s) {
        Warn(s.error());
        return SaveOutcome::Stored;
    }
    if (target.recordNo == m_recordNo)
        m_buffer = written;
    m_editor = {};
    return SaveOutcome::Stored;
}

} // namespace kq
