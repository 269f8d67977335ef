#include "core/records/Attendance.h"

#include "core/records/Bytes.h"
#include "core/records/Codepage.h"
#include "core/records/FileSync.h"
#include "core/records/RegularFile.h"
#include "core/records/Text.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>

namespace kq {

namespace {
constexpr int kMarkerOffset = 3348;
constexpr int kYearsOffset = 3352;
constexpr char kMarker[4] = {'K', 'Q', 'Y', '1'};
constexpr int kWholeMarkerOffset = 3376;
constexpr int kWholeNameOffset = 3380;
constexpr int kWholeIdNumberOffset = kWholeNameOffset + kWholeNameWidth;
constexpr char kWholeMarker[4] = {'K', 'Q', 'X', '1'};

QString WithoutFill(QString text)
{
    qsizetype end = text.size();
    while (end > 0 && (text[end - 1] == u' ' || text[end - 1] == u'\0'))
        --end;
    text.truncate(end);
    return text;
}

bool ValidSlot(int position, int month)
{
    return position >= 0 && position < kPositions && month >= 0 && month < kMonthSlots;
}
} // namespace

AttendanceRecord::AttendanceRecord() : m_bytes(kAttendanceRecordLength, '\0') {}

AttendanceRecord AttendanceRecord::FromBytes(const QByteArray &bytes)
{
    AttendanceRecord r;
    r.m_bytes = bytes.left(kAttendanceRecordLength);
    r.m_bytes.append(QByteArray(kAttendanceRecordLength - r.m_bytes.size(), '\0'));
    return r;
}

AttendanceRecord AttendanceRecord::Over(QByteArrayView bytes)
{
    if (bytes.size() != kAttendanceRecordLength)
        return FromBytes(bytes.toByteArray());
    return AttendanceRecord(QByteArray::fromRawData(bytes.data(), bytes.size()));
}

QString AttendanceRecord::StaffKey() const
{
    return DecodeText(QByteArrayView(m_bytes).first(kAttendanceKeyWidth));
}

void AttendanceRecord::SetStaffKey(const QString &key)
{
    PutBytes(m_bytes, 0, EncodeField(key, kAttendanceKeyWidth));
}

double AttendanceRecord::RecordDate() const
{
    return GetF64(m_bytes, 10);
}

void AttendanceRecord::SetRecordDate(double value)
{
    PutF64(m_bytes, 10, value);
}

std::int32_t AttendanceRecord::StatusWord(int position, int month) const
{
    return ValidSlot(position, month) ? GetI32(m_bytes, kStatusOffset + Offset(position, month)) : 0;
}

void AttendanceRecord::SetStatusWord(int position, int month, std::int32_t word)
{
    if (ValidSlot(position, month))
        PutI32(m_bytes, kStatusOffset + Offset(position, month), word);
}

std::int32_t AttendanceRecord::RemarkPointer(int position, int month) const
{
    return ValidSlot(position, month) ? GetI32(m_bytes, kRemarkOffset + Offset(position, month)) : 0;
}

void AttendanceRecord::SetRemarkPointer(int position, int month, std::int32_t pointer)
{
    if (ValidSlot(position, month))
        PutI32(m_bytes, kRemarkOffset + Offset(position, month), pointer);
}

bool AttendanceRecord::HasMarker() const
{
    // Asked for every day of every month summed: no copies.
    return QByteArrayView(m_bytes).sliced(kMarkerOffset, 4) == QByteArrayView(kMarker, 4);
}

QByteArray AttendanceRecord::BytesWithoutMarker() const
{
    QByteArray bytes = m_bytes;
    PutBytes(bytes, kMarkerOffset, QByteArray(4, '\0'));
    return bytes;
}

int AttendanceRecord::YearOf(int month) const
{
    if (month < 1 || month > 12 || !HasMarker())
        return 0;
    return static_cast<std::uint16_t>(GetI16(m_bytes, kYearsOffset + 2 * (month - 1)));
}

void AttendanceRecord::SetYear(int month, int year)
{
    if (month < 1 || month > 12)
        return;
    if (!HasMarker()) {
        PutBytes(m_bytes, kMarkerOffset, QByteArray(kMarker, 4));
        PutBytes(m_bytes, kYearsOffset, QByteArray(24, '\0'));
    }
    PutI16(m_bytes, kYearsOffset + 2 * (month - 1), static_cast<std::int16_t>(year));
}

void AttendanceRecord::ClearYearStamps()
{
    PutBytes(m_bytes, kMarkerOffset, QByteArray(4 + 24, '\0'));
}

bool AttendanceRecord::MonthHoldsYear(int month, int year) const
{
    const int stamped = YearOf(month);
    return stamped == 0 || stamped == year;
}

std::int32_t AttendanceRecord::StatusWordFor(int position, int month, int year) const
{
    return MonthHoldsYear(month, year) ? StatusWord(position, month) : 0;
}

std::int32_t AttendanceRecord::RemarkPointerFor(int position, int month, int year) const
{
    return MonthHoldsYear(month, year) ? RemarkPointer(position, month) : 0;
}

void AttendanceRecord::ClearMonth(int month)
{
    for (int p = 0; p < kPositions; ++p) {
        SetStatusWord(p, month, 0);
        SetRemarkPointer(p, month, 0);
    }
}

bool AttendanceRecord::HasWholeTexts() const
{
    // Asked for every member summed: no copies.
    return QByteArrayView(m_bytes).sliced(kWholeMarkerOffset, 4) == QByteArrayView(kWholeMarker, 4);
}

QString AttendanceRecord::WholeName() const
{
    if (!HasWholeTexts())
        return {};
    return WithoutFill(DecodeText(QByteArrayView(m_bytes).sliced(kWholeNameOffset, kWholeNameWidth)));
}

QString AttendanceRecord::WholeIdNumber() const
{
    if (!HasWholeTexts())
        return {};
    return WithoutFill(DecodeText(QByteArrayView(m_bytes).sliced(kWholeIdNumberOffset, kWholeIdNumberWidth)));
}

void AttendanceRecord::SetWholeTexts(const QString &name, const QString &idNumber)
{
    PutBytes(m_bytes, kWholeMarkerOffset, QByteArray(kWholeMarker, 4));
    PutBytes(m_bytes, kWholeNameOffset, EncodeField(name, kWholeNameWidth));
    PutBytes(m_bytes, kWholeIdNumberOffset, EncodeField(idNumber, kWholeIdNumberWidth));
}

QString ShownText(const QString &field, int width, const QString &whole)
{
    const QByteArray wholeBytes = EncodeText(whole);
    // A whole form that fits changes nothing: the field shows as it always did.
    if (wholeBytes.size() <= width)
        return field;
    // A staff record changed elsewhere (by a program that knows nothing of
    // the whole form) no longer belongs to it.
    if (EncodeField(whole, width) != EncodeField(field, width))
        return field;
    return whole;
}

namespace {
QString UpToNul(const QString &text)
{
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}
} // namespace

QString ShownName(const StaffRecord &record, const AttendanceRecord &attendance)
{
    const QString field = UpToNul(record.name);
    return attendance.HasWholeTexts() ? ShownText(field, kStaffNameWidth, attendance.WholeName()) : field;
}

QString ShownIdNumber(const StaffRecord &record, const AttendanceRecord &attendance)
{
    const QString field = UpToNul(record.idNumber);
    return attendance.HasWholeTexts() ? ShownText(field, kStaffIdNumberWidth, attendance.WholeIdNumber())
                                      : field;
}

QString AttendanceKeyOf(const QString &staffNumber)
{
    QString key = DecodeText(EncodeField(StripSpaces(staffNumber), kAttendanceKeyWidth));
    while (key.endsWith(u' '))
        key.chop(1);
    return key;
}

void SetUpAttendance(AttendanceRecord &record, const QString &staffNumber, const QDate &date)
{
    QByteArray bytes = record.ToBytes();
    std::fill(bytes.begin() + AttendanceRecord::kStatusOffset, bytes.begin() + kMarkerOffset, '\0');
    record = AttendanceRecord::FromBytes(bytes);
    record.SetStaffKey(AttendanceKeyOf(staffNumber));
    record.SetRecordDate(DateToSerial(date));
    record.ClearYearStamps();
}

double DateToSerial(const QDate &date)
{
    return static_cast<double>(QDate(1899, 12, 30).daysTo(date));
}

QDate SerialToDate(double serial)
{
    if (!std::isfinite(serial) || std::fabs(serial) > 3.0e6)
        return QDate(1899, 12, 30);
    return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(serial)));
}

QString SingleText(double seconds)
{
    return QString::number(static_cast<double>(static_cast<float>(seconds)), 'g', 7);
}

AttendanceFile::AttendanceFile(const QString &dataDir)
    : m_dataDir(dataDir), m_file(PathIn(dataDir), kAttendanceRecordLength)
{}

QString AttendanceFile::PathIn(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("KQ_JL.DAT"));
}

QString AttendanceFile::ArchivePathIn(const QString &dataDir, int year)
{
    return QDir(dataDir).filePath(QStringLiteral("KQ_JL_%1.DAT").arg(year));
}

AttendanceRecord AttendanceFile::Read(int recordNo) const
{
    return AttendanceRecord::FromBytes(m_file.Read(recordNo));
}

Status AttendanceFile::Write(int recordNo, const AttendanceRecord &record)
{
    return m_file.Write(recordNo, record.ToBytes());
}

namespace {
using ArchiveIndex = AttendanceFile::ArchiveIndex;

// Records read at a time while indexing an archive.
constexpr int kIndexBlock = 64;

QString ArchiveKeyAt(const RecordFile &archive, qint64 n)
{
    return DecodeStrippedText(archive.Read(n).first(kAttendanceKeyWidth));
}

void BuildArchiveIndex(const RecordFile &archive, ArchiveIndex &index)
{
    index.first.clear();
    index.records = archive.RecordCount();
    index.first.reserve(index.records);
    QByteArray block;
    for (qint64 first = 2; first <= index.records; first += kIndexBlock) {
        const int count = static_cast<int>(std::min<qint64>(kIndexBlock, index.records - first + 1));
        archive.ReadBlock(first, count, block);
        for (int i = 0; i < count; ++i) {
            const QString key = DecodeStrippedText(
                QByteArrayView(block).sliced(qsizetype{i} * kAttendanceRecordLength, kAttendanceKeyWidth));
            // The first record carrying the key is the member's, as a scan
            // from the start finds it.
            if (!key.isEmpty() && !index.first.contains(key))
                index.first.insert(key, first + i);
        }
    }
    index.built = true;
}

// The archive's record of the member whose key is `key`: the same number when
// that record is the member's (or nobody's), else the member's record found
// by its key (numbers move at a compaction), else a new record at the end.
qint64 ArchiveSlot(const RecordFile &archive, ArchiveIndex &index, qint64 recordNo, const QString &key)
{
    const QString there = ArchiveKeyAt(archive, recordNo);
    if (there == key || there.isEmpty())
        return recordNo;
    const qint64 count = archive.RecordCount();
    // An index that no longer matches the archive (another length, or a key
    // moved from where it points) is made again before it is believed.
    if (!index.built || index.records != count)
        BuildArchiveIndex(archive, index);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto found = index.first.constFind(key);
        if (found == index.first.cend())
            break;
        if (ArchiveKeyAt(archive, *found) == key)
            return *found;
        BuildArchiveIndex(archive, index);
    }
    return std::max<qint64>(count + 1, 2);
}

// Record `slot` of the archive now carries `key`.
void NoteArchiveSlot(const RecordFile &archive, ArchiveIndex &index, qint64 slot, const QString &key)
{
    if (!index.built)
        return;
    index.records = archive.RecordCount();
    const auto found = index.first.find(key);
    if (found == index.first.end())
        index.first.insert(key, slot);
    else if (slot < *found)
        *found = slot;
}

// Puts month `month` of `record` (as it stands on the disk at `recordNo`)
// under `year`, in writes after each of which the record on the disk is
// valid, whenever a kill falls: days of another year leave the month before
// the new year is stamped on it, and the stamp is on the disk before any day
// written under it. A kill can also cut one write at a page boundary, so no
// write here carries both a year and the days that depend on it.
Status MoveMonthToYear(RecordFile &file, qint64 recordNo, AttendanceRecord &record, int month, int year)
{
    const int stamped = record.YearOf(month);
    if (stamped == year)
        return {};
    if (stamped != 0) {
        record.ClearMonth(month);
        if (Status s = file.Write(recordNo, record.ToBytes()); !s)
            return s;
    }
    record.SetYear(month, year);
    return file.Write(recordNo, record.ToBytes());
}
} // namespace

Status AttendanceFile::PrepareMonthForWrite(AttendanceRecord &record, int recordNo, int month, int year)
{
    const int stamped = record.YearOf(month);
    if (stamped != 0 && stamped != year) {
        const QString archive = ArchivePathIn(m_dataDir, stamped);
        const auto failed = [&archive](const QString &why) {
            return Status::failure(QStringLiteral("无法保存上一年度的考勤文件 %1%2").arg(archive, why));
        };
        // The archive is written below; through a link it would be a file
        // outside the data directory.
        if (IsLink(archive))
            return failed(QStringLiteral("：它是符号链接；请换成文件本身"));
        if (!QFile::exists(archive)) {
            // Copied through a temporary name so that a half-written copy
            // never stands under the archive's name.
            if (Status s = m_file.Sync(); !s)
                return s;
            if (Status s = CopyThroughPart(m_file.Path(), archive); !s)
                return failed(QStringLiteral("：") + s.error());
            SyncDirectory(m_dataDir);
            m_archives.erase(stamped);
        }
        // The month as it stands now, not as it stood when the archive was
        // made: punches recorded since then are in it too.
        RecordFile file(archive, kAttendanceRecordLength);
        if (Status s = file.Open(); !s)
            return failed(QStringLiteral("：") + s.error());
        const QString key = StripSpaces(record.StaffKey());
        ArchiveIndex &index = m_archives[stamped];
        const qint64 slot = ArchiveSlot(file, index, recordNo, key);
        AttendanceRecord kept = AttendanceRecord::FromBytes(file.Read(slot));
        if (StripSpaces(kept.StaffKey()).isEmpty()) {
            // Nobody's record: what it held belongs to no one.
            kept = AttendanceRecord();
            kept.SetStaffKey(key);
        }
        if (Status s = MoveMonthToYear(file, slot, kept, month, stamped); !s)
            return failed(QStringLiteral("：") + s.error());
        // A day the record still holds wins; one it no longer holds is kept
        // from the archive, since an earlier clear that a kill cut short may
        // have taken it from the record already.
        for (int p = 0; p < kPositions; ++p) {
            if (const std::int32_t word = record.StatusWord(p, month); word != 0)
                kept.SetStatusWord(p, month, word);
            if (const std::int32_t pointer = record.RemarkPointer(p, month); pointer != 0)
                kept.SetRemarkPointer(p, month, pointer);
        }
        if (Status s = file.Write(slot, kept.ToBytes()); !s)
            return failed(QStringLiteral("：") + s.error());
        NoteArchiveSlot(file, index, slot, key);
    }
    return MoveMonthToYear(m_file, recordNo, record, month, year);
}

} // namespace kq
