#pragma once

#include "core/records/Attendance.h"
#include "core/records/Remarks.h"
#include "core/records/Result.h"
#include "core/records/Staff.h"
#include "core/register/DataLock.h"

#include <QDate>
#include <QString>

#include <memory>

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
    };

    static Result<std::unique_ptr<Register>> OpenForWriting(const QString &dataDir, const Options &options);
    // The lock alone: for the work that looks at or mends a register a
    // writer would refuse (repair, adoption), or that writes no record (the
    // holiday calendar, the panel notice). It opens no file.
    static Result<std::unique_ptr<Register>> Hold(const QString &dataDir);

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

    // Closes the files and keeps the lock, for work that opens files of
    // its own (the compaction).
    void CloseFiles();
    // Closes the files and lets the lock go.
    void Close();

private:
    explicit Register(QString dataDir);
    Status PrepareAndOpen();
    Status OpenFiles();

    QString m_dataDir;
    Options m_options;
    DataLock m_lock;
    std::unique_ptr<StaffFile> m_staff;
    std::unique_ptr<AttendanceFile> m_attendance;
    std::unique_ptr<RemarksFile> m_remarks;
    bool m_reopened = false;
};

} // namespace kq::reg
