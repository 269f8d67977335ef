// The register's inspection reads keys and record numbers only, in blocks;
// what it finds must be what a reading of every whole record finds, on
// registers with deleted members, odd staff numbers, invalid code page
// bytes, files cut inside a record and headers that do not fit the files.
#include "core/records/Attendance.h"
#include "core/records/Bytes.h"
#include "core/records/Codepage.h"
#include "core/records/Staff.h"
#include "core/records/Text.h"
#include "core/register/Inspection.h"
#include "core/register/Register.h"
#include "support/TempDir.h"

#include <QFile>
#include <QHash>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <string>

using namespace kq;
using namespace kq::reg;

namespace {

// The inspection as a plain reading of every record: each staff record
// decoded whole, each attendance key read on its own. The reference the
// inspection is held to.
class WholeRecordInspection final
{
public:
    // The constructor only stores the paths. Neither file is opened until Run.
    WholeRecordInspection(const QString &staffPath, const QString &attendancePath)
        : m_staff(staffPath), m_attendance(attendancePath)
    {}

    // Run builds its result in one pass. It first checks that both file sizes are whole numbers of
    // records. It then walks staff records 2 to staffCount and compares each RecordNo, and the key
    // it points at, with the staff number. After that it settles the members past the header, then
    // the attendance records past what the walk reached, then a header past the file's end. Last
    // it sets headerMendable. The faults are listed in the order they are found, and the test
    // compares that order too.
    RegisterStructure Run()
    {
        // The faults carry these fixed file names, whatever paths were passed to the constructor.
        const QString staffName = QStringLiteral("RD_XX.DAT");
        const QString attendanceName = QStringLiteral("KQ_JL.DAT");
        // A missing file reads as zero bytes rather than as a fault. Only an existing file that
        // fails to open makes the result empty.
        if ((m_staff.exists() && !m_staff.open(QIODevice::ReadOnly)) ||
            (m_attendance.exists() && !m_attendance.open(QIODevice::ReadOnly)))
            return {}; // not generated here
        const qint64 staffSize = m_staff.isOpen() ? m_staff.size() : 0;
        const qint64 attendanceSize = m_attendance.isOpen() ? m_attendance.size() : 0;
        // The count rounds up, so a record cut short still counts. With attendance records of
        // length L, a file of 3L+2 bytes counts 4 records, and Key(4) reads only the 2 bytes
        // present.
        m_count = (attendanceSize + kAttendanceRecordLength - 1) / kAttendanceRecordLength;
        // The size faults are added before any per-record fault, so when they occur they lead the
        // fault list.
        if (staffSize % kStaffRecordLength != 0)
            Add(staffName, 0, "size_not_whole",
                QStringLiteral("文件长度 %1 字节不是 %2 的整数倍；请从备份恢复 RD_XX.DAT")
                    .arg(staffSize)
                    .arg(kStaffRecordLength));
        if (attendanceSize % kAttendanceRecordLength != 0)
            Add(attendanceName, 0, "size_not_whole",
                QStringLiteral("文件长度 %1 字节不是 %2 的整数倍；请从备份恢复 KQ_JL.DAT")
                    .arg(attendanceSize)
                    .arg(kAttendanceRecordLength));
        // Rounded up like the attendance count, and capped at 32767, the largest value a 16-bit
        // record number can hold.
        const qint64 staffCount =
            std::min<qint64>((staffSize + kStaffRecordLength - 1) / kStaffRecordLength, 32767);
        // Record numbers start at 1, and record 1 is the header, so member r starts at byte (r-1)
        // times the record length.
        const auto recordAt = [this](qint64 n) {
            m_staff.seek((n - 1) * kStaffRecordLength);
            return StaffRecord::FromBytes(m_staff.read(kStaffRecordLength));
        };
        // The header's RecordNo field holds the last record number. A staff file with no records
        // gives 0.
        m_out.header = staffCount >= 1 ? recordAt(1).recordNo : 0;
        // Holding last at 1 or more means a header of 0 or less still counts as reaching record 1.
        // Every member then falls beyond it.
        const int last = std::max(m_out.header, 1);
        // completeBeyond ends as the highest complete member past the header, because r only
        // rises. The incomplete members past the header are kept in file order.
        int completeBeyond = 0;
        std::vector<std::pair<qint64, QString>> incompleteBeyond;
        for (qint64 r = 2; r <= staffCount; ++r) {
            const StaffRecord record = recordAt(r);
            const QString key = record.Key();
            // An empty staff number inside the header is no member. It is reported only when its
            // own attendance slot still holds a live key, since that key's attendance would then
            // be lost.
            if (key.isEmpty() && r <= last) {
                const std::optional<QString> kept = Key(r);
                if (kept && !kept->isEmpty() && *kept != kDeletedMark)
                    Add(staffName, r, "staff_number_missing",
                        QStringLiteral(
                            "职工记录 %1 的工号为空，它的考勤记录却属于工号 %2；压缩会丢掉这位职工的"
                            "考勤，请从备份恢复 RD_XX.DAT")
                            .arg(r)
                            .arg(*kept));
                continue;
            }
            // Records that IsLive rejects are skipped, whatever their attendance slots hold. The
            // test case for deleted members relies on this.
            if (!record.IsLive())
                continue;
            // This is the staff number as the program would store it as a key: cut to 10 bytes,
            // decoded and stripped. For "ABCDEFGHIJKL" it gives "ABCDEFGHIJ", so an attendance key
            // "ABCDEFGHIK" mismatches.
            const QString expected = StripSpaces(DecodeText(EncodeField(key, 10)));
            // This is false when r lies past the attendance file, because Key then gives no value.
            const bool ownCarriesKey = Key(r) == expected;
            // A member past the header is complete only when it points at itself and its own slot
            // carries its key. Any other live member there goes on the incomplete list.
            if (r > last) {
                if (record.recordNo == r && ownCarriesKey)
                    completeBeyond = static_cast<int>(r);
                else
                    incompleteBeyond.emplace_back(r, key);
                continue;
            }
            const int pair = record.recordNo;
            // mendable chooses both the advice in the message and the fault's flag.
            const auto recordNoFault = [&](bool mendable) {
                Add(staffName, r, "record_no_mismatch",
                    QStringLiteral("职工记录 %1（工号 %2）的 RecordNo 为 %3，应为 %1；%4")
                        .arg(r)
                        .arg(key)
                        .arg(pair)
                        .arg(mendable ? QStringLiteral("运行 kqctl repair --apply 把它改为 %1").arg(r)
                                      : QStringLiteral("请从备份恢复 RD_XX.DAT")),
                    mendable);
            };
            // A RecordNo below 2 points at the header or at nothing. It is a fault only when the
            // member's own slot holds a live key. It can be mended only when that key is this
            // member's.
            if (pair < 2) {
                const std::optional<QString> own = Key(r);
                if (own && !own->isEmpty() && *own != kDeletedMark)
                    recordNoFault(ownCarriesKey);
                continue;
            }
            // No value here means pair lies beyond the attendance file's last record.
            const std::optional<QString> found = Key(pair);
            if (!found) {
                Add(attendanceName, pair, "attendance_missing",
                    QStringLiteral("职工记录 %1（工号 %2）的考勤记录 %3 不在 KQ_JL.DAT 中（文件只有 %4 "
                                   "个记录）；请从备份恢复 KQ_JL.DAT")
                        .arg(r)
                        .arg(key)
                        .arg(pair)
                        .arg(m_count));
            } else if (!found->isEmpty() && *found != expected) {
                Add(attendanceName, pair, "key_mismatch",
                    QStringLiteral("职工记录 %1（工号 %2）指向的考勤记录 %3 属于工号 %4；请从备份恢复 "
                                   "RD_XX.DAT 和 KQ_JL.DAT")
                        .arg(r)
                        .arg(key)
                        .arg(pair)
                        .arg(*found));
            } else if (pair != r) {
                recordNoFault(found->isEmpty() && ownCarriesKey);
            } else if (!found->isEmpty()) {
                m_out.lastCompletePair = static_cast<int>(r);
            }
        }
        // With no complete member past the header and exactly one incomplete member right after
        // it, the case reads as an add that was cut off. For example, a header of 4 with member 5
        // written but no attendance for it. Such a member is not reported.
        const bool interruptedAdd =
            completeBeyond == 0 && incompleteBeyond.size() == 1 && incompleteBeyond.front().first == last + 1;
        if (completeBeyond > 0) {
            m_out.lastCompletePair = completeBeyond;
            const bool lostBeyond = !incompleteBeyond.empty();
            // A header of 0 or less is reported as invalid, any other as too low. Either can be
            // mended only when no member past the header has lost its attendance.
            Add(staffName, 1, m_out.header < 1 ? "header_invalid" : "header_below_pairs",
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
            if (interruptedAdd)
                continue;
            Add(attendanceName, r, "attendance_missing",
                QStringLiteral(
                    "职工记录 %1（工号 %2，在表头的最后记录号 %3 之后）没有配对的考勤记录，它的考勤"
                    "已丢失；请从备份恢复 KQ_JL.DAT")
                    .arg(r)
                    .arg(number)
                    .arg(m_out.header));
        }
        // reach is the highest record the walk has already covered. That is the header's records
        // that exist, or the complete members past the header, and at least 1. In the case where
        // the header is 3 and the staff file has 3 records, reach is 3, so attendance record 4
        // ("4444") is checked below.
        const qint64 reach = std::max<qint64>({std::min<qint64>(last, staffCount), completeBeyond, 1});
        for (qint64 n = reach + 1; n <= m_count; ++n) {
            // n stays within 1 to m_count here, so Key always yields a value.
            const QString key = *Key(n);
            if (key.isEmpty() || key == kDeletedMark)
                continue;
            // A record inside the header but past the staff file's end means staff records were
            // lost. Past the header, the attendance record has no member at all.
            if (n <= last)
                Add(staffName, 1, "staff_file_short",
                    QStringLiteral(
                        "表头的最后记录号为 %1，文件却只有 %2 个记录，考勤记录 %3（工号 %4）的职工记录"
                        "已丢失；请从备份恢复 RD_XX.DAT")
                        .arg(last)
                        .arg(staffCount)
                        .arg(n)
                        .arg(key));
            else
                Add(attendanceName, n, "attendance_without_staff",
                    QStringLiteral(
                        "考勤记录 %1（工号 %2）在职工表头的最后记录号 %3 之后，没有职工记录与它配对；"
                        "请从备份恢复 RD_XX.DAT")
                        .arg(n)
                        .arg(key)
                        .arg(last));
        }
        // This is reported only when staff_file_short has not already explained the gap. A header
        // of 6 over 4 records gives header_beyond_end, which can be mended to 4.
        if (m_out.header > std::max<qint64>(staffCount, 1) &&
            m_perKind[QStringLiteral("staff_file_short")] == 0)
            Add(staffName, 1, "header_beyond_end",
                QStringLiteral("表头的最后记录号 %1 超出文件的 %2 个记录，新增会写到文件末尾之外；运行 kqctl "
                               "repair --apply 把表头改为 %2")
                    .arg(m_out.header)
                    .arg(std::max<qint64>(staffCount, 1)),
                true);
        // This is true only when complete members lie past the header and every fault is one of
        // the two header faults.
        m_out.headerMendable = completeBeyond > 0;
        for (const RegisterFault &f : m_out.faults)
            m_out.headerMendable =
                m_out.headerMendable && (f.code == u"header_below_pairs" || f.code == u"header_invalid");
        return m_out;
    }

private:
    // Key reads only the first 10 bytes of attendance record n, decoded and stripped. A record cut
    // inside its key yields the bytes present. n outside 1 to m_count, or a failed seek, gives no
    // value.
    std::optional<QString> Key(qint64 n)
    {
        if (n < 1 || n > m_count || !m_attendance.seek((n - 1) * kAttendanceRecordLength))
            return std::nullopt;
        return StripSpaces(DecodeText(m_attendance.read(10)));
    }

    // Each code lists at most 10 faults. The 11th becomes one summary entry with record 0, and
    // later ones are dropped. The count keeps rising, and the check for header_beyond_end reads
    // it.
    void Add(const QString &file, qint64 record, const char *code, const QString &message,
             bool mendable = false)
    {
        const QString kind = QString::fromLatin1(code);
        const int seen = ++m_perKind[kind];
        if (seen <= 10)
            m_out.faults.push_back({file, record, kind, message, mendable});
        else if (seen == 11)
            m_out.faults.push_back({file, 0, kind, QStringLiteral("同类问题还有更多，未一一列出"), mendable});
    }

    QFile m_staff;
    QFile m_attendance;
    // The number of attendance records, counting a final partial one.
    qint64 m_count = 0;
    RegisterStructure m_out;
    // The number of faults added so far for each code, including those not listed.
    QHash<QString, int> m_perKind;
};

// Describe renders the whole result as text, so a failing comparison shows the header values,
// flags, messages and fault order together.
std::string Describe(const RegisterStructure &s)
{
    std::string out = "header " + std::to_string(s.header) + ", last complete " +
                      std::to_string(s.lastCompletePair) + (s.headerMendable ? ", mendable" : "") + "\n";
    for (const RegisterFault &f : s.faults)
        out += QString(f.file + u' ' + QString::number(f.record) + u' ' + f.code + u' ' + f.message +
                       (f.mendable ? QStringLiteral(" (mendable)") : QString()) + u'\n')
                   .toStdString();
    return out;
}

// Staff number fields, as bytes: the kinds the inspection must read as a
// whole-record reading does.
const std::vector<QByteArray> &NumberFields()
{
    // Each entry is a staff number whose key, read on its own, could differ from a reading of the
    // whole record: spaces, controls, deletion marks, length past 10 bytes, and double-byte or
    // invalid code page bytes.
    static const std::vector<QByteArray> fields = {
        QByteArray("1001"),
        QByteArray("10 01"),        // inner space
        QByteArray(" 7\t"),         // control byte
        QByteArray("***"),          // deleted
        QByteArray("* **"),         // deleted, with a space inside
        QByteArray(),               // empty
        QByteArray("ABCDEFGHIJKL"), // 12 bytes: the attendance key holds 10
        QByteArray("A\0B", 3),      // NUL inside
        QByteArray("\x7f"
                   "9"),                            // DEL is no space
        EncodeText(QStringLiteral("张三")),         // double-byte characters
        EncodeText(QStringLiteral("工号一二三四")), // 12 bytes, the cut at 10 falls between characters
        QByteArray("123456789") + EncodeText(QStringLiteral("张")), // the cut at 10 splits a character
        QByteArray("\xff\xfe"),                                     // invalid code page bytes
        QByteArray("A\x81"),                                        // a lead byte followed by padding
        QByteArray("\x80"
                   "1"),       // a single high byte
        QByteArray("12 \xa1"), // a lead byte at the field's end
    };
    return fields;
}

// Field cuts bytes to width and pads them with spaces. Field("ABCDEFGHIJKL", 10) gives
// "ABCDEFGHIJ", and Field("7", 3) gives "7" followed by two spaces.
QByteArray Field(const QByteArray &bytes, int width)
{
    QByteArray field = bytes.left(width);
    field.append(QByteArray(width - field.size(), ' '));
    return field;
}

using Codes = std::vector<QString>;

// Generated holds the raw bytes of both files. The staff file's record 1 is the header, and the
// attendance file's record 1 stays zeroed.
struct Generated
{
    QByteArray staff;
    QByteArray attendance;
};

// A register of `members` members: most sound, some deleted, odd numbers
// from the table, and, by the generator, records pointing elsewhere, keys
// that differ, a header that does not fit and files cut short.
Generated Generate(std::mt19937 &random, int members)
{
    // chance(p) is true about p times in 100. pick(n) gives an index below n.
    const auto chance = [&random](int percent) { return int(random() % 100) < percent; };
    const auto pick = [&random](std::size_t n) { return std::size_t(random() % n); };
    Generated reg;
    // There are members+1 records, because record 1 is the header and members take records 2 to
    // members+1.
    reg.staff = QByteArray(qsizetype(members + 1) * kStaffRecordLength, '\0');
    reg.attendance = QByteArray(qsizetype(members + 1) * kAttendanceRecordLength, '\0');
    const auto &fields = NumberFields();
    for (int r = 2; r <= members + 1; ++r) {
        // Numbers drawn as 1000+r are unique to each member. Numbers taken from NumberFields can
        // repeat across members.
        QByteArray number = chance(70) ? QByteArray::number(1000 + r) : fields[pick(fields.size())];
        std::int16_t pair = static_cast<std::int16_t>(r);
        // In 3 of 100 draws, RecordNo becomes a value from -1 to members+1. That can point at
        // nothing, at the header or at another member.
        if (chance(3))
            pair = static_cast<std::int16_t>(int(random() % (members + 3)) - 1);
        // The key as the program stores it, or the raw bytes (inner spaces
        // kept, a character split by the cut), another number, none.
        QByteArray key = EncodeField(StripSpaces(DecodeText(Field(number, 12))), 10);
        if (chance(5))
            key = Field(fields[pick(fields.size())], 10);
        else if (chance(3))
            key = Field(QByteArray(), 10);
        else if (chance(50))
            key = Field(number.left(10), 10);
        // The staff number is a 12-byte field at byte 82 of the staff record, and RecordNo is 16
        // bits at byte 120. The attendance key fills the start of its record.
        PutBytes(reg.staff, qsizetype(r - 1) * kStaffRecordLength + 82, Field(number, 12));
        PutI16(reg.staff, qsizetype(r - 1) * kStaffRecordLength + 120, pair);
        PutBytes(reg.attendance, qsizetype(r - 1) * kAttendanceRecordLength, key);
    }
    int header = members + 1;
    // In 15 of 100 registers the header becomes a value from -2 to members+2.
    if (chance(15))
        header = int(random() % (members + 5)) - 2;
    // The header's last record number sits at the same offset 120, in record 1.
    PutI16(reg.staff, 120, static_cast<std::int16_t>(header));
    // A cut can land anywhere, down to an empty file.
    if (chance(15))
        reg.staff.truncate(qsizetype(random() % (reg.staff.size() + 1)));
    if (chance(15))
        reg.attendance.truncate(qsizetype(random() % (reg.attendance.size() + 1)));
    else if (chance(10)) // cut inside the last member's key
        reg.attendance.truncate(reg.attendance.size() - kAttendanceRecordLength + 1 +
                                qsizetype(random() % 10));
    return reg;
}

void WriteRegister(const test::TempDir &dir, const Generated &reg)
{
    // These are the same fixed names the reference reports in its faults.
    dir.write(QStringLiteral("RD_XX.DAT"), reg.staff);
    dir.write(QStringLiteral("KQ_JL.DAT"), reg.attendance);
}

void ExpectSameAsWholeRecords(const QString &dataDir, const std::string &what)
{
    // Both inspections read the same files. Their texts must match in header values, fault order,
    // codes, messages and flags.
    const RegisterStructure found = InspectRegister(dataDir);
    const RegisterStructure expected =
        WholeRecordInspection(StaffFile::PathIn(dataDir), AttendanceFile::PathIn(dataDir)).Run();
    EXPECT_EQ(Describe(found), Describe(expected)) << what;
}

} // namespace

TEST(RegisterInspection, FindsWhatAWholeRecordReadingFinds)
{
    // A fixed seed makes every run generate the same registers, so a failing round can be
    // repeated.
    std::mt19937 random(20241214);
    int damaged = 0;
    for (int round = 0; round < 300; ++round) {
        // Mostly small registers, some beyond a block of staff records.
        const int members = round % 25 == 0 ? 1200 + int(random() % 100) : 2 + int(random() % 40);
        const Generated reg = Generate(random, members);
        test::TempDir dir;
        WriteRegister(dir, reg);
        ExpectSameAsWholeRecords(dir.path(), "round " + std::to_string(round));
        // Rounds with any fault are counted, to check how much damage the generator produced.
        damaged += InspectRegister(dir.path()).Sound() ? 0 : 1;
    }
    // The generator must give both kinds, or the comparison proves little.
    EXPECT_GT(damaged, 30);
    // So between 31 and 289 of the 300 rounds must be damaged.
    EXPECT_LT(damaged, 290);
}

// Each kind of reading where keys and record numbers read alone could
// differ from the whole record, with what the inspection must say.
TEST(RegisterInspection, ReadsKeysAsTheWholeRecordHoldsThem)
{
    struct Case
    {
        const char *name;
        QByteArray staffNumber; // the 12-byte field's bytes
        QByteArray attendanceKey;
        // A register with only this case's member shows whether keys are read exactly as the whole
        // record holds them.
        std::optional<Codes> codes; // none: only held to the whole-record reading
    };
    const std::vector<Case> cases = {
        {"plain", "1001", "1001", Codes{}},
        {"inner spaces on both sides", "10 01", "1 001", Codes{}},
        {"deleted, whatever its attendance key", "***", "9999", Codes{}},
        {"deleted with a space inside", "* * *", "9999", Codes{}},
        {"another member's key", "1001", "1002", Codes{QStringLiteral("key_mismatch")}},
        {"the cut to 10 bytes", "ABCDEFGHIJKL", "ABCDEFGHIJ", Codes{}},
        {"the 11th byte compared", "ABCDEFGHIJKL", "ABCDEFGHIK", Codes{QStringLiteral("key_mismatch")}},
        {"double-byte characters", EncodeText(QStringLiteral("张三")), EncodeText(QStringLiteral("张三")),
         Codes{}},
        {"double-byte against ASCII", EncodeText(QStringLiteral("张三")), "ZS",
         Codes{QStringLiteral("key_mismatch")}},
        {"a character split by the cut", QByteArray("123456789") + EncodeText(QStringLiteral("张")),
         "123456789", Codes{}},
        // Invalid bytes: the key as the program stores it, the same bytes,
        // other bytes that decode alike.
        {"invalid bytes, the key as stored",
         "\xff"
         "1",
         EncodeField(StripSpaces(DecodeText("\xff"
                                            "1")),
                     10),
         Codes{}},
        {"invalid bytes, the same on both sides",
         "\xff"
         "1",
         "\xff"
         "1",
         std::nullopt},
        {"invalid bytes decoded alike",
         "\xff"
         "1",
         "\xfe"
         "1",
         std::nullopt},
        {"a lead byte at the end of both", "12 \xa1", "12\xa1", std::nullopt},
        {"an empty attendance key is set up later", "1001", "", Codes{}},
    };
    for (const Case &c : cases) {
        test::TempDir dir;
        Generated reg;
        // Each case has one member at record 2. The header and the member's RecordNo are both 2,
        // so only the key comparison can fail.
        reg.staff = QByteArray(2 * kStaffRecordLength, '\0');
        reg.attendance = QByteArray(2 * kAttendanceRecordLength, '\0');
        PutI16(reg.staff, 120, 2);
        PutBytes(reg.staff, kStaffRecordLength + 82, Field(c.staffNumber, 12));
        PutI16(reg.staff, kStaffRecordLength + 120, 2);
        // The attendance key goes into record 2, after the zeroed record 1.
        PutBytes(reg.attendance, kAttendanceRecordLength, Field(c.attendanceKey, 10));
        WriteRegister(dir, reg);
        std::vector<QString> codes;
        for (const RegisterFault &f : InspectRegister(dir.path()).faults)
            codes.push_back(f.code);
        // When codes is given, it must match exactly and in order. Cases with invalid bytes are
        // held only to the reference.
        if (c.codes) {
            EXPECT_EQ(codes, *c.codes) << c.name;
        }
        ExpectSameAsWholeRecords(dir.path(), c.name);
    }
}

// Files cut inside a record and headers that miss the records present.
TEST(RegisterInspection, ReadsCutFilesAndMisfitHeadersAsTheWholeRecordsDo)
{
    // three builds a sound register: members 2, 3 and 4 numbered 2222, 3333 and 4444, a header of
    // 4, and each RecordNo pointing at its own attendance record holding the same number.
    const auto three = [] {
        Generated reg;
        reg.staff = QByteArray(4 * kStaffRecordLength, '\0');
        reg.attendance = QByteArray(4 * kAttendanceRecordLength, '\0');
        PutI16(reg.staff, 120, 4);
        for (int r = 2; r <= 4; ++r) {
            PutBytes(reg.staff, qsizetype(r - 1) * kStaffRecordLength + 82,
                     Field(QByteArray::number(r * 1111), 12));
            PutI16(reg.staff, qsizetype(r - 1) * kStaffRecordLength + 120, static_cast<std::int16_t>(r));
            PutBytes(reg.attendance, qsizetype(r - 1) * kAttendanceRecordLength,
                     Field(QByteArray::number(r * 1111), 10));
        }
        return reg;
    };
    struct Case
    {
        const char *name;
        std::function<void(Generated &)> damage;
        std::vector<QString> codes;
    };
    // With attendance cut to 3 records plus 2 bytes, Key(4) reads "44" against "4444", a
    // key_mismatch. Cut to 3 whole records, record 4 is gone, so attendance_missing.
    const std::vector<Case> cases = {
        {"sound", [](Generated &) {}, {}},
        {"attendance cut inside the last key",
         [](Generated &r) { r.attendance.truncate(3 * kAttendanceRecordLength + 2); },
         {QStringLiteral("size_not_whole"), QStringLiteral("key_mismatch")}},
        {"attendance cut after the last key",
         [](Generated &r) { r.attendance.truncate(3 * kAttendanceRecordLength + 10); },
         {QStringLiteral("size_not_whole")}},
        {"attendance cut before the last record",
         [](Generated &r) { r.attendance.truncate(3 * kAttendanceRecordLength); },
         {QStringLiteral("attendance_missing")}},
        // The RecordNo cut off reads 0 while the member's own attendance
        // record carries the key: a number to mend, not a fresh record.
        {"staff cut inside the last number",
         [](Generated &r) { r.staff.truncate(3 * kStaffRecordLength + 84); },
         {QStringLiteral("size_not_whole"), QStringLiteral("record_no_mismatch")}},
        {"header below the members",
         [](Generated &r) { PutI16(r.staff, 120, 3); },
         {QStringLiteral("header_below_pairs")}},
        {"header 0", [](Generated &r) { PutI16(r.staff, 120, 0); }, {QStringLiteral("header_invalid")}},
        {"header above the records present",
         [](Generated &r) { PutI16(r.staff, 120, 6); },
         {QStringLiteral("header_beyond_end")}},
        {"header above, the staff file short",
         [](Generated &r) { r.staff.truncate(3 * kStaffRecordLength); },
         {QStringLiteral("staff_file_short")}},
        {"attendance beyond the header and the staff file",
         [](Generated &r) {
             // A header of 3 over a staff file of 3 records loses member 4's staff record while
             // its attendance record remains.
             PutI16(r.staff, 120, 3);
             r.staff.truncate(3 * kStaffRecordLength);
         },
         {QStringLiteral("attendance_without_staff")}},
    };
    for (const Case &c : cases) {
        test::TempDir dir;
        // Each case damages a fresh sound register. The cases never affect one another.
        Generated reg = three();
        c.damage(reg);
        WriteRegister(dir, reg);
        std::vector<QString> codes;
        for (const RegisterFault &f : InspectRegister(dir.path()).faults)
            codes.push_back(f.code);
        // The exact list of codes is checked first, then the whole text against the reference.
        EXPECT_EQ(codes, c.codes) << c.name;
        ExpectSameAsWholeRecords(dir.path(), c.name);
    }
}

// The one-step decoding of key fields reads as the two steps do.
TEST(RegisterInspection, StrippedDecodingEqualsDecodingThenStripping)
{
    // Each field is tried as it is, padded to 12 bytes, and wrapped in a leading space with a
    // trailing NUL and tab. The one-step decoding must match decoding and then stripping in every
    // form.
    for (const QByteArray &field : NumberFields()) {
        for (const QByteArray &bytes :
             {field, Field(field, 12), QByteArray(QByteArray(" ") + field + QByteArray("\0\t", 2))})
            EXPECT_EQ(DecodeStrippedText(bytes), StripSpaces(DecodeText(bytes)))
                << bytes.toHex().toStdString();
    }
}
