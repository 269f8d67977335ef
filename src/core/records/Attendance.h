#pragma once

#include "core/records/FieldCatalogue.h"
#include "core/records/RecordFile.h"
#include "core/records/Result.h"
#include "core/records/Staff.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QHash>
#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <utility>

namespace kq {

inline constexpr int kAttendanceRecordLength = 3500;
// The staff number a record carries as its key, cut to this many bytes.
inline constexpr int kAttendanceKeyWidth = 10;
inline constexpr int kPositions = 32;  // 0..31, 0 unused
inline constexpr int kMonthSlots = 13; // 0..12, 0 unused
// Room for the whole name and identity number beside the staff record's
// 8 and 16 bytes.
inline constexpr int kWholeNameWidth = 32;
inline constexpr int kWholeIdNumberWidth = 20;
inline constexpr int kStaffNameWidth = StaffFieldNamed("name").width;
inline constexpr int kStaffIdNumberWidth = StaffFieldNamed("id_number").width;

// One record of KQ_JL.DAT. The whole 3500 bytes are kept in `bytes`, so that
// the reserved integer and the bytes after the tables travel with every
// rewrite; the accessors read and write them in place.
class AttendanceRecord final
{
public:
    AttendanceRecord();
    static AttendanceRecord FromBytes(const QByteArray &bytes);
    // The record read in place, for a scan over a block reader's buffer:
    // nothing is copied unless the record is written to, so the bytes must
    // stay unchanged while the record is in use.
    static AttendanceRecord Over(QByteArrayView bytes);
    const QByteArray &ToBytes() const { return m_bytes; }

    // Staff number (stripped, cut to 10 bytes) or, in the header, the
    // last-close time as text.
    QString StaffKey() const;
    void SetStaffKey(const QString &key);
    // Days since 30 December 1899, the fraction being the time of day.
    double RecordDate() const;
    void SetRecordDate(double value);

    std::int32_t StatusWord(int position, int month) const;
    void SetStatusWord(int position, int month, std::int32_t word);
    std::int32_t RemarkPointer(int position, int month) const;
    void SetRemarkPointer(int position, int month, std::int32_t pointer);

    // Year stamps in the spare bytes: the attendance year whose data month
    // index 1..12 holds, 0 when unknown (also when the marker is missing).
    int YearOf(int month) const;
    void SetYear(int month, int year);
    // Makes every year unknown (a created or repaired record).
    void ClearYearStamps();
    // True when the month holds data of `year` or of an unknown year.
    bool MonthHoldsYear(int month, int year) const;
    // The word and pointer as seen by a reader of month `month` of `year`:
    // a month stamped with another year reads as empty.
    std::int32_t StatusWordFor(int position, int month, int year) const;
    std::int32_t RemarkPointerFor(int position, int month, int year) const;
    // Zeroes the month's 32 words and pointers.
    void ClearMonth(int month);

    // The member's name and identity number as typed, kept here since the
    // staff record has room for a cut form only. Empty texts without the
    // marker; the space fill is dropped.
    bool HasWholeTexts() const;
    QString WholeName() const;
    QString WholeIdNumber() const;
    void SetWholeTexts(const QString &name, const QString &idNumber);

    // True when the record carries the marker of the year stamps (a record
    // the old program wrote has none).
    bool HasMarker() const;
    // The record's bytes without that marker: year stamps written so count
    // for nothing until the marker follows them.
    QByteArray BytesWithoutMarker() const;

    static int Offset(int position, int month) { return 4 * (position * kMonthSlots + month); }
    // Where the tables of status words and of remark pointers start in the
    // bytes: slot (position, month) of each lies Offset() further on.
    static constexpr int kStatusOffset = 20;
    static constexpr int kRemarkOffset = 1684;

private:
    explicit AttendanceRecord(QByteArray bytes) : m_bytes(std::move(bytes)) {}

    QByteArray m_bytes;
};

// What to show for a staff record's text field of `width` bytes (`field` as
// read, fill included) when `whole` is the form kept in the attendance
// record: the whole form when it is longer than the field and the field is
// its cut form; otherwise the field itself.
QString ShownText(const QString &field, int width, const QString &whole);
// A member's name and identity number as every window and the tool show
// them: whole where `attendance` (the member's record) keeps them and still
// agrees with the staff record, else the staff record's field up to a NUL.
QString ShownName(const StaffRecord &record, const AttendanceRecord &attendance);
QString ShownIdNumber(const StaffRecord &record, const AttendanceRecord &attendance);

// The key a member's attendance record carries: the stripped staff number
// cut to its width at a character boundary.
QString AttendanceKeyOf(const QString &staffNumber);
// Sets up a member's attendance record: key, date, both day tables zero and
// the year stamps cleared; the reserved bytes keep what they hold.
void SetUpAttendance(AttendanceRecord &record, const QString &staffNumber, const QDate &date);

double DateToSerial(const QDate &date);
QDate SerialToDate(double serial);
// The decimal text of a single-precision number, as the header keeps it.
QString SingleText(double seconds);

// KQ_JL.DAT: record 1 is the header (last-close time and date).
class AttendanceFile final
{
public:
    explicit AttendanceFile(const QString &dataDir);
    static QString PathIn(const QString &dataDir);
    static QString ArchivePathIn(const QString &dataDir, int year);

    Status Open() { return m_file.Open(); }
    Status OpenReadOnly() { return m_file.OpenReadOnly(); }
    bool IsOpen() const { return m_file.IsOpen(); }
    void Close() { m_file.Close(); }
    RecordFile &Raw() { return m_file; }
    const RecordFile &Raw() const { return m_file; }
    const QString &DataDir() const { return m_dataDir; }

    AttendanceRecord Read(int recordNo) const;
    Status Write(int recordNo, const AttendanceRecord &record);

    // Before a write into month `month` for attendance year `year` of
    // record `recordNo`: when the month holds another year, makes sure
    // KQ_JL_<that year>.DAT holds the month as it stands (the archive is made
    // as a copy of the whole file when missing, and the month is written into
    // the member's record there), synced, and clears the month in `record`;
    // then stamps the month with `year`. What changed is on the disk when
    // this returns, in an order that leaves a valid record after a kill at
    // any moment; the caller then writes the day itself.
    Status PrepareMonthForWrite(AttendanceRecord &record, int recordNo, int month, int year);

    // The yearly archive's records by key, as the moves of this file found
    // and left them (see PrepareMonthForWrite).
    struct ArchiveIndex final
    {
        bool built = false;
        qint64 records = 0;           // the archive's length when last seen
        QHash<QString, qint64> first; // each key's first record from 2
    };

private:
    QString m_dataDir;
    RecordFile m_file;
    // Made the first time a month moves into that year's archive and kept
    // while the file is held: after a compaction the members' records no
    // longer stand at their old numbers, and looking each one up by reading
    // the archive through made every punch of a bulk import read it whole.
    std::map<int, ArchiveIndex> m_archives;
};

} // namespace kq
