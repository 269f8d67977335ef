#include "core/register/Inspection.h"

#include "core/records/Attendance.h"
#include "core/records/BlockReader.h"
#include "core/records/Bytes.h"
#include "core/records/Codepage.h"
#include "core/records/FieldCatalogue.h"
#include "core/records/FileSync.h"
#include "core/records/Staff.h"
#include "core/records/Text.h"
#include "core/register/StaffKey.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <optional>

namespace kq::reg {

namespace {

const QString kStaffName = QStringLiteral("RD_XX.DAT");
const QString kAttendanceName = QStringLiteral("KQ_JL.DAT");
constexpr int kMaxRecordNo = std::numeric_limits<std::int16_t>::max();
// Beyond this many faults of one kind, one more line counts the rest.
constexpr int kFaultsShownPerKind = 10;

constexpr const StaffField &kNumberField = StaffFieldNamed("staff_number");
constexpr const StaffField &kRecordNoField = StaffFieldNamed("record_no");

std::int16_t Int16At(QByteArrayView record, int offset)
{
    const auto *p = reinterpret_cast<const unsigned char *>(record.data() + offset);
    return static_cast<std::int16_t>(std::uint16_t(p[0]) | (std::uint16_t(p[1]) << 8));
}

// Looks at the keys and record numbers alone: the staff file is read in
// blocks of whole records and only its number and RecordNo fields are
// decoded; of the attendance file only the 10-byte keys are decoded, read
// in blocks too where the records come in order (as they do in a sound
// register). Nothing is written meanwhile: the caller holds the data
// directory's lock, or reads for a report only.
class Inspector final
{
public:
    Inspector(const QString &staffPath, const QString &attendancePath)
        : m_staff(staffPath, kStaffRecordLength), m_attendance(attendancePath, kAttendanceRecordLength)
    {}

    RegisterStructure Run()
    {
        if (!OpenIfPresent(m_staff, kStaffName) || !OpenIfPresent(m_attendance, kAttendanceName))
            return m_out;
        const qint64 staffSize = m_staff.SizeInBytes();
        m_attendanceSize = m_attendance.SizeInBytes();
        m_attendanceCount = m_attendance.RecordCount();
        if (staffSize % kStaffRecordLength != 0)
            Add(kStaffName, 0, RegisterError::SizeNotWhole,
                QStringLiteral("文件长度 %1 字节不是 %2 的整数倍；请从备份恢复 RD_XX.DAT")
                    .arg(staffSize)
                    .arg(kStaffRecordLength));
        if (m_attendanceSize % kAttendanceRecordLength != 0)
            Add(kAttendanceName, 0, RegisterError::SizeNotWhole,
                QStringLiteral("文件长度 %1 字节不是 %2 的整数倍；请从备份恢复 KQ_JL.DAT")
                    .arg(m_attendanceSize)
                    .arg(kAttendanceRecordLength));

        const qint64 staffCount = std::min<qint64>(m_staff.RecordCount(), kMaxRecordNo);
        // Records read as zero bytes where the file has none, the header too.
        BlockReader staff(m_staff);
        m_out.header = staffCount >= 1 ? Int16At(staff.At(1), kRecordNoField.offset) : 0;
        const int last = std::max(m_out.header, 1);

        int completeBeyond = 0;
        std::vector<std::pair<qint64, QString>> incompleteBeyond;
        for (qint64 r = 2; r <= staffCount; ++r) {
            const QByteArrayView bytes = staff.At(r);
            const StaffKey key(bytes.sliced(kNumberField.offset, kNumberField.width));
            if (key.IsEmpty() && r <= last) {
                // A staff number gone blank while the attendance record still
                // carries it: the compaction would drop the member's history.
                if (const std::optional<StaffKey> kept = AttendanceKey(r); kept && kept->IsLive())
                    Add(kStaffName, r, RegisterError::StaffNumberMissing,
                        QStringLiteral(
                            "职工记录 %1 的工号为空，它的考勤记录却属于工号 %2；压缩会丢掉这位职工的"
                            "考勤，请从备份恢复 RD_XX.DAT")
                            .arg(r)
                            .arg(kept->Text()));
                continue;
            }
            if (!key.IsLive())
                continue;
            const int pair = Int16At(bytes, kRecordNoField.offset);
            const bool ownRecordCarriesKey = AttendanceKey(r) == key.AttendanceForm();
            if (r > last) {
                if (pair == r && ownRecordCarriesKey)
                    completeBeyond = static_cast<int>(r);
                else
                    incompleteBeyond.emplace_back(r, key.Text());
                continue;
            }
            if (pair < 2) {
                // A member never paired gets a fresh attendance record from
                // the compaction; one whose own attendance record carries a
                // member would have that history dropped.
                const std::optional<StaffKey> own = AttendanceKey(r);
                if (!own || !own->IsLive())
                    continue;
                Add(kStaffName, r, RegisterError::RecordNoMismatch,
                    QStringLiteral("职工记录 %1（工号 %2）的 RecordNo 为 %3，应为 %1；%4")
                        .arg(r)
                        .arg(key.Text())
                        .arg(pair)
                        .arg(ownRecordCarriesKey
                                 ? QStringLiteral("运行 kqctl repair --apply 把它改为 %1").arg(r)
                                 : QStringLiteral("请从备份恢复 RD_XX.DAT")),
                    ownRecordCarriesKey);
                continue;
            }
            const std::optional<StaffKey> attendanceKey = AttendanceKey(pair);
            if (!attendanceKey) {
                Add(kAttendanceName, pair, RegisterError::AttendanceMissing,
                    QStringLiteral("职工记录 %1（工号 %2）的考勤记录 %3 不在 KQ_JL.DAT 中（文件只有 %4 "
                                   "个记录）；请从备份恢复 KQ_JL.DAT")
                        .arg(r)
                        .arg(key.Text())
                        .arg(pair)
                        .arg(m_attendanceCount));
            } else if (!attendanceKey->IsEmpty() && *attendanceKey != key.AttendanceForm()) {
                Add(kAttendanceName, pair, RegisterError::KeyMismatch,
                    QStringLiteral("职工记录 %1（工号 %2）指向的考勤记录 %3 属于工号 %4；请从备份恢复 "
                                   "RD_XX.DAT 和 KQ_JL.DAT")
                        .arg(r)
                        .arg(key.Text())
                        .arg(pair)
                        .arg(attendanceKey->Text()));
            } else if (pair != r) {
                // Mended only where the member's days cannot lie at the other
                // record: that one carries nobody, and its own carries the key.
                const bool mendable = attendanceKey->IsEmpty() && ownRecordCarriesKey;
                Add(kStaffName, r, RegisterError::RecordNoMismatch,
                    QStringLiteral("职工记录 %1（工号 %2）的 RecordNo 为 %3，应为 %1；%4")
                        .arg(r)
                        .arg(key.Text())
                        .arg(pair)
                        .arg(mendable ? QStringLiteral("运行 kqctl repair --apply 把它改为 %1").arg(r)
                                      : QStringLiteral("请从备份恢复 RD_XX.DAT")),
                    mendable);
            } else if (!attendanceKey->IsEmpty()) {
                m_out.lastCompletePair = static_cast<int>(r);
            }
        }
        // A staff add interrupted between its records leaves one staff
        // record just after the header, which the next add overwrites. Any
        // other member beyond the header without its attendance record is a
        // member whose days are gone from KQ_JL.DAT: a raised header, or the
        // next add, would hide or overwrite them.
        const bool interruptedAdd =
            completeBeyond == 0 && incompleteBeyond.size() == 1 && incompleteBeyond.front().first == last + 1;
        if (completeBeyond > 0) {
            m_out.lastCompletePair = completeBeyond;
            // Raised past a member whose attendance record is lost, the
            // header would make that member look like an interrupted add,
            // which the next add overwrites: then it is not raised.
            const bool lostBeyond = !incompleteBeyond.empty();
            Add(kStaffName, 1,
                m_out.header < 1 ? RegisterError::HeaderInvalid : RegisterError::HeaderBelowPairs,
                QStringLiteral("表头的最后记录号为 %1，记录 %2 及以前却有完整的在册职工，程序看不到它们，"
                               "新增会覆盖它们；%3")
                    .arg(m_out.header)
                    .arg(completeBeyond)
                    .arg(lostBeyond
                             ? QStringLiteral("表头之后还有考勤已丢失的职工，请先从备份恢复 KQ_JL.DAT")
                             : QStringLiteral("运行 kqctl repair --apply 把表头改为 %1").arg(completeBeyond)),
                !lostBeyond);
        }
        for (const auto &[r, number] : incompleteBeyond) {
            if (interruptedAdd) {
                m_out.leftover = static_cast<int>(r);
                continue;
            }
            Add(kAttendanceName, r, RegisterError::AttendanceMissing,
                QStringLiteral(
                    "职工记录 %1（工号 %2，在表头的最后记录号 %3 之后）没有配对的考勤记录，它的考勤"
                    "已丢失；请从备份恢复 KQ_JL.DAT")
                    .arg(r)
                    .arg(number)
                    .arg(m_out.header));
        }
        m_out.staffRecords = static_cast<int>(staffCount);
        // Attendance records that carry a member where no staff record can
        // reach them: their staff records are lost (a staff file cut short,
        // emptied or missing), and a compaction would drop them.
        // Record 1 of both files is a header, never a member.
        const qint64 reach = std::max<qint64>({std::min<qint64>(last, staffCount), completeBeyond, 1});
        for (qint64 n = reach + 1; n <= m_attendanceCount; ++n) {
            const StaffKey key = *AttendanceKey(n);
            if (!key.IsLive())
                continue;
            if (n <= last)
                Add(kStaffName, 1, RegisterError::StaffFileShort,
                    QStringLiteral(
                        "表头的最后记录号为 %1，文件却只有 %2 个记录，考勤记录 %3（工号 %4）的职工记录"
                        "已丢失；请从备份恢复 RD_XX.DAT")
                        .arg(last)
                        .arg(staffCount)
                        .arg(n)
                        .arg(key.Text()));
            else
                Add(kAttendanceName, n, RegisterError::AttendanceWithoutStaff,
                    QStringLiteral(
                        "考勤记录 %1（工号 %2）在职工表头的最后记录号 %3 之后，没有职工记录与它配对；"
                        "请从备份恢复 RD_XX.DAT")
                        .arg(n)
                        .arg(key.Text())
                        .arg(last));
        }
        // A header beyond the records the file holds: the next add would
        // write far past the end and grow both files by that much.
        if (m_out.header > std::max<qint64>(staffCount, 1) && m_perKind[RegisterError::StaffFileShort] == 0)
            Add(kStaffName, 1, RegisterError::HeaderBeyondEnd,
                QStringLiteral("表头的最后记录号 %1 超出文件的 %2 个记录，新增会写到文件末尾之外；运行 kqctl "
                               "repair --apply 把表头改为 %2")
                    .arg(m_out.header)
                    .arg(std::max<qint64>(staffCount, 1)),
                true);
        m_out.headerMendable = completeBeyond > 0;
        for (const RegisterFault &f : m_out.faults)
            m_out.headerMendable = m_out.headerMendable && (f.error == RegisterError::HeaderBelowPairs ||
                                                            f.error == RegisterError::HeaderInvalid);
        return m_out;
    }

private:
    // A missing file reads as empty; one that exists and cannot be read is
    // a fault, named with the system's reason.
    bool OpenIfPresent(RecordFile &file, const QString &name)
    {
        if (!QFileInfo::exists(file.Path()) || file.OpenReadOnly())
            return true;
        QFile probe(file.Path());
        static_cast<void>(probe.open(QIODevice::ReadOnly));
        Add(name, 0, RegisterError::Unreadable,
            QStringLiteral("无法读取 %1：%2").arg(probe.fileName(), probe.errorString()));
        return false;
    }

    // The stripped key of attendance record n; none beyond the file. The
    // bytes a last record cut short does not have are not read as zeros:
    // a lead byte cut off there reads as half a character.
    std::optional<StaffKey> AttendanceKey(qint64 n)
    {
        if (n < 1 || n > m_attendanceCount)
            return std::nullopt;
        const qint64 present =
            std::min<qint64>(m_attendanceSize - (n - 1) * kAttendanceRecordLength, kAttendanceKeyWidth);
        if (!m_attendanceReader)
            m_attendanceReader.emplace(m_attendance);
        return StaffKey(m_attendanceReader->At(n).first(present));
    }

    void Add(const QString &file, qint64 record, RegisterError error, const QString &message,
             bool mendable = false)
    {
        const int seen = ++m_perKind[error];
        if (seen <= kFaultsShownPerKind) {
            m_out.faults.push_back({file, record, RegisterErrorName(error), message, mendable, error});
        } else if (seen == kFaultsShownPerKind + 1) {
            m_out.faults.push_back({file, 0, RegisterErrorName(error),
                                    QStringLiteral("同类问题还有更多，未一一列出"), mendable, error});
        }
    }

    RecordFile m_staff;
    RecordFile m_attendance;
    std::optional<BlockReader> m_attendanceReader;
    qint64 m_attendanceSize = 0;
    qint64 m_attendanceCount = 0;
    RegisterStructure m_out;
    std::map<RegisterError, int> m_perKind;
};

} // namespace

RegisterStructure InspectPair(const QString &staffPath, const QString &attendancePath)
{
    return Inspector(staffPath, attendancePath).Run();
}

RegisterStructure InspectRegister(const QString &dataDir)
{
    return InspectPair(StaffFile::PathIn(dataDir), AttendanceFile::PathIn(dataDir));
}

QString DamagedRegisterMessage(const QString &dataDir, const RegisterStructure &structure)
{
    if (structure.faults.empty())
        return {};
    const RegisterFault &first = structure.faults.front();
    QString where = first.file;
    if (first.record > 0)
        where += QStringLiteral(" 记录 %1").arg(first.record);
    QString text =
        QStringLiteral("数据目录 %1 的职工名册结构有误，为免破坏数据，没有写入任何内容。\n%2（%3）：%4")
            .arg(QDir::toNativeSeparators(dataDir), where, first.code, first.message);
    if (structure.faults.size() > 1)
        text += QStringLiteral("\n另有 %1 处问题。").arg(structure.faults.size() - 1);
    text += QStringLiteral("\n请运行 kqctl repair 查看问题，kqctl repair --apply 修复能安全修复的部分。");
    return text;
}

Status DamagedRegisterRefusal(const QString &dataDir, const RegisterStructure &structure)
{
    if (structure.Sound())
        return {};
    return Status::failure(structure.faults.front().error, DamagedRegisterMessage(dataDir, structure));
}

Status RequireSoundRegister(const QString &dataDir)
{
    return DamagedRegisterRefusal(dataDir, InspectRegister(dataDir));
}

} // namespace kq::reg
