/*
 * Gets a data directory ready to be read or written and holds it while a writer works. The free
 * functions finish an interrupted restore and an interrupted compaction, then either demand a
 * sound register or stamp years onto old records. Register::Hold takes the directory lock;
 * OpenForWriting then runs PrepareAndOpen, which does recovery, the soundness check (offering a
 * header mend), stamping, and opens the three record files and the journal. Every change goes
 * through JournalChange, which checks closed months and appends a journal line. The record is
 * written afterwards, and the line is withdrawn if that write fails. SaveHolidaysJournaled applies
 * the same order to the holiday calendar, in batched lines.
 */
#include "core/register/Register.h"
#include "core/register/RestoreSwitch.h"

#include "core/records/FileId.h"
#include "core/register/ClosedMonths.h"
#include "core/register/CompactionRecovery.h"
#include "core/register/Inspection.h"
#include "core/register/Repair.h"
#include "core/register/YearStamps.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <iterator>
#include <tuple>

namespace kq::reg {

namespace {
// Records carried over from the old program get their years before
// anything can land in one of their months.
Status StampIfDue(const QString &dataDir, const QDate &today, int cutoffDay)
{
    // Nothing to stamp without a positive cut-off day, or while either record file is missing (a
    // fresh directory, for example); that counts as success.
    if (cutoffDay <= 0 || !QFileInfo::exists(AttendanceFile::PathIn(dataDir)) ||
        !QFileInfo::exists(StaffFile::PathIn(dataDir)))
        return {};
    const Result<StampReport> stamped = StampUnmarkedRecords(dataDir, today, cutoffDay);
    // Only the outcome matters here: the report is dropped and a failure keeps its code, so
    // callers can still tell register errors apart.
    return stamped ? Status() : Status::failure(stamped.code(), stamped.error());
}
} // namespace

Status PrepareDataForWriting(const QString &dataDir)
{
    // A half-done restore is settled first, because which files make up the register depends on
    // it; only then are compaction leftovers and the structure looked at.
    if (Status s = RecoverInterruptedRestore(dataDir); !s)
        return s;
    if (Status s = RecoverInterruptedCompaction(dataDir); !s)
        return s;
    return RequireSoundRegister(dataDir);
}

Status PrepareForReading(const QString &dataDir, const QDate &today, int cutoffDay)
{
    DataLock lock(dataDir);
    // When the lock is not taken, another program holds it and does this work itself, so reading
    // goes on with success rather than a refusal.
    if (lock.Take() != DataLock::Outcome::Taken)
        return {};
    if (Status s = RecoverInterruptedRestore(dataDir); !s)
        return s;
    if (Status s = RecoverInterruptedCompaction(dataDir); !s)
        return s;
    return StampIfDue(dataDir, today, cutoffDay);
}

Register::Register(QString dataDir) : m_dataDir(std::move(dataDir)), m_lock(m_dataDir) {}

Register::~Register()
{
    Close();
}

Result<std::unique_ptr<Register>> Register::Hold(const QString &dataDir, const journal::Actor &actor)
{
    using R = Result<std::unique_ptr<Register>>;
    // The constructor is private, so make_unique cannot reach it; the pointer owns the Register
    // from here on, and an early return destroys it.
    std::unique_ptr<Register> held(new Register(dataDir));
    held->m_options.actor = actor;
    if (Status s = held->m_lock.TakeOrRefuse(); !s)
        return R::failure(s.code(), s.error());
    return held;
}

Result<std::unique_ptr<Register>> Register::OpenForWriting(const QString &dataDir, const Options &options)
{
    using R = Result<std::unique_ptr<Register>>;
    // Hold gets the default actor here; the assignment of all the options just below replaces it
    // with options.actor.
    Result<std::unique_ptr<Register>> held = Hold(dataDir);
    if (!held)
        return held;
    std::unique_ptr<Register> reg = std::move(*held);
    reg->m_options = options;
    if (Status s = reg->PrepareAndOpen(); !s)
        return R::failure(s.code(), s.error());
    return reg;
}

Status Register::PrepareAndOpen()
{
    const QString &dataDir = m_dataDir;
    // OpenOfferingMend runs the preparation once and, if the refusal is a register error and a
    // prompter is set, may mend the header and run it again.
    if (Status s = OpenOfferingMend(
            dataDir, m_options.prompter, [&dataDir] { return PrepareDataForWriting(dataDir); },
            m_options.title);
        !s)
        return s;
    // Stamping comes after the soundness check, so only a register accepted as sound gets its
    // years written.
    if (Status s = StampIfDue(dataDir, m_options.today, m_options.cutoffDay); !s)
        return s;
    if (Status s = OpenFiles(); !s)
        return s;
    // A writer learns that its changes cannot be journaled when it opens,
    // not when the first punch or remark is refused.
    return OpenJournal();
}

Status Register::OpenJournal()
{
    // Opening is idempotent: a Register made by Hold opens its journal on first use, and a reopen
    // through EnsureCurrent keeps the one it has.
    if (m_journal)
        return {};
    Result<std::unique_ptr<journal::Journal>> opened = journal::Journal::Open(m_dataDir);
    if (!opened)
        return Status::failure(opened.error());
    m_journal = std::move(*opened);
    // The deferral may have been chosen before the journal existed; it is applied here so the two
    // never disagree.
    m_journal->SetDeferredSync(m_journalDeferred);
    return {};
}

journal::Actor Register::Who() const
{
    // A writer that names only its place is this process there.
    journal::Actor who = m_options.actor;
    // The check is on the program name only: an actor that names a program keeps its user and host
    // exactly as given, even if they are empty.
    if (who.program.isEmpty()) {
        const journal::Actor process = journal::ThisProcess(who.place);
        who.program = process.program;
        who.user = process.user;
        who.host = process.host;
    }
    return who;
}

Result<qint64> Register::JournalChange(const journal::Change &change)
{
    // Only day changes are checked against closed months. The read result is cached, a failed read
    // included, until ForgetClosedMonths, so one failed read refuses every later day change of
    // this holder.
    if (IsDayChange(change)) {
        // Read once a hold: nobody closes a month without this lock.
        if (!m_closed)
            m_closed.emplace(ReadClosedMonths(m_dataDir));
        if (!*m_closed)
            return Result<qint64>::failure((*m_closed).error());
        if (const ClosedMonth *c = (*m_closed)->Find({change.month, change.year}))
            return Result<qint64>::failure(ClosedRefusal(*c));
    }
    if (Status s = OpenJournal(); !s)
        return Result<qint64>::failure(s.error());
    // JournalChange also works on a holder made by Hold, which opened no file, because the journal
    // is opened here on demand.
    return m_journal->Append(Who(), change, QDateTime::currentDateTime());
}

void Register::ForgetClosedMonths()
{
    m_closed.reset();
}

QString Register::LastJournalHash() const
{
    return m_journal ? m_journal->LastHash() : QString();
}

void Register::WithdrawChange(qint64 seq)
{
    // A failed withdrawal is ignored; without an open journal there is no line to take back.
    if (m_journal)
        (void)m_journal->Withdraw(seq, Who(), QDateTime::currentDateTime());
}

void Register::DeferJournalSync(bool deferred)
{
    m_journalDeferred = deferred;
    if (m_journal)
        m_journal->SetDeferredSync(deferred);
}

Status Register::SyncJournal()
{
    if (Status s = OpenJournal(); !s)
        return s;
    return m_journal->Sync();
}

Status Register::WriteJournaled(int recordNo, const AttendanceRecord &record, const journal::Change &change)
{
    // The journal line comes first. If writing the record fails, the line is withdrawn so the
    // journal does not claim a change that never happened. The attendance file must be open.
    const Result<qint64> seq = JournalChange(change);
    if (!seq)
        return Status::failure(seq.error());
    Status written = m_attendance->Write(recordNo, record);
    if (!written)
        WithdrawChange(*seq);
    return written;
}

Status Register::OpenFiles()
{
    auto staff = std::make_unique<StaffFile>(m_dataDir);
    auto attendance = std::make_unique<AttendanceFile>(m_dataDir);
    auto remarks = std::make_unique<RemarksFile>(m_dataDir);
    // The braced list evaluates all three Open calls before the loop checks any of them. On the
    // first failure the new objects are dropped and the members already held are left untouched.
    for (const Status &s : {staff->Open(), attendance->Open(), remarks->Open()}) {
        if (!s)
            return s;
    }
    m_staff = std::move(staff);
    m_attendance = std::move(attendance);
    m_remarks = std::move(remarks);
    return {};
}

Status Register::EnsureCurrent()
{
    // Cleared first, so that Reopened reports only on this call, even when it fails.
    m_reopened = false;
    if (!FilesOpen())
        return Status::failure(QStringLiteral("数据目录 %1 的考勤文件未打开").arg(m_dataDir));
    // Each open file's identity is compared with what its path names now. Any single mismatch
    // reopens all three files.
    const bool current = m_staff->Raw().Id() == IdOfPath(m_staff->Raw().Path()) &&
                         m_attendance->Raw().Id() == IdOfPath(m_attendance->Raw().Path()) &&
                         m_remarks->Id() == IdOfPath(m_remarks->Path());
    if (current)
        return {};
    // The lock is still held: what now stands under the names is checked
    // as at the opening, and taken.
    CloseFiles();
    if (Status s = PrepareAndOpen(); !s)
        return s;
    m_reopened = true;
    return {};
}

void Register::CloseFiles()
{
    m_staff.reset();
    m_attendance.reset();
    m_remarks.reset();
}

void Register::Close()
{
    CloseFiles();
    // The journal is dropped before the lock goes, so no line can be appended by this holder after
    // it stops holding the directory.
    m_journal.reset();
    m_lock.Release();
}

namespace {
QJsonArray EntriesJson(const std::vector<HolidayEntry> &entries)
{
    QJsonArray list;
    for (const HolidayEntry &e : entries)
        list.append(QJsonObject{{QStringLiteral("date"), HolidayDateText(e.date)},
                                {QStringLiteral("kind"), HolidayKindWord(e.kind)},
                                {QStringLiteral("name"), e.name}});
    return list;
}
} // namespace

Status SaveHolidaysJournaled(Register &reg, const HolidayCalendar &before, const HolidayCalendar &after)
{
    // What the save would refuse is refused before anything is journaled.
    if (Status s = CheckHolidayCalendarWritable(reg.DataDir(), after); !s)
        return s;
    // Only what differs: a calendar holds decades of dates, a change a few.
    const std::vector<HolidayEntry> old = before.Entries();
    const std::vector<HolidayEntry> now = after.Entries();
    // std::set_difference needs both lists sorted by this same order (date, kind, name).
    const auto byValue = [](const HolidayEntry &a, const HolidayEntry &b) {
        return std::tie(a.date, a.kind, a.name) < std::tie(b.date, b.kind, b.name);
    };
    std::vector<HolidayEntry> removed;
    std::vector<HolidayEntry> added;
    // An entry whose kind or name changed differs in value, so it appears in removed as the old
    // entry and in added as the new one.
    std::set_difference(old.begin(), old.end(), now.begin(), now.end(), std::back_inserter(removed), byValue);
    std::set_difference(now.begin(), now.end(), old.begin(), old.end(), std::back_inserter(added), byValue);
    // An import of many years takes several lines, each well within a
    // line's size, all on the disk before the calendar is replaced.
    constexpr size_t kEntriesPerLine = 200;
    const auto slice = [](const std::vector<HolidayEntry> &all, size_t from) {
        const size_t end = std::min(all.size(), from + kEntriesPerLine);
        // Clamping from to end gives an empty slice past a list's end. Example: 30 removed, from
        // 200, end is min(30, 400) = 30, giving the range [30, 30).
        return std::vector<HolidayEntry>(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, end)),
                                         all.begin() + static_cast<std::ptrdiff_t>(end));
    };
    std::vector<qint64> lines;
    const auto withdrawAll = [&reg, &lines] {
        for (const qint64 seq : lines)
            reg.WithdrawChange(seq);
    };
    // The lines are appended without syncing each one and are pushed to the disk together by the
    // SyncJournal call after the loop.
    reg.DeferJournalSync(true);
    Status journaled;
    // The loop runs at least once, so an unchanged calendar still journals one line with empty
    // before and after. With 30 removed and 450 added, from takes 0, 200 and 400, giving three
    // lines; the removed slices past the first are empty.
    for (size_t from = 0; journaled && (from == 0 || from < std::max(removed.size(), added.size()));
         from += kEntriesPerLine) {
        journal::Change change;
        change.what = QStringLiteral("holidays");
        change.before = EntriesJson(slice(removed, from));
        change.after = EntriesJson(slice(added, from));
        const Result<qint64> seq = reg.JournalChange(change);
        if (seq)
            lines.push_back(*seq);
        else
            journaled = Status::failure(seq.error());
    }
    if (journaled)
        journaled = reg.SyncJournal();
    // The deferral is turned off whether or not the batch succeeded.
    reg.DeferJournalSync(false);
    if (!journaled) {
        // Every line already appended is withdrawn, so a failed batch leaves no half-recorded
        // calendar change.
        withdrawAll();
        return journaled;
    }
    // The calendar is replaced only once all its lines are on the disk; if the save fails, they
    // are withdrawn.
    Status saved = SaveHolidayCalendar(reg.DataDir(), after);
    if (!saved)
        withdrawAll();
    return saved;
}

} // namespace kq::reg
