// kqctl check: the integrity of the data directory.
#include "Check.h"

#include "core/adopt/Adoption.h"
#include "core/records/Attendance.h"
#include "core/records/BlockReader.h"
#include "core/records/Bytes.h"
#include "core/records/Calendar.h"
#include "core/records/Codepage.h"
#include "core/records/RecordFile.h"
#include "core/records/Remarks.h"
#include "core/records/Staff.h"
#include "core/records/Text.h"
#include "core/register/Compaction.h"
#include "core/register/CompactionRecovery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

namespace kqctl {

namespace {
const QString kStaffName = QStringLiteral("RD_XX.DAT");
const QString kAttendanceName = QStringLiteral("KQ_JL.DAT");
const QString kRemarksName = QStringLiteral("KQ_BZ.DAT");
constexpr int kStatusOffset = 20;
constexpr int kRemarkOffset = 1684;
constexpr int kYearsFirst = 1900;

bool AllZero(const QByteArray &bytes)
{
    return std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return c == 0; });
}

class Checker
{
public:
    Checker(const Home &home, const QDate &today, std::vector<Finding> &findings)
        : m_home(home), m_today(today), m_findings(findings)
    {}

    std::optional<Failure> Run()
    {
        CheckSysParam();
        kq::StaffFile staff(m_home.dataDir);
        if (kq::Status s = staff.OpenReadOnly(); !s)
            return Failure{kExitError, s.error()};
        kq::AttendanceFile attendance(m_home.dataDir);
        if (kq::Status s = attendance.OpenReadOnly(); !s)
            return Failure{kExitError, s.error()};
        if (auto failure = LoadRemarks())
            return failure;
        CheckStaff(staff, attendance);
        CheckAttendance(attendance, staff.LastRecordNo());
        CheckLeftovers();
        return std::nullopt;
    }

private:
    void Add(const QString &file, qint64 record, const char *code, const QString &message)
    {
        m_findings.push_back({file, record, QString::fromLatin1(code), message});
    }

    void CheckSysParam()
    {
        const qint64 size = QFileInfo(kq::SysParamPath(m_home.programDir)).size();
        if (size != kq::kSysParamLength)
            Add(QStringLiteral("SYS_KQ.DAT"), 0, "size_not_whole",
                QStringLiteral("文件长度 %1 字节，应为 %2 字节").arg(size).arg(kq::kSysParamLength));
    }

    std::optional<Failure> LoadRemarks()
    {
        QFile file(kq::RemarksFile::PathIn(m_home.dataDir));
        if (!file.exists())
            return std::nullopt; // read as empty: every pointer then lies outside
        if (!file.open(QIODevice::ReadOnly))
            return Failure{kExitError,
                           QStringLiteral("无法打开文件 %1：%2").arg(file.fileName(), file.errorString())};
        // Pointers reach no further than this, so a longer file need not be read.
        m_remarks = file.read(kq::kMaxRemarkPosition + 2 * kq::kMaxRemarkCharacters);
        return std::nullopt;
    }

    void CheckSize(const kq::RecordFile &file, const QString &name)
    {
        if (file.SizeInBytes() % file.RecordLength() != 0)
            Add(name, file.RecordCount(), "size_not_whole",
                QStringLiteral("文件长度 %1 字节不是 %2 的整数倍，最后一个记录不完整")
                    .arg(file.SizeInBytes())
                    .arg(file.RecordLength()));
    }

    void CheckStaff(kq::StaffFile &staff, kq::AttendanceFile &attendance)
    {
        kq::RecordFile &raw = staff.Raw();
        CheckSize(raw, kStaffName);
        const qint64 count = raw.RecordCount();
        const int header = kq::StaffRecord::FromBytes(raw.Read(1)).recordNo;
        const int last = staff.LastRecordNo();
        if (header < 1 && count > 1)
            Add(kStaffName, 1, "header_invalid",
                QStringLiteral("表头的最后记录号为 %1，文件中却有 %2 个记录").arg(header).arg(count));
        if (last > count)
            Add(kStaffName, 1, "header_beyond_end",
                QStringLiteral("表头的最后记录号 %1 超出文件的 %2 个记录").arg(last).arg(count));
        kq::BlockReader staffReader(raw);
        for (qint64 n = std::max<qint64>(last, 1) + 1; n <= count; ++n) {
            if (!AllZero(staffReader.At(n).toByteArray()))
                Add(kStaffName, n, "record_beyond_header",
                    QStringLiteral("记录在表头的最后记录号 %1 之后，程序看不到它").arg(last));
        }

        const qint64 attendanceCount = attendance.Raw().RecordCount();
        QHash<QString, int> firstOf;
        kq::BlockReader attendanceReader(attendance.Raw());
        for (int n = 2; n <= last; ++n) {
            const kq::StaffRecord r = kq::StaffRecord::FromBytes(staffReader.At(n).toByteArray());
            const QString key = r.Key();
            if (key.isEmpty()) {
                Add(kStaffName, n, "empty_record", QStringLiteral("职工工号为空（压缩时将被丢弃）"));
                continue;
            }
            if (r.IsDeleted())
                Add(kStaffName, n, "deleted_pending", QStringLiteral("已标记删除，尚未压缩"));
            if (r.recordNo != n)
                Add(kStaffName, n, "record_no_mismatch",
                    QStringLiteral("RecordNo 为 %1，应为 %2").arg(r.recordNo).arg(n));
            if (!r.IsDeleted()) {
                if (const auto it = firstOf.constFind(key); it != firstOf.cend())
                    Add(kStaffName, n, "duplicate_staff_number",
                        QStringLiteral("工号 %1 与记录 %2 重复").arg(key).arg(*it));
                else
                    firstOf.insert(key, n);
            }
            if (r.recordNo < 2)
                continue; // reported above; there is no pair to compare
            if (r.recordNo > attendanceCount) {
                Add(kAttendanceName, r.recordNo, "attendance_missing",
                    QStringLiteral("职工记录 %1 的考勤记录不在文件中（文件只有 %2 个记录）")
                        .arg(n)
                        .arg(attendanceCount));
                continue;
            }
            const QString attendanceKey = kq::StripSpaces(
                kq::AttendanceRecord::FromBytes(attendanceReader.At(r.recordNo).toByteArray()).StaffKey());
            if (r.IsDeleted()) {
                if (attendanceKey != kq::kDeletedMark)
                    Add(kAttendanceName, r.recordNo, "deleted_mark_mismatch",
                        QStringLiteral("职工记录 %1 已删除，考勤记录却未标记删除").arg(n));
            } else if (attendanceKey == kq::kDeletedMark) {
                Add(kAttendanceName, r.recordNo, "deleted_mark_mismatch",
                    QStringLiteral("考勤记录已标记删除，职工记录 %1 却在册").arg(n));
            } else if (attendanceKey.isEmpty()) {
                Add(kAttendanceName, r.recordNo, "attendance_key_empty",
                    QStringLiteral("考勤记录的工号为空（职工记录 %1，工号 %2）").arg(n).arg(key));
            } else if (attendanceKey != StoredKey(key)) {
                Add(kAttendanceName, r.recordNo, "key_mismatch",
                    QStringLiteral("考勤记录的工号为 %1，职工记录 %2 的工号为 %3")
                        .arg(attendanceKey)
                        .arg(n)
                        .arg(key));
            }
        }
    }

    // The staff number as the attendance record keeps it: cut to 10 bytes.
    static QString StoredKey(const QString &key)
    {
        kq::AttendanceRecord r;
        r.SetStaffKey(key);
        return kq::StripSpaces(r.StaffKey());
    }

    void CheckAttendance(kq::AttendanceFile &attendance, int last)
    {
        kq::RecordFile &raw = attendance.Raw();
        CheckSize(raw, kAttendanceName);
        const qint64 count = raw.RecordCount();
        kq::BlockReader reader(raw);
        for (qint64 n = std::max(last, 1) + 1; n <= count; ++n) {
            if (!AllZero(reader.At(n).toByteArray()))
                Add(kAttendanceName, n, "record_beyond_header",
                    QStringLiteral("记录在职工表头的最后记录号 %1 之后，没有职工与它配对").arg(last));
        }
        const qint64 end = std::min<qint64>(last, count);
        qint64 unmarked = 0;
        qint64 firstUnmarked = 0;
        for (qint64 n = 2; n <= end; ++n) {
            const QByteArray bytes = reader.At(n).toByteArray();
            CheckTables(n, bytes);
            const kq::AttendanceRecord record = kq::AttendanceRecord::FromBytes(bytes);
            CheckYears(n, record);
            if (kq::reg::NeedsYearStamps(record) && unmarked++ == 0)
                firstUnmarked = n;
        }
        // One finding for the file: old data has all its records so.
        if (unmarked)
            Add(kAttendanceName, firstUnmarked, "year_marker_missing",
                QStringLiteral("%1 个考勤记录有数据却没有年份标记（首个：记录 %2），旧月份会被当作今年的；"
                               "运行 kqctl adopt %3 给它们标上年份")
                    .arg(unmarked)
                    .arg(firstUnmarked)
                    .arg(m_home.dataDir));
    }

    void CheckTables(qint64 n, const QByteArray &bytes)
    {
        int highBits = 0;
        int outside = 0;
        QString firstHigh;
        QString firstOutside;
        for (int position = 0; position < kq::kPositions; ++position) {
            for (int month = 0; month < kq::kMonthSlots; ++month) {
                const int offset = kq::AttendanceRecord::Offset(position, month);
                const std::int32_t word = kq::GetI32(bytes, kStatusOffset + offset);
                if ((static_cast<std::uint32_t>(word) & ~0x3FFu) != 0 && highBits++ == 0)
                    firstHigh = QStringLiteral("%1 月第 %2 位，状态字 %3").arg(month).arg(position).arg(word);
                const std::int32_t pointer = kq::GetI32(bytes, kRemarkOffset + offset);
                if (pointer > 0 && !RemarkInside(pointer) && outside++ == 0)
                    firstOutside =
                        QStringLiteral("%1 月第 %2 位，指针 %3").arg(month).arg(position).arg(pointer);
            }
        }
        if (highBits)
            Add(kAttendanceName, n, "bits_above_9",
                QStringLiteral("%1 个状态字含第 9 位以上的位（首个：%2）").arg(highBits).arg(firstHigh));
        if (outside)
            Add(kAttendanceName, n, "remark_outside_file",
                QStringLiteral("%1 个备注指针指向 %2 之外（首个：%3）")
                    .arg(outside)
                    .arg(kRemarksName, firstOutside));
    }

    // The pointer's L characters from byte P all lie inside the remarks file.
    bool RemarkInside(std::int32_t pointer) const
    {
        const qint64 position = pointer / 100;
        const int length = pointer % 100;
        if (position < 1 || position - 1 > m_remarks.size())
            return false;
        return FullCharacters(QByteArrayView(m_remarks).sliced(position - 1), length);
    }

    // The last of the L characters is not a lead byte cut off by the end.
    static bool FullCharacters(QByteArrayView bytes, int length)
    {
        qsizetype i = 0;
        for (int c = 0; c < length; ++c) {
            if (i >= bytes.size())
                return false;
            const auto b = static_cast<unsigned char>(bytes[i]);
            i += (b >= 0x81 && b <= 0xFE) ? 2 : 1;
        }
        return i <= bytes.size();
    }

    void CheckYears(qint64 n, const kq::AttendanceRecord &record)
    {
        const int cutoff = m_home.sys.cutoffDay > 0 ? m_home.sys.cutoffDay : 31;
        for (int month = 1; month <= 12; ++month) {
            const int year = record.YearOf(month);
            if (year == 0)
                continue;
            const int latest = m_today.isValid() ? kq::LatestMonth(month, m_today, cutoff).year : 9999;
            if (year < kYearsFirst || year > latest)
                Add(kAttendanceName, n, "year_stamp_invalid",
                    QStringLiteral("%1 月的年份标记为 %2，该考勤月尚未开始或年份不合理")
                        .arg(month)
                        .arg(year));
        }
    }

    void CheckLeftovers()
    {
        const QDir dir(m_home.dataDir);
        // With the marker the temporary pair is complete and replaces the
        // data files at the next opening; without it, it is thrown away.
        const QFileInfo marker(kq::reg::CompactionMarkerIn(m_home.dataDir));
        const bool committed = marker.exists();
        if (committed)
            Add(marker.fileName(), 0, "compaction_pending",
                QStringLiteral("压缩被中断在换上新文件之前；下次打开数据目录时换上新文件"));
        for (const QString &path :
             {kq::reg::StaffTemporaryIn(m_home.dataDir), kq::reg::AttendanceTemporaryIn(m_home.dataDir)}) {
            const QFileInfo file(path);
            if (file.exists())
                Add(file.fileName(), 0, "compaction_leftover",
                    committed ? QStringLiteral("中断的压缩已完成的新文件，尚未换上")
                              : QStringLiteral("中断的压缩留下的临时文件，下次打开数据目录时删除"));
        }
        const QStringList parts = dir.entryList({QStringLiteral("KQ_JL_*.DAT.part")}, QDir::Files);
        for (const QString &name : parts)
            Add(name, 0, "archive_leftover", QStringLiteral("中断的年度存档留下的未完成副本"));
    }

    const Home &m_home;
    QDate m_today;
    std::vector<Finding> &m_findings;
    QByteArray m_remarks;
};
} // namespace

std::optional<Failure> CheckHome(const Home &home, const QDate &today, std::vector<Finding> &findings)
{
    return Checker(home, today, findings).Run();
}

int CmdCheck(const Options &options, const ToolIo &io)
{
    Home home;
    if (auto failure = OpenHome(options.home, home))
        return Fail(io, *failure);
    std::vector<Finding> findings;
    if (auto failure = CheckHome(home, Today(options, io), findings))
        return Fail(io, *failure);

    Table table;
    table.columns = {{QStringLiteral("file"), QStringLiteral("文件")},
                     {QStringLiteral("record"), QStringLiteral("记录")},
                     {QStringLiteral("code"), QStringLiteral("类别")},
                     {QStringLiteral("message"), QStringLiteral("说明")}};
    for (const Finding &f : findings)
        table.rows.append({Cell::Text(f.file), f.record > 0 ? Cell::Int(f.record) : Cell::Null(),
                           Cell::Text(f.code), Cell::Text(f.message)});
    const QJsonObject json{{QStringLiteral("data_dir"), home.dataDir},
                           {QStringLiteral("clean"), findings.empty()},
                           {QStringLiteral("findings"), RowsToJson(table)}};
    if (options.format == Format::Table && findings.empty())
        Write(io, QStringLiteral("%1：未发现问题\n").arg(home.dataDir).toUtf8());
    else
        Emit(io, options.format, table, json,
             {QStringLiteral("%1：%2 处问题").arg(home.dataDir).arg(findings.size())});
    return findings.empty() ? kExitOk : kExitFindings;
}

} // namespace kqctl
