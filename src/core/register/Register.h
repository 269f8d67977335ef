#pragma once

#include "core/journal/Journal.h"
#include "core/records/Attendance.h"
#include "core/records/Holidays.h"
#include "core/records/Remarks.h"
#include "core/records/Result.h"
#include "core/records/Staff.h"
#include "core/register/ClosedMonths.h"
#include "core/register/DataLock.h"

#include <QDate>
#include <QString>

#include <memory>
#include <optional>

namespace kq {
class Prompter;
}

namespace kq::reg {

// What every writer does before it opens the register pair to write:
// finishes or rolls back an interrupted compaction, then refuses a register
// whose structure is damaged, naming the fault and the way to repair it.
// The caller holds the data directory's lock.
Status PrepareDataForWriting(const QString &dataDir);

// What a window that shows the register and may later write into it does
// before it opens the pair for reading: under the data directory's lock, an
// interrupted compaction is finished or rolled back and, with a cut-off
// day, the old program's records get their years (as on `today`). While
// another program holds the lock this is left to that program, which may be
// compacting right now.
Status PrepareForReading(const QString &dataDir, const QDate &today = {}, int cutoffDay = 0);

// The one way in for every writer of a data directory, in the program and in
// the tool: it takes the data directory's lock, finishes or refuses an
// interrupted compaction, refuses a damaged register, gives the records the
// old program wrote their years, and opens the record files for writing.
// The lock is held, and the files open, until it is closed or destroyed.
class Register final
{
public:
    struct Options final
    {
        // With a cut-off day, records carried over from the old program get
        // their years, as on `today`, before anything can land in one of
        // their months.
        QDate today;
        int cutoffDay = 0;
        // Asked whether to mend the header an interrupted staff add left
        // behind; without one that fault is refused like any other.
        Prompter *prompter = nullptr;
        QString title;
        // Who the journal names for the changes made through this door.
        journal::Actor actor;
    };

    static Result<std::unique_ptr<Register>> OpenForWriting(const QString &dataDir, const Options &options);
    // The lock alone: for the work that looks at or mends a register a
    // writer would refuse (repair, adoption), or that writes no record (the
    // holiday calendar, the panel notice). It opens no file.
    static Result<std::unique_ptr<Register>> Hold(const QString &dataDir, const journal::Actor &actor = {});

    ~Register();
    Register(const Register &) = delete;
    Register &operator=(const Register &) = delete;

    const QString &DataDir() const { return m_dataDir; }
    bool FilesOpen() const { return m_staff && m_attendance && m_remarks; }
    StaffFile &Staff() { return *m_staff; }
    AttendanceFile &Attendance() { return *m_attendance; }
    RemarksFile &Remarks() { return *m_remarks; }

    // Before a write by a holder that kept its files open across a user's
    // steps: the files must still be the ones the data directory names. A
    // program that takes no lock (the old program, a copy made by hand) may
    // have put others in their place; then they are opened again, and the
    // register checked again, or the write is refused.
    Status EnsureCurrent();
    // Whether the last EnsureCurrent opened the files again: what was read
    // from the old ones (a header, an index) must be read again.
    bool Reopened() const { return m_reopened; }

    // Every change goes into the journal, and is on the disk there, before
    // the change itself is written; a journal that cannot take it refuses
    // the change. The answer is the line's number, for WithdrawChange.
    // A day change of a closed month is refused here, before its line.
    Result<qint64> JournalChange(const journal::Change &change);
    // The h of the journal's last line written through this door.
    QString LastJournalHash() const;
    // After a close or a reopening, the months closed are read again.
    void ForgetClosedMonths();
    // Takes back a journaled change the writer then failed to make.
    void WithdrawChange(qint64 seq);
    // In a batch the journal's lines are pushed to the disk together, by
    // SyncJournal, before the batch's records are and before the batch is
    // reported.
    void DeferJournalSync(bool deferred);
    Status SyncJournal();
    // Writes an attendance record changed as `change` says, journaled first.
    Status WriteJournaled(int recordNo, const AttendanceRecord &record, const journal::Change &change);

    // Closes the files and keeps the lock, for work that opens files of
    // its own (the compaction).
    void CloseFiles();
    // Closes the files and lets the lock go.
    void Close();

private:
    explicit Register(QString dataDir);
    Status PrepareAndOpen();
    Status OpenFiles();
    Status OpenJournal();
    journal::Actor Who() const;

    QString m_dataDir;
    Options m_options;
    DataLock m_lock;
    std::unique_ptr<StaffFile> m_staff;
    std::unique_ptr<AttendanceFile> m_attendance;
    std::unique_ptr<RemarksFile> m_remarks;
    std::unique_ptr<journal::Journal> m_journal;
    bool m_reopened = false;
    std::optional<Result<ClosedMonths>> m_closed;
    bool m_journalDeferred = false;
};

// Saves the holiday calendar `after` in place of `before`, the dates it
// adds, changes and removes journaled first.
Status SaveHolidaysJournaled(Register &reg, const HolidayCalendar &before, const HolidayCalendar &after);

} // namespace kq::reg
