#include "core/records/Attendance.h"
#include "core/records/BlockReader.h"
#include "core/records/Bytes.h"
#include "core/records/Codepage.h"
#include "core/records/Holidays.h"
#include "core/records/Remarks.h"
#include "core/records/Staff.h"
#include "core/records/Text.h"
#include "core/summary/Summary.h"
#include "support/TempDir.h"

#include <QFile>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

using namespace kq;

namespace {
// A register with what real files hold besides tidy members: deleted
// records, staff numbers with inner spaces, code page bytes that decode to
// nothing valid, pairs pointing nowhere, departments spelled with spaces.
struct GeneratedRegister
{
    test::TempDir dir;
    StaffFile staff{dir.path()};
    AttendanceFile attendance{dir.path()};
    RemarksFile remarks{dir.path()};
    int last = 1;

    explicit GeneratedRegister(int members)
    {
        if (!staff.Open() || !attendance.Open() || !remarks.Open())
            return;
        std::mt19937 random(members);
        const QStringList departments = {QStringLiteral("办公室"),   QStringLiteral("车间"),
                                         QStringLiteral(" 办 公室"), QStringLiteral("Sales"),
                                         QStringLiteral("S ales"),   QString()};
        std::vector<std::int32_t> pointers;
        for (const QString &text :
             {QStringLiteral("@上午补卡"), QStringLiteral("@@"), QStringLiteral("病假")}) {
            const auto p = remarks.Append(text);
            if (p.ok())
                pointers.push_back(*p);
        }
        for (int i = 0; i < members; ++i) {
            const int n = i + 2;
            StaffRecord r;
            // Every sixth member's name is longer than the staff record holds
            // and kept whole in the attendance record; every fourth of those
            // was renamed elsewhere since, so its cut field shows instead.
            const QString whole = QStringLiteral("长名字的职工第%1号").arg(i);
            r.name = i % 6 == 0 && i % 24 != 0 ? whole : QStringLiteral("职工%1").arg(i);
            r.staffNumber = i % 7 == 3   ? QStringLiteral("***")
                            : i % 5 == 1 ? QStringLiteral("%1 %2").arg(i / 10).arg(i % 10)
                                         : QString::number(10000 + i);
            r.department = departments[static_cast<qsizetype>(random() % departments.size())];
            r.recordNo = static_cast<std::int16_t>(i % 11 == 4 ? 0 : i % 13 == 6 ? members + 40 : n);
            QByteArray bytes = r.ToBytes();
            if (i % 9 == 2) {
                // A lead byte before a space, a lone 0xFF and a lead byte cut
                // off by the end of the field.
                PutBytes(bytes, 106,
                         QByteArray("\x81 \xff"
                                    "AB\xb0\xa1"
                                    "CDEF\xb0",
                                    12));
                PutBytes(bytes, 0, QByteArray("\xfe\x7f\x80\x81", 4));
            }
            (void)staff.Raw().WriteUnsynced(n, bytes);
            AttendanceRecord a;
            a.SetStaffKey(r.Key());
            if (i % 6 == 0)
                a.SetWholeTexts(whole, QStringLiteral("1101011990%1").arg(i, 8, 10, QChar(u'0')));
            for (int month = 1; month <= 12; ++month) {
                if (month % 4 == 0)
                    a.SetYear(month, 2022 + static_cast<int>(random() % 2));
                for (int p = 1; p <= 31; ++p) {
                    a.SetStatusWord(p, month, static_cast<std::int32_t>(random() % 1024));
                    if (random() % 10 == 0 && !pointers.empty())
                        a.SetRemarkPointer(p, month, pointers[random() % pointers.size()]);
                }
            }
            (void)attendance.Raw().WriteUnsynced(n, a.ToBytes());
        }
        last = members + 1;
        (void)staff.WriteHeader(last);
        (void)attendance.Raw().Sync();
    }
};

void ExpectSameSummaries(const std::vector<DepartmentSummary> &got,
                         const std::vector<DepartmentSummary> &want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t d = 0; d < want.size(); ++d) {
        EXPECT_EQ(got[d].department, want[d].department);
        EXPECT_EQ(got[d].totals, want[d].totals) << want[d].department.toStdString();
        ASSERT_EQ(got[d].rows.size(), want[d].rows.size()) << want[d].department.toStdString();
        for (size_t i = 0; i < want[d].rows.size(); ++i) {
            const SummaryRow &g = got[d].rows[i];
            const SummaryRow &w = want[d].rows[i];
            EXPECT_EQ(g.staffRecordNo, w.staffRecordNo);
            EXPECT_EQ(g.recordNo, w.recordNo);
            EXPECT_EQ(g.staffNumber, w.staffNumber);
            EXPECT_EQ(g.name, w.name);
            EXPECT_EQ(g.department, w.department);
            EXPECT_EQ(g.totals, w.totals) << "staff record " << w.staffRecordNo;
        }
    }
}
} // namespace

TEST(BlockReader, GivesTheRecordsOfThePlainReader)
{
    GeneratedRegister reg(300);
    ASSERT_EQ(reg.last, 301);
    // Cut the staff file inside a record and the attendance file inside
    // its last one.
    ASSERT_TRUE(QFile::resize(StaffFile::PathIn(reg.dir.path()), 250LL * kStaffRecordLength + 50));
    ASSERT_TRUE(QFile::resize(AttendanceFile::PathIn(reg.dir.path()), 301LL * kAttendanceRecordLength - 7));
    StaffFile staff(reg.dir.path());
    AttendanceFile attendance(reg.dir.path());
    ASSERT_TRUE(staff.OpenReadOnly().ok() && attendance.OpenReadOnly().ok());

    for (const qint64 blockBytes : {BlockReader::kBlockBytes, qint64(3 * kStaffRecordLength), qint64(1)}) {
        BlockReader reader(staff.Raw(), blockBytes);
        for (int n = 1; n <= reg.last + 3; ++n) {
            const QByteArray plain = staff.Raw().Read(n);
            ASSERT_EQ(reader.At(n).toByteArray(), plain) << "staff record " << n << ", block " << blockBytes;
            const StaffRecord a = StaffRecord::FromBytes(reader.At(n).toByteArray());
            const StaffRecord b = staff.Read(n);
            EXPECT_EQ(a.name, b.name);
            EXPECT_EQ(a.Key(), b.Key());
            EXPECT_EQ(a.department, b.department);
            EXPECT_EQ(a.recordNo, b.recordNo);
        }
    }
    // Jumps back and forth, as the summary asks for attendance pairs; read
    // or looked at through a mapping, the records are the same.
    for (const BlockReader::Source source : {BlockReader::Source::Read, BlockReader::Source::Mapped}) {
        BlockReader reader(attendance.Raw(), BlockReader::kBlockBytes, source);
        std::mt19937 random(7);
        for (int i = 0; i < 400; ++i) {
            const int n = i % 3 == 0 ? static_cast<int>(random() % 305) : (i % 300) + 1;
            ASSERT_EQ(reader.At(n).toByteArray(), attendance.Raw().Read(n)) << "attendance record " << n;
        }
        EXPECT_EQ(reader.At(301).toByteArray(), attendance.Raw().Read(301)); // the cut one
        EXPECT_EQ(reader.At(0).toByteArray(), QByteArray(kAttendanceRecordLength, '\0'));
        EXPECT_EQ(reader.At(302).toByteArray(), QByteArray(kAttendanceRecordLength, '\0'));
    }
    // An empty file has nothing to map: it reads as zeros.
    const QString empty = reg.dir.file(QStringLiteral("EMPTY.DAT"));
    QFile(empty).open(QIODevice::WriteOnly);
    RecordFile none(empty, kAttendanceRecordLength);
    ASSERT_TRUE(none.OpenReadOnly().ok());
    BlockReader mapped(none, BlockReader::kBlockBytes, BlockReader::Source::Mapped);
    EXPECT_EQ(mapped.At(2).toByteArray(), QByteArray(kAttendanceRecordLength, '\0'));
}

TEST(BlockReader, DecodingStartsFreshOnEveryField)
{
    // The decoder is kept between fields; each field must still read as it
    // does with a decoder of its own.
    const QByteArray fields[] = {
        QByteArray("\xb0\xa1\xb0", 3),
        QByteArray("\xa1", 1),
        QByteArray("\x81 \xff", 3),
        QByteArray("plain  12", 9),
        QByteArray("\xd5\xc5\xc8\xfd", 4),
        QByteArray("\x80\x41", 2),
        QByteArray("\xfe", 1),
        QByteArray("", 0),
    };
    for (int round = 0; round < 2; ++round) {
        for (const QByteArray &field : fields) {
            bool dangling = false;
            for (qsizetype i = 0; i < field.size();) {
                const auto b = static_cast<unsigned char>(field[i]);
                const bool lead = b >= 0x81 && b <= 0xfe;
                dangling = lead && i + 1 == field.size();
                i += lead ? 2 : 1;
            }
            QStringDecoder fresh("GBK", QStringConverter::Flag::Stateless);
            QString want = fresh.decode(dangling ? field.first(field.size() - 1) : field);
            if (dangling)
                want.append(QChar(QChar::ReplacementCharacter));
            EXPECT_EQ(DecodeText(field), want) << field.toHex().toStdString();
        }
    }
    EXPECT_EQ(DecodeText(QByteArray("\xd5\xc5\xc8\xfd", 4)), QStringLiteral("张三"));
    EXPECT_EQ(DecodeText(QByteArray("\xd5\xc5\xc8", 3)), QStringLiteral("张\uFFFD"));
}

TEST(BlockReader, StreamingSummaryEqualsTheHeldOne)
{
    GeneratedRegister reg(400);
    const auto records = ReadStaffRecords(reg.staff, reg.last);
    const QStringList departments = DepartmentsOf(records);
    EXPECT_EQ(DepartmentsOf(reg.staff, reg.last), departments);
    ASSERT_GE(departments.size(), 4);
    // Public holidays and make-up working days in every month summed.
    const auto calendar = HolidayCalendar::Parse(QByteArrayLiteral("2023-03-06 off 假日\n"
                                                                   "2023-03-11 work 调休\n"
                                                                   "2023-03-12 work 调休\n"
                                                                   "2022-04-05 off 清明节\n"
                                                                   "2023-12-01 off 假日\n"),
                                                 QStringLiteral("KQ_JJR.TXT"));
    ASSERT_TRUE(calendar.ok());
    const RestDayRule rest(600, std::make_shared<const HolidayCalendar>(*calendar));
    for (const AttendanceMonth month :
         {AttendanceMonth{3, 2023}, AttendanceMonth{4, 2022}, AttendanceMonth{12, 2023}}) {
        const auto held = SummariseDepartments(departments, records, reg.last, reg.attendance, reg.remarks,
                                               month, 25, rest);
        const auto streamed = SummariseDepartments(departments, reg.staff, reg.last, reg.attendance,
                                                   reg.remarks, month, 25, rest);
        ExpectSameSummaries(streamed, held);
        // The calendar changed the figures, so the comparison covered it.
        const auto weekly = SummariseDepartments(departments, records, reg.last, reg.attendance, reg.remarks,
                                                 month, 25, RestDayRule(600));
        size_t changed = 0;
        for (size_t d = 0; d < held.size(); ++d)
            changed += held[d].totals == weekly[d].totals ? 0 : 1;
        EXPECT_GT(changed, 0u);
        // And with the month under way, counted up to today.
        const QDate today = MonthStart(month, 25).addDays(9);
        ExpectSameSummaries(SummariseDepartments(departments, reg.staff, reg.last, reg.attendance,
                                                 reg.remarks, month, 25, rest, today),
                            SummariseDepartments(departments, records, reg.last, reg.attendance, reg.remarks,
                                                 month, 25, rest, today));
        size_t rows = 0;
        size_t wholeNames = 0;
        for (const DepartmentSummary &d : held) {
            rows += d.rows.size();
            for (const SummaryRow &row : d.rows)
                wholeNames += row.name.startsWith(QStringLiteral("长名字的职工第")) ? 1 : 0;
        }
        EXPECT_GT(rows, 200u);      // the comparison covered most of the register
        EXPECT_GT(wholeNames, 20u); // and names shown whole
    }
    // One department alone, and a header that says less than the file holds.
    const QStringList one = {departments[1]};
    ExpectSameSummaries(SummariseDepartments(one, reg.staff, 150, reg.attendance, reg.remarks, {3, 2023}, 31,
                                             RestDayRule(106)),
                        SummariseDepartments(one, ReadStaffRecords(reg.staff, 150), 150, reg.attendance,
                                             reg.remarks, {3, 2023}, 31, RestDayRule(106)));
}

namespace {
// The summary worked out plainly, member by member: each staff record read
// and decoded whole, each month counted day by day from its decoded days.
std::vector<DepartmentSummary> PlainSummaries(const QStringList &departments, const StaffFile &staff,
                                              int last, const AttendanceFile &attendance,
                                              const RemarksFile &remarks, AttendanceMonth month, int cutoff,
                                              const RestDayRule &rest, const QDate &today)
{
    std::vector<DepartmentSummary> summaries;
    for (const QString &department : departments) {
        DepartmentSummary summary;
        summary.department = department;
        for (int n = 2; n <= last; ++n) {
            const StaffRecord member = staff.Read(n);
            if (StripSpaces(member.department) != department || member.IsDeleted())
                continue;
            SummaryRow row;
            row.staffRecordNo = n;
            row.recordNo = member.recordNo;
            row.staffNumber = member.Key();
            row.name = member.name;
            row.department = department;
            if (member.recordNo >= 2 && member.recordNo <= last) {
                const AttendanceRecord pair = attendance.Read(member.recordNo);
                row.name = ShownName(member, pair);
                row.totals = SummariseMonth(pair, month, cutoff, rest, remarks, today);
                summary.totals += *row.totals;
            }
            summary.rows.push_back(row);
        }
        summaries.push_back(summary);
    }
    return summaries;
}
} // namespace

TEST(BlockReader, StreamingSummaryEqualsThePlainOneOnEveryMember)
{
    GeneratedRegister reg(500);
    // A member whose name holds a NUL, and a department whose only member
    // is deleted: listed, yet without rows.
    StaffRecord odd = reg.staff.Read(40);
    odd.name = QStringLiteral("张\u0000三");
    ASSERT_TRUE(reg.staff.Write(40, odd).ok());
    StaffRecord gone = reg.staff.Read(41);
    gone.staffNumber = QStringLiteral(" *** ");
    gone.department = QStringLiteral("撤销科");
    ASSERT_TRUE(reg.staff.Write(41, gone).ok());
    // Both files end inside a record: the staff file's last records and the
    // attendance file's last one read as zero bytes where they stop.
    const QString dir = reg.dir.path();
    ASSERT_TRUE(QFile::resize(StaffFile::PathIn(dir), 480LL * kStaffRecordLength + 61));
    ASSERT_TRUE(QFile::resize(AttendanceFile::PathIn(dir), 470LL * kAttendanceRecordLength - 1000));
    StaffFile staff(dir);
    AttendanceFile attendance(dir);
    RemarksFile remarks(dir);
    ASSERT_TRUE(staff.OpenReadOnly().ok() && attendance.OpenReadOnly().ok() && remarks.OpenReadOnly().ok());

    const QStringList departments = DepartmentsOf(staff, reg.last);
    EXPECT_EQ(departments, DepartmentsOf(ReadStaffRecords(staff, reg.last)));
    ASSERT_TRUE(departments.contains(QStringLiteral("撤销科")));
    // The department made of the bytes that decode to nothing valid.
    EXPECT_TRUE(std::any_of(departments.cbegin(), departments.cend(),
                            [](const QString &d) { return d.contains(QChar(QChar::ReplacementCharacter)); }));

    const RestDayRule rest(600);
    for (const AttendanceMonth month : {AttendanceMonth{3, 2023}, AttendanceMonth{8, 2022}}) {
        for (const QDate &today : {QDate(), MonthStart(month, 25).addDays(12)}) {
            const auto plain =
                PlainSummaries(departments, staff, reg.last, attendance, remarks, month, 25, rest, today);
            size_t rows = 0;
            for (const DepartmentSummary &d : plain)
                rows += d.rows.size();
            EXPECT_GT(rows, 300u);
            const auto every =
                SummariseRegister(std::nullopt, staff, reg.last, attendance, remarks, month, 25, rest, today);
            ASSERT_TRUE(every.has_value());
            ExpectSameSummaries(*every, plain);
            ExpectSameSummaries(SummariseDepartments(departments, staff, reg.last, attendance, remarks, month,
                                                     25, rest, today),
                                plain);
            ExpectSameSummaries(SummariseDepartments(departments, ReadStaffRecords(staff, reg.last), reg.last,
                                                     attendance, remarks, month, 25, rest, today),
                                plain);
            // One department asked for by name, spaces and all.
            const auto one = SummariseRegister(QStringLiteral(" %1 ").arg(departments[2]), staff, reg.last,
                                               attendance, remarks, month, 25, rest, today);
            ASSERT_TRUE(one.has_value());
            ExpectSameSummaries(*one, {plain[2]});
        }
    }
    // A department with deleted members only is there, with no rows; one no
    // record names, or no name at all, is not.
    const auto closed = SummariseRegister(QStringLiteral("撤销科"), staff, reg.last, attendance, remarks,
                                          {3, 2023}, 25, rest);
    ASSERT_TRUE(closed.has_value());
    ASSERT_EQ(closed->size(), 1u);
    EXPECT_TRUE(closed->front().rows.empty());
    EXPECT_FALSE(SummariseRegister(QStringLiteral("无此部门"), staff, reg.last, attendance, remarks,
                                   {3, 2023}, 25, rest));
    EXPECT_FALSE(
        SummariseRegister(QStringLiteral("  "), staff, reg.last, attendance, remarks, {3, 2023}, 25, rest));
}
