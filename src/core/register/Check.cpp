/*
 * Builds the list of register faults for one data directory. A single Checker runs its passes in a
 * fixed order: the parameter file's size, the register inspection, the staff and attendance pair
 * with its remark pointers and year stamps, the leftovers of interrupted steps, the change
 * journal, and the closed-months file. The inspection's findings feed the later passes. Its
 * missing-number records keep CheckStaff from reporting them twice, its leftover number marks the
 * interrupted add, and any writing-blocking fault stops the search for unapplied changes. Only an
 * existing data or remarks file that cannot be opened makes the run fail; every other finding
 * becomes a fault.
 */
#include "core/register/Check.h"
#include "core/register/ClosedMonths.h"

#include "core/journal/Journal.h"
#include "core/records/Attendance.h"
#include "core/records/BlockReader.h"
#include "core/records/Bytes.h"
#include "core/records/Calendar.h"
#include "core/records/Codepage.h"
#include "core/records/RecordFile.h"
#include "core/records/Remarks.h"
#include "core/records/Staff.h"
#include "core/records/SysParam.h"
#include "core/records/Text.h"
#include "core/register/CompactionRecovery.h"
#include "core/register/Inspection.h"
#include "core/register/Replay.h"
#include "core/register/YearStamps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace kq::reg {

namespace {
const QString kStaffName = QStringLiteral("RD_XX.DAT");
const QString kAttendanceName = QStringLiteral("KQ_JL.DAT");
const QString kRemarksName = QStringLiteral("KQ_BZ.DAT");
constexpr int kYearsFirst = 1900;

// True for an empty view as well; used to skip zero-filled slots.
bool AllZero(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
}

class Checker final
{
public:
    explicit Checker(const CheckScope &scope) : m_scope(scope) {}

    Result<std::vector<RegisterFault>> Run()
    {
        using R = Result<std::vector<RegisterFault>>;
        // The parameter fault is listed ahead of the inspection's faults.
        CheckParameters();
        // The faults every writer refuses on, as the writers see them.
        const RegisterStructure structure = InspectRegister(m_scope.dataDir);
        for (const RegisterFault &f : structure.faults)
            m_faults.push_back(f);
        // Record number of the interrupted add found by the inspection; both scans start at 2 or
        // later, so 0 matches no record.
        m_leftover = structure.leftover;
        for (const RegisterFault &f : structure.faults) {
            if (f.error == RegisterError::StaffNumberMissing)
                m_numberMissing.insert(f.record);
        }

        StaffFile staff(m_scope.dataDir);
        AttendanceFile attendance(m_scope.dataDir);
        // Only files that exist are opened. An existing file that cannot be opened fails the whole
        // check instead of becoming a fault.
        for (RecordFile *file : {&staff.Raw(), &attendance.Raw()}) {
            if (QFileInfo::exists(file->Path())) {
                if (Status s = file->OpenReadOnly(); !s)
                    return R::failure(s.error());
            }
        }
        if (Status s = LoadRemarks(); !s)
            return R::failure(s.error());
        // The attendance scan is bounded by the staff header's last record number, not by the
        // attendance file's own length.
        CheckStaff(staff, attendance);
        CheckAttendance(attendance, staff.LastRecordNo());
        CheckLeftovers();
        CheckJournal();
        // The months closed, which every writer of a day asks about.
        if (const Result<ClosedMonths> closed = ReadClosedMonths(m_scope.dataDir); !closed)
            Add(kClosedMonthsName, 0, RegisterError::ClosedMonthsDamaged, closed.error());
        return m_faults;
    }

private:
    void Add(const QString &file, qint64 record, RegisterError error, const QString &message,
             bool mendable = false)
    {
        // mendable defaults to false; only the interrupted add and the unapplied journal changes
        // pass true.
        m_faults.push_back({file, record, RegisterErrorName(error), message, mendable, error});
    }

    // The journal's end, which every writer needs whole, and the chain from
    // its first line, which only a check follows.
    void CheckJournal()
    {
        // A damaged end is filed under the journal file of the last year journal::Years lists.
        if (Status s = journal::CheckEnd(m_scope.dataDir); !s)
            Add(journal::FileName(journal::Years(m_scope.dataDir).back()), 0,
                RegisterError::JournalEndDamaged, s.error());
        const journal::Reading reading = journal::Read(m_scope.dataDir);
        for (const journal::Problem &p : reading.problems) {
            // An unended last line gets a fixed explanation; every other problem keeps its own
            // detail, and each is filed under its file and line number.
            const QString what = p.kind == journal::Problem::Kind::UnendedLine
                                     ? QStringLiteral("最后一行没有写完（写入时中断，那次更改没有做；"
                                                      "下次记下更改时去掉）")
                                     : p.detail;
            Add(p.file, p.lineNo, RegisterError::JournalBroken,
                QStringLiteral("更改日志 %1（%2）").arg(what, journal::NameOf(p.kind)));
        }
        // Only on a pair sound enough to find the members by.
        for (const RegisterFault &f : m_faults) {
            // Any writing-blocking fault found so far, the inspection's included, skips the
            // unapplied-change search; a search that fails adds nothing either.
            if (BlocksWriting(f.error))
                return;
        }
        const Result<std::vector<UnappliedChange>> missing = FindUnappliedChanges(m_scope.dataDir);
        if (!missing)
            return;
        for (const UnappliedChange &u : *missing)
            Add(QStringLiteral("KQ_JL.DAT"), u.recordNo, RegisterError::JournalNotApplied,
                QStringLiteral("更改日志有而记录中没有：%1（kqctl repair --apply 补上）").arg(u.description),
                true);
    }

    void CheckParameters()
    {
        // A missing parameter file is no fault here; only a length other than kSysParamLength (214
        // bytes) is.
        const QString path = SysParamPath(m_scope.programDir);
        if (!QFileInfo::exists(path))
            return;
        const qint64 size = QFileInfo(path).size();
        if (size != kSysParamLength)
            Add(QStringLiteral("SYS_KQ.DAT"), 0, RegisterError::ParameterFileSize,
                QStringLiteral("文件长度 %1 字节，应为 %2 字节").arg(size).arg(kSysParamLength));
    }

    Status LoadRemarks()
    {
        QFile file(RemarksFile::PathIn(m_scope.dataDir));
        if (!file.exists())
            return {}; // read as empty: every pointer then lies outside
        if (!file.open(QIODevice::ReadOnly))
            return Status::failure(
                QStringLiteral("无法打开文件 %1：%2").arg(file.fileName(), file.errorString()));
        // Pointers reach no further than this, so a longer file need not be read.
        m_remarks = file.read(kMaxRemarkPosition + 2 * kMaxRemarkCharacters);
        return {};
    }

    void CheckStaff(StaffFile &staff, AttendanceFile &attendance)
    {
        RecordFile &raw = staff.Raw();
        const qint64 count = raw.RecordCount();
        const int last = staff.LastRecordNo();
        BlockReader staffReader(raw);
        // Beyond the header: the start of an add a stop cut short, or bytes
        // nobody reads. Members there are the inspection's.
        for (qint64 n = std::max<qint64>(last, 1) + 1; n <= count; ++n) {
            // The scan starts past the header's last record, or at 2 when that number is 0 or 1,
            // and runs to the end of the file.
            const QByteArrayView bytes = staffReader.At(n);
            if (AllZero(bytes))
                continue;
            // A live member beyond the header is left to the inspection. Here only records that
            // are not live, and the interrupted add, are reported, and only the add is mendable.
            const StaffRecord r = StaffRecord::FromBytes(bytes.toByteArray());
            if (!r.IsLive() || n == m_leftover)
                Add(kStaffName, n, RegisterError::RecordBeyondHeader,
                    n == m_leftover
                        ? QStringLiteral("表头的最后记录号 %1 之后是一次被中断的新增，下一次新增会覆盖它；"
                                         "kqctl repair --apply 去掉它")
                              .arg(last)
                        : QStringLiteral("记录在表头的最后记录号 %1 之后，程序看不到它").arg(last),
                    n == m_leftover);
        }

        const qint64 attendanceCount = attendance.Raw().RecordCount();
        QHash<QString, int> firstOf;
        BlockReader attendanceReader(attendance.Raw());
        // Members run from record 2 to the smaller of the header's last number and the file's
        // record count.
        for (int n = 2; n <= std::min<qint64>(last, count); ++n) {
            const StaffRecord r = StaffRecord::FromBytes(staffReader.At(n).toByteArray());
            const QString key = r.Key();
            // An empty key is reported once: records the inspection already faulted for a missing
            // number are skipped. The record then takes no further test.
            if (key.isEmpty()) {
                if (!m_numberMissing.contains(n))
                    Add(kStaffName, n, RegisterError::EmptyRecord,
                        QStringLiteral("职工工号为空（压缩时将被丢弃）"));
                continue;
            }
            if (r.IsDeleted())
                Add(kStaffName, n, RegisterError::DeletedPending, QStringLiteral("已标记删除，尚未压缩"));
            // Only undeleted members take part in the duplicate test, and the first holder of a
            // key is named. With records 3 and 7 both keyed 1001, record 7 is reported against
            // record 3.
            if (!r.IsDeleted()) {
                if (const auto it = firstOf.constFind(key); it != firstOf.cend())
                    Add(kStaffName, n, RegisterError::DuplicateStaffNumber,
                        QStringLiteral("工号 %1 与记录 %2 重复").arg(key).arg(*it));
                else
                    firstOf.insert(key, n);
            }
            // A RecordNo that names no pair is the inspection's.
            if (r.recordNo < 2 || r.recordNo > attendanceCount)
                continue;
            // The paired attendance key, blanks removed, must agree with the member's state: the
            // deleted mark on both sides or on neither, and never empty for an undeleted member.
            const QString attendanceKey =
                StripSpaces(AttendanceRecord::Over(attendanceReader.At(r.recordNo)).StaffKey());
            if (r.IsDeleted()) {
                if (attendanceKey != kDeletedMark)
                    Add(kAttendanceName, r.recordNo, RegisterError::DeletedMarkMismatch,
                        QStringLiteral("职工记录 %1 已删除，考勤记录却未标记删除").arg(n));
            } else if (attendanceKey == kDeletedMark) {
                Add(kAttendanceName, r.recordNo, RegisterError::DeletedMarkMismatch,
                    QStringLiteral("考勤记录已标记删除，职工记录 %1 却在册").arg(n));
            } else if (attendanceKey.isEmpty()) {
                Add(kAttendanceName, r.recordNo, RegisterError::AttendanceKeyEmpty,
                    QStringLiteral("考勤记录的工号为空（职工记录 %1，工号 %2）").arg(n).arg(key));
            }
        }
    }

    void CheckAttendance(AttendanceFile &attendance, int last)
    {
        RecordFile &raw = attendance.Raw();
        const qint64 count = raw.RecordCount();
        BlockReader reader(raw);
        // The same tail scan as for staff, bounded by the staff header's last number. An
        // attendance record there with a real key is left to the inspection unless it is the
        // interrupted add.
        for (qint64 n = std::max(last, 1) + 1; n <= count; ++n) {
            const QByteArrayView bytes = reader.At(n);
            if (AllZero(bytes))
                continue;
            // A member there is the inspection's (its staff record is lost).
            const QString key = StripSpaces(AttendanceRecord::Over(bytes).StaffKey());
            if (key.isEmpty() || key == kDeletedMark || n == m_leftover)
                Add(kAttendanceName, n, RegisterError::RecordBeyondHeader,
                    QStringLiteral("记录在职工表头的最后记录号 %1 之后，没有职工与它配对").arg(last));
        }
        // The attendance file may be shorter than the staff header claims, so the scan stops at
        // whichever ends first.
        const qint64 end = std::min<qint64>(last, count);
        qint64 unmarked = 0;
        qint64 firstUnmarked = 0;
        for (qint64 n = 2; n <= end; ++n) {
            const QByteArrayView bytes = reader.At(n);
            CheckTables(n, bytes);
            const AttendanceRecord record = AttendanceRecord::Over(bytes);
            CheckYears(n, record);
            // Records that need year stamps are only counted here, and the first one's number is
            // kept for the single fault below.
            if (NeedsYearStamps(record) && unmarked++ == 0)
                firstUnmarked = n;
        }
        // One finding for the file: old data has all its records so.
        if (unmarked)
            Add(kAttendanceName, firstUnmarked, RegisterError::YearMarkerMissing,
                QStringLiteral("%1 个考勤记录有数据却没有年份标记（首个：记录 %2），旧月份会被当作今年的；"
                               "运行 kqctl adopt %3 给它们标上年份")
                    .arg(unmarked)
                    .arg(firstUnmarked)
                    .arg(m_scope.dataDir));
    }

    void CheckTables(qint64 n, QByteArrayView bytes)
    {
        int highBits = 0;
        int outside = 0;
        QString firstHigh;
        QString firstOutside;
        // Each position and month slot has a 32-bit status word and a 32-bit remark pointer at the
        // same offset within their two tables.
        for (int position = 0; position < kPositions; ++position) {
            for (int month = 0; month < kMonthSlots; ++month) {
                const int offset = AttendanceRecord::Offset(position, month);
                const std::int32_t word = GetI32(bytes, AttendanceRecord::kStatusOffset + offset);
                // Only the low 10 bits (mask 0x3FF) may be set. Each kind of table fault counts
                // every offending word but describes only the first, so a record gives at most one
                // fault of each kind.
                if ((static_cast<std::uint32_t>(word) & ~0x3FFu) != 0 && highBits++ == 0)
                    firstHigh = QStringLiteral("%1 月第 %2 位，状态字 %3").arg(month).arg(position).arg(word);
                const std::int32_t pointer = GetI32(bytes, AttendanceRecord::kRemarkOffset + offset);
                // Only positive pointers are tested.
                if (pointer > 0 && !RemarkInside(pointer) && outside++ == 0)
                    firstOutside =
                        QStringLiteral("%1 月第 %2 位，指针 %3").arg(month).arg(position).arg(pointer);
            }
        }
        if (highBits)
            Add(kAttendanceName, n, RegisterError::BitsAbove9,
                QStringLiteral("%1 个状态字含第 9 位以上的位（首个：%2）").arg(highBits).arg(firstHigh));
        if (outside)
            Add(kAttendanceName, n, RegisterError::RemarkOutsideFile,
                QStringLiteral("%1 个备注指针指向 %2 之外（首个：%3）")
                    .arg(outside)
                    .arg(kRemarksName, firstOutside));
    }

    // The pointer's L characters from byte P all lie inside the remarks file.
    bool RemarkInside(std::int32_t pointer) const
    {
        // A pointer packs a 1-based byte position and a length below 100: 123405 is position 1234
        // with length 5.
        const qint64 position = pointer / 100;
        const int length = pointer % 100;
        // Position 1 maps to offset 0. A start more than one byte past the loaded remarks is
        // outside; whether L whole characters fit from there is left to HoldsWholeCharacters.
        if (position < 1 || position - 1 > m_remarks.size())
            return false;
        return HoldsWholeCharacters(QByteArrayView(m_remarks).sliced(position - 1), length);
    }

    void CheckYears(qint64 n, const AttendanceRecord &record)
    {
        // A cutoff day of 0 or less is read as 31.
        const int cutoff = m_scope.cutoffDay > 0 ? m_scope.cutoffDay : 31;
        for (int month = 1; month <= 12; ++month) {
            const int year = record.YearOf(month);
            if (year == 0)
                continue;
            // A stamp of 0 means the month is unstamped and was skipped above. Otherwise it must
            // be at least 1900 and at most the year LatestMonth gives for this month at today's
            // date; without a valid today the bound is 9999.
            const int latest =
                m_scope.today.isValid() ? LatestMonth(month, m_scope.today, cutoff).year : 9999;
            if (year < kYearsFirst || year > latest)
                Add(kAttendanceName, n, RegisterError::YearStampInvalid,
                    QStringLiteral("%1 月的年份标记为 %2，该考勤月尚未开始或年份不合理")
                        .arg(month)
                        .arg(year));
        }
    }

    void CheckLeftovers()
    {
        const QDir dir(m_scope.dataDir);
        // With the marker the temporary pair is complete and replaces the
        // data files at the next opening; without it, it is thrown away.
        const QFileInfo marker(CompactionMarkerIn(m_scope.dataDir));
        const bool committed = marker.exists();
        if (committed)
            Add(marker.fileName(), 0, RegisterError::CompactionPending,
                QStringLiteral("压缩被中断在换上新文件之前；下次打开数据目录时换上新文件"));
        // Each temporary file is a fault whether or not the marker exists; only the message
        // differs.
        for (const QString &path :
             {StaffTemporaryIn(m_scope.dataDir), AttendanceTemporaryIn(m_scope.dataDir)}) {
            const QFileInfo file(path);
            if (file.exists())
                Add(file.fileName(), 0, RegisterError::CompactionLeftover,
                    committed ? QStringLiteral("中断的压缩已完成的新文件，尚未换上")
                              : QStringLiteral("中断的压缩留下的临时文件，下次打开数据目录时删除"));
        }
        // Unfinished year-archive copies are found by their name pattern in the data directory.
        const QStringList parts = dir.entryList({QStringLiteral("KQ_JL_*.DAT.part")}, QDir::Files);
        for (const QString &name : parts)
            Add(name, 0, RegisterError::ArchiveLeftover, QStringLiteral("中断的年度存档留下的未完成副本"));
    }

    // Reference to the caller's scope, which stays alive for the whole of Run because
    // CheckDataDirectory holds it.
    const CheckScope &m_scope;
    std::vector<RegisterFault> m_faults;
    QByteArray m_remarks;
    int m_leftover = 0;
    // Staff records the inspection already reported for a missing staff number.
    QSet<qint64> m_numberMissing;
};
} // namespace

Result<std::vector<RegisterFault>> CheckDataDirectory(const CheckScope &scope)
{
    // Each call runs a fresh Checker, so no findings carry over between checks.
    return Checker(scope).Run();
}

} // namespace kq::reg
