/*
 * Finds day changes that the journal holds but the attendance file does not show, and writes them
 * back. FindUnappliedChanges opens the attendance file read-only and maps each live staff key to
 * its record. It gathers the journal's punch, absence and remark lines and the sequence numbers of
 * withdrawn lines. It then compares each punch or absence line's added bits with the record's
 * status word, and each day's last remark with the record's remark pointer. ReplayChanges opens
 * the files for writing and writes each listed record back after its change.
 */
#include "core/register/Replay.h"

#include "core/records/Attendance.h"
#include "core/records/Remarks.h"
#include "core/records/Staff.h"
#include "core/records/Text.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>

#include <map>
#include <tuple>

namespace kq::reg {

namespace {

// Punch and absence changes carry a day's status word as before and after integers; a remark
// carries objects instead and is handled apart.
bool IsDayWord(const QString &what)
{
    return what == u"punch" || what == u"absence";
}

// The bits a day change set.
std::int32_t AddedBits(const journal::Change &c)
{
    // Only bits the change turned on count: before 0b0101 and after 0b0110 give 0b0010, so a
    // replay never clears a bit.
    return static_cast<std::int32_t>(c.after.toInteger()) & ~static_cast<std::int32_t>(c.before.toInteger());
}

QString DayName(const journal::Change &c)
{
    return QStringLiteral("%1 的 %2年%3月第 %4 天").arg(c.staff).arg(c.year).arg(c.month).arg(c.position);
}

} // namespace

Result<std::vector<UnappliedChange>> FindUnappliedChanges(const QString &dataDir)
{
    using R = Result<std::vector<UnappliedChange>>;
    AttendanceFile attendance(dataDir);
    if (Status s = attendance.OpenReadOnly(); !s)
        return R::failure(s.error());

    // Every member's attendance record by the key it carries.
    QHash<QString, int> recordOf;
    const qint64 records = attendance.Raw().RecordCount();
    // Record 1 is skipped, as are empty and deleted keys; when two records hold the same key, the
    // lower record number is kept.
    for (qint64 r = 2; r <= records; ++r) {
        const QString key = StripSpaces(attendance.Read(static_cast<int>(r)).StaffKey());
        if (!key.isEmpty() && key != kDeletedMark && !recordOf.contains(key))
            recordOf.insert(key, static_cast<int>(r));
    }

    std::vector<journal::Line> dayLines;
    QSet<qint64> withdrawn;
    (void)journal::Read(dataDir, [&](const journal::Line &l) {
        // A withdrawal's after value is the sequence number of the line it takes back. Both kinds
        // are gathered in one pass, so a line is skipped even when its withdrawal comes later in
        // the journal.
        if (l.change.what == journal::kWithdrawn)
            withdrawn.insert(l.change.after.toInteger());
        else if ((IsDayWord(l.change.what) || l.change.what == u"remark") && l.change.month >= 1 &&
                 l.change.month <= 12 && l.change.position >= 1 && !l.change.staff.isEmpty())
            dayLines.push_back(l);
        return true;
    });

    std::vector<UnappliedChange> found;
    // Only a day's last remark counts: an earlier one was replaced by it.
    std::map<std::tuple<int, int, int, int>, const journal::Line *> lastRemark;
    // The lines keep journal order, so the assignment below leaves each day's latest remark in the
    // map.
    for (const journal::Line &l : dayLines) {
        if (withdrawn.contains(l.seq))
            continue;
        const journal::Change &c = l.change;
        const int r = recordOf.value(StripSpaces(AttendanceKeyOf(c.staff)), 0);
        if (r < 2)
            continue;
        if (c.what == u"remark") {
            lastRemark[{r, c.year, c.month, c.position}] = &l;
            continue;
        }
        const AttendanceRecord record = attendance.Read(r);
        const int held = record.YearOf(c.month);
        // The month now holds a later year's days, so the change has nothing left to show.
        if (held > c.year)
            continue;
        const std::int32_t added = AddedBits(c);
        // A month still holding an earlier year counts as an empty word, so every added bit is
        // missing. With added 0b0010, a word 0b0101 lists the line and a word 0b0111 does not.
        const std::int32_t word = held == c.year ? record.StatusWord(c.position, c.month) : 0;
        if ((word & added) != added)
            found.push_back(
                {l, r,
                 QStringLiteral("按更改日志第 %1 条补上%2 %3")
                     .arg(l.seq)
                     .arg(c.what == u"punch" ? QStringLiteral("打卡") : QStringLiteral("缺勤标记"),
                          DayName(c))});
    }
    for (const auto &[day, line] : lastRemark) {
        const journal::Change &c = line->change;
        const int r = std::get<0>(day);
        const AttendanceRecord record = attendance.Read(r);
        const int held = record.YearOf(c.month);
        if (held > c.year)
            continue;
        const std::int32_t pointer = held == c.year ? record.RemarkPointer(c.position, c.month) : 0;
        const QJsonObject after = c.after.toObject();
        const std::int32_t wanted =
            static_cast<std::int32_t>(after.value(QStringLiteral("pointer")).toInteger());
        const std::int32_t before =
            static_cast<std::int32_t>(c.before.toObject().value(QStringLiteral("pointer")).toInteger());
        // With before 0 and wanted 17, a current pointer of 17 means the remark is in and 0 lists
        // it. Any other value is left alone by the test below.
        if (pointer == wanted)
            continue;
        // Another remark since, written by something that keeps no journal,
        // is not undone.
        if (pointer != before && pointer != wanted)
            continue;
        found.push_back(
            {*line, r, QStringLiteral("按更改日志第 %1 条补上备注 %2").arg(line->seq).arg(DayName(c))});
    }
    return found;
}

Status ReplayChanges(const QString &dataDir, const std::vector<UnappliedChange> &changes)
{
    AttendanceFile attendance(dataDir);
    RemarksFile remarks(dataDir);
    if (Status s = attendance.Open(); !s)
        return s;
    for (const UnappliedChange &u : changes) {
        const journal::Change &c = u.line.change;
        AttendanceRecord record = attendance.Read(u.recordNo);
        if (record.YearOf(c.month) > c.year)
            continue;
        if (Status s = attendance.PrepareMonthForWrite(record, u.recordNo, c.month, c.year); !s)
            return s;
        if (IsDayWord(c.what)) {
            // OR keeps the bits already set, so replaying a line twice writes the same word.
            record.SetStatusWord(c.position, c.month, record.StatusWord(c.position, c.month) | AddedBits(c));
        } else {
            const QJsonObject after = c.after.toObject();
            const QString text = after.value(QStringLiteral("text")).toString();
            auto pointer = static_cast<std::int32_t>(after.value(QStringLiteral("pointer")).toInteger());
            if (!remarks.IsOpen())
                if (Status s = remarks.Open(); !s)
                    return s;
            // The text is where the line says unless the remarks file lost it.
            if (pointer <= 0 || remarks.Read(pointer).isEmpty()) {
                const Result<std::int32_t> appended = remarks.Append(text);
                if (!appended)
                    return Status::failure(appended.error());
                pointer = *appended;
            }
            record.SetRemarkPointer(c.position, c.month, pointer);
        }
        // Each record is written right after its own change; a failure returns at once, and the
        // earlier changes stay written.
        if (Status s = attendance.Write(u.recordNo, record); !s)
            return s;
    }
    return {};
}

} // namespace kq::reg
