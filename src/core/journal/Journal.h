#pragma once

#include "core/records/Result.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kq::journal {

// The record files hold a month as it is now; the journal holds how it got
// there. Every change is appended, as one line of UTF-8 JSON, to the data
// directory's journal of its year before the record files change, and the
// line is on the disk before the change is. Each line carries `h`, the
// SHA-256 of the previous line's `h` joined with its own other bytes, so a
// line changed, removed or put in later breaks the chain from there on. The
// record files stay as the old program knows them: it never sees the
// journal.

inline constexpr int kHashLength = 64; // hexadecimal digits
// A line longer than this was not written by this program.
inline constexpr qsizetype kMaxLineBytes = 64 * 1024;

// The journal of `year` in the data directory: KQ_RZ_<year>.LOG.
QString FileName(int year);
QString PathOf(const QString &dataDir, int year);

// Who made a change.
struct Actor final
{
    QString program; // the program or the tool
    QString user;    // the system's user
    QString host;
    QString place;    // the window or the command
    QString terminal; // which clock-in terminal, where it has a name
};

// This process (its name, user and host) at `place`.
Actor ThisProcess(const QString &place);

// One change, as its writer describes it.
struct Change final
{
    QString what;  // the kind of change, e.g. "punch"
    QString staff; // the member's staff number, where it touches one
    // The attendance month and the day's place in it, where it touches a day.
    int year = 0;
    int month = 0;
    int position = 0;
    QDate date;
    QJsonValue before;
    QJsonValue after;
    QString reason;
};

// A change of one day's status word in a member's attendance month.
Change DayWordChange(const QString &what, const QString &staff, int year, int month, int position,
                     const QDate &date, std::int32_t before, std::int32_t after);

// A change a writer could not make after its line was written: the line
// with that sequence number is taken back.
inline const QString kWithdrawn = QStringLiteral("withdrawn");

// One line as read back.
struct Line final
{
    qint64 seq = 0;
    QDateTime at;
    Actor who;
    Change change;
    QString hash;
    int fileYear = 0;
    qint64 lineNo = 0; // in its file, from 1
};

// Appends to a data directory's journal. The caller holds the data
// directory's lock, so no other writer appends meanwhile.
class Journal final
{
public:
    // Finds the end of the chain. A last line cut short by a crash was never
    // acknowledged (its change was not made), so it is cut off; a last line
    // that does not read as one of the journal's is refused, as is a file
    // that is no regular file, so that nothing is added to a chain that can
    // no longer be followed.
    static Result<std::unique_ptr<Journal>> Open(const QString &dataDir);

    // Writes the change's line, and has it on the disk, before it returns its
    // sequence number. A line is written in the file of the year of `at`, or
    // of the latest year written when the clock was set back past it.
    Result<qint64> Append(const Actor &who, const Change &change, const QDateTime &at);
    // In a batch, lines are written without waiting for the disk, and Sync
    // pushes them there before the batch's changes are.
    void SetDeferredSync(bool deferred) { m_deferred = deferred; }
    Status Sync();
    // Takes back a change whose line was written but which was not made.
    Status Withdraw(qint64 seq, const Actor &who, const QDateTime &at);

    qint64 LastSeq() const { return m_lastSeq; }
    const QString &LastHash() const { return m_lastHash; }

private:
    explicit Journal(QString dataDir);
    Status FindEnd();
    Status OpenYear(int year);

    QString m_dataDir;
    QFile m_file;
    QString m_path; // the open file's; a file opened by its descriptor has no name
    int m_year = 0;
    qint64 m_sizeAfterLastWrite = -1;
    bool m_created = false; // the open file was made by this writer
    bool m_deferred = false;
    bool m_unsynced = false;
    qint64 m_lastSeq = 0;
    QString m_lastHash;
};

// Whether a writer could append: the end of the chain reads and follows
// the line before it (a last line cut short excepted, which the writer cuts
// off). Changes nothing.
Status CheckEnd(const QString &dataDir);

// The last line of the chain: its number and hash (0 and empty for a
// journal without lines). Nothing when the end does not read.
struct ChainEnd final
{
    qint64 seq = 0;
    QString hash;
};
std::optional<ChainEnd> LastLine(const QString &dataDir);

// Where the journal stands: its last line's number and hash, as a printed
// sheet or a workbook quotes them so that a signed paper names the state
// it was made from. Empty when there is no line, or the end does not read.
QString AnchorText(const QString &dataDir);

// What reading the whole journal found wrong.
struct Problem final
{
    enum class Kind : std::uint8_t {
        Unreadable,  // a file that cannot be opened or read
        Unparsable,  // a line that is not one of the journal's
        ChainBroken, // a line whose h does not follow from the one before
        SequenceGap, // a sequence number that does not follow the one before
        UnendedLine, // a last line cut short, not yet cut off by a writer
    };
    Kind kind = Kind::Unparsable;
    QString file;
    qint64 lineNo = 0;
    QString detail;
};
QString NameOf(Problem::Kind kind);

struct Reading final
{
    qint64 lines = 0;
    qint64 lastSeq = 0;
    QString lastHash;
    std::vector<Problem> problems;
};

// Reads every journal file of the data directory in the order of their
// years, checking the chain across them, and hands each line that reads to
// `visit` (none: only the check). A visit that answers false stops the
// reading.
Reading Read(const QString &dataDir, const std::function<bool(const Line &)> &visit = {});

// The years whose journal files stand in the data directory, in order.
std::vector<int> Years(const QString &dataDir);

} // namespace kq::journal
