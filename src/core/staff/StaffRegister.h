#pragma once

#include "core/records/Attendance.h"
#include "core/records/Result.h"
#include "core/records/Staff.h"
#include "core/register/Register.h"
#include "core/staff/StaffForm.h"
#include "core/staff/StaffIndex.h"

#include <QDate>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace kq::staff {

// How an add, a modification or a deletion ended, for the window to show.
enum class EditOutcome {
    Written, // done and on the disk
    Message, // refused: warn with `message`, nothing written
    Beep,    // refused with a short beep, nothing written
    Silent,  // refused without any signal (a wage grade beyond 16 bits)
    Failed,  // the disk refused a write: warn with `message`
};

struct EditResult final
{
    EditOutcome outcome = EditOutcome::Written;
    QString message;
    ErrorCode code; // a StaffEditError for a refusal
};

// What showing a record produced.
struct ShowResult final
{
    int result = 0;           // the record number, or its negative for a deleted record
    bool formChanged = false; // the boxes take `form`; a deleted record leaves them as they were
    StaffForm form;
    bool showPhoto = false; // the record has a photo to look for, under `photoKey`
    QString photoKey;
    Status repair; // the writing of a repaired attendance record
};

// The staff register as the editor works on it: RD_XX.DAT and KQ_JL.DAT
// open, the last record number in use, the record shown and its pair.
// Usable without a window (the command-line tool adds and deletes with it).
class StaffRegister final
{
public:
    // `place` is the window or command the change journal names for the
    // edits made here.
    explicit StaffRegister(QString dataDir, QString place = {});

    // Opens the register through its one door for writers (the data
    // directory's lock, an interrupted compaction dealt with, a damaged
    // register refused), then reads the header.
    Status Open();
    // Syncs what a batch left unsynced (see EndBatch for a reported sync).
    void Close();
    bool IsOpen() const;
    const QString &DataDir() const { return m_dataDir; }

    int LastRecordNo() const { return m_lastRecordNo; }
    int Cursor() const { return m_cursor; }
    const StaffRecord &Current() const { return m_current; }
    const AttendanceRecord &CurrentAttendance() const { return m_attendance; }

    // Reads record n and its attendance record; a live record whose
    // attendance record has an empty key gets that record set up at once.
    ShowResult Show(int n, const QDate &today);

    // The scroll bar at `position` shows record position + 1; deleted
    // records are passed over in the direction of the move (towards the
    // end when none is left before). Returns the position landed on
    // (nothing happens, and `position` comes back, with no staff at all).
    int BrowseTo(int position, const QDate &today, ShowResult *shown = nullptr);

    // The staff number is taken with its full-width characters as ASCII
    // (see FoldFullWidth), and stored so.
    EditResult Add(const StaffForm &typed);
    EditResult Modify(const StaffForm &typed);
    // Told, once an add or a modification has passed its checks and before
    // anything is written, about the texts that will be cut.
    void SetCutAnnouncer(std::function<void(const QString &warning)> announce)
    {
        m_announceCuts = std::move(announce);
    }

    // Marks the record shown, and its attendance record, deleted. A beep
    // (and nothing written) on the new-entry position.
    EditResult Delete();

    // The staff number a chosen photo is saved under: the record's, or the
    // typed one on the new-entry position; empty when there is neither.
    QString PhotoOwner(const QString &typedNumber) const;

    // Closes both files and rewrites them without the deleted records.
    Result<int> CompactAndClose(const QDate &today);

    // The record number of the first record from 1 to the last in use whose
    // stripped staff number equals the stripped `number` (the header and
    // deleted records included), as StaffFile::Find over that range answers.
    std::optional<int> FindNumber(const QString &number) const;

    // For bulk adds by the command-line tool: until EndBatch every record is
    // still written whole, and the header count with every add, but they are
    // handed to the system without waiting for the disk each time. EndBatch
    // pushes them all to the disk; nothing added in a batch may be reported
    // as done before it has returned success. The windows never batch.
    void BeginBatch();
    Status EndBatch();
    bool InBatch() const { return m_inBatch; }

private:
    Status WriteHeaderCount(int lastRecordNo);
    // Takes record n's staff number, as the file now holds it, into the index.
    void Reindex(int n);
    std::optional<EditResult> FilesReplaced(bool positional);
    void AnnounceCuts(const StaffForm &form) const;

    QString m_dataDir;
    QString m_place;
    std::unique_ptr<reg::Register> m_register;
    StaffFile *m_staff = nullptr;
    AttendanceFile *m_attendanceFile = nullptr;
    int m_lastRecordNo = 1;
    int m_cursor = 2;
    StaffRecord m_current;
    AttendanceRecord m_attendance;
    bool m_inBatch = false;
    std::function<void(const QString &)> m_announceCuts;
    // Records 1 to the last in use, for the duplicate check of every add;
    // built at the first check.
    mutable StaffNumberIndex m_index;
    mutable bool m_indexed = false;
};

// The staff number as the staff record will hold it, full-width characters
// folded and stripped, or the refusal when it holds a character nobody can
// see (a control character), does not fit its 12 bytes, has characters code
// page 936 cannot hold (they would be stored as "?") or mixes ASCII letters
// and digits with look-alikes of other scripts (see LookAlikeAscii).
Result<QString> StoredStaffNumber(const QString &typed);

// Marks staff record `recordNo` and the attendance record it names deleted.
Status MarkDeleted(StaffFile &staff, AttendanceFile &attendance, int recordNo);

// Deletes, directly in a data directory, the first live member whose staff
// number equals `staffNumber` (stripped). Returns the record number marked.
Result<int> DeleteStaffNumber(const QString &dataDir, const QString &staffNumber, const QString &place = {});

} // namespace kq::staff
