#include "core/summary/Summary.h"

#include "core/records/BlockReader.h"
#include "core/records/Codepage.h"
#include "core/records/Text.h"

#include <QHash>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <unordered_map>

namespace kq {

MonthTotals &MonthTotals::operator+=(const MonthTotals &other)
{
    normal += other.normal;
    late += other.late;
    early += other.early;
    vacancy += other.vacancy;
    absence += other.absence;
    return *this;
}

MonthTotals CountDay(const DayFlags &flags, bool restDay)
{
    const auto f = [&flags](int i) { return static_cast<double>(flags[static_cast<size_t>(i)]); };
    MonthTotals t;
    t.normal = f(1) + f(3) + f(5) + f(7);
    t.late = f(2) + f(6);
    t.early = f(4) + f(8);
    t.absence = f(9) + f(10);
    double punches = 0;
    for (int i = 1; i <= 8; ++i)
        punches += f(i);
    t.vacancy = (restDay ? 0 : kWorkingDayBase) - punches - 2 * t.absence;
    return t;
}

namespace {
// Set bits of a word, without relying on the processor's own instruction
// (the build targets every x86-64).
constexpr int Ones(std::uint32_t x)
{
    x = x - ((x >> 1) & 0x55555555u);
    x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
    return static_cast<int>((((x + (x >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24);
}

// A day's five counts in whole numbers, from its flags as bits: flag k is
// bit k - 1.
struct WordCounts final
{
    int normal = 0;
    int late = 0;
    int early = 0;
    int vacancy = 0;
    int absence = 0;

    void add(std::uint32_t word, Correction correction, bool restDay)
    {
        constexpr std::uint32_t kMorningOn = 0b0000000101;  // flags 1, 3
        constexpr std::uint32_t kMorningOff = 0b0100001010; // flags 2, 4, 9
        constexpr std::uint32_t kAfternoonOn = 0b0001010000;
        constexpr std::uint32_t kAfternoonOff = 0b1010100000; // flags 6, 8, 10
        if (correction == Correction::Morning || correction == Correction::WholeDay)
            word = (word | kMorningOn) & ~kMorningOff;
        if (correction == Correction::Afternoon || correction == Correction::WholeDay)
            word = (word | kAfternoonOn) & ~kAfternoonOff;
        const int dayNormal = Ones(word & 0b0001010101u);  // flags 1, 3, 5, 7
        const int dayLate = Ones(word & 0b0000100010u);    // flags 2, 6
        const int dayEarly = Ones(word & 0b0010001000u);   // flags 4, 8
        const int dayAbsence = Ones(word & 0b1100000000u); // flags 9, 10
        const int punches = Ones(word & 0xFFu);            // flags 1 to 8
        normal += dayNormal;
        late += dayLate;
        early += dayEarly;
        absence += dayAbsence;
        vacancy += (restDay ? 0 : kWorkingDayBase) - punches - 2 * dayAbsence;
    }

    MonthTotals totals() const
    {
        return {static_cast<double>(normal), static_cast<double>(late), static_cast<double>(early),
                static_cast<double>(vacancy), static_cast<double>(absence)};
    }
};
} // namespace

MonthTotals CountWord(std::int32_t word, Correction correction, bool restDay)
{
    WordCounts counts;
    counts.add(static_cast<std::uint32_t>(word), correction, restDay);
    return counts.totals();
}

MonthTotals CountDay(const AttendanceDay &day)
{
    if (day.future)
        return {};
    return CountDay(ApplyCorrection(day.status.flags, day.correction), day.restDay);
}

MonthTotals SummariseMonth(const std::vector<AttendanceDay> &days)
{
    MonthTotals totals;
    for (const AttendanceDay &day : days)
        totals += CountDay(day);
    return totals;
}

MonthTotals SummariseMonth(const AttendanceRecord &record, AttendanceMonth month, int cutoff,
                           const RestDayRule &rest, const RemarksFile &remarks, const QDate &today)
{
    return SummariseMonth(ReadAttendanceMonth(record, month, cutoff, rest, remarks, today));
}

std::optional<double> AttendanceRate(const MonthTotals &t)
{
    const double denominator = t.normal + t.late + t.early + t.vacancy + 2 * t.absence;
    if (denominator <= 0)
        return std::nullopt;
    return (t.normal + t.late + t.early + t.absence) / denominator * 100;
}

QString NumberText(double value)
{
    if (value == 0)
        return QStringLiteral("0"); // never "-0"
    // Counts are whole numbers: written as integers they read the same as
    // in the general form, without its costly digit generation.
    if (std::abs(value) < 1e15 && value == std::trunc(value))
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', 15);
}

QString RateText(const MonthTotals &totals)
{
    const std::optional<double> rate = AttendanceRate(totals);
    return rate ? NumberText(*rate) + u'%' : QStringLiteral("0");
}

std::vector<StaffRecord> ReadStaffRecords(const StaffFile &file, int lastRecordNo)
{
    std::vector<StaffRecord> records;
    if (lastRecordNo >= 2)
        records.reserve(static_cast<size_t>(lastRecordNo - 1));
    for (int n = 2; n <= lastRecordNo; ++n)
        records.push_back(file.Read(n));
    return records;
}

QStringList DepartmentsOf(const std::vector<StaffRecord> &records)
{
    QStringList departments;
    QSet<QString> seen;
    for (const StaffRecord &record : records) {
        const QString department = StripSpaces(record.department);
        if (!department.isEmpty() && !seen.contains(department)) {
            seen.insert(department);
            departments.append(department);
        }
    }
    return departments;
}

DepartmentSummary SummariseDepartment(const QString &department, const std::vector<StaffRecord> &records,
                                      int lastRecordNo, const AttendanceFile &attendance,
                                      const RemarksFile &remarks, AttendanceMonth month, int cutoff,
                                      const RestDayRule &rest, const QDate &today)
{
    return SummariseDepartments({department}, records, lastRecordNo, attendance, remarks, month, cutoff, rest,
                                today)
        .front();
}

namespace {
// One empty summary per department, in the order asked, and where each lies.
std::vector<DepartmentSummary> EmptySummaries(const QStringList &departments, QHash<QString, size_t> &indexOf)
{
    std::vector<DepartmentSummary> summaries(static_cast<size_t>(departments.size()));
    for (qsizetype i = 0; i < departments.size(); ++i) {
        summaries[static_cast<size_t>(i)].department = StripSpaces(departments[i]);
        indexOf.insert(summaries[static_cast<size_t>(i)].department, static_cast<size_t>(i));
    }
    return summaries;
}
} // namespace

std::vector<DepartmentSummary> SummariseDepartments(const QStringList &departments,
                                                    const std::vector<StaffRecord> &records, int lastRecordNo,
                                                    const AttendanceFile &attendance,
                                                    const RemarksFile &remarks, AttendanceMonth month,
                                                    int cutoff, const RestDayRule &rest, const QDate &today)
{
    QHash<QString, size_t> indexOf;
    std::vector<DepartmentSummary> summaries = EmptySummaries(departments, indexOf);
    for (size_t i = 0; i < records.size(); ++i) {
        const StaffRecord &record = records[i];
        const auto it = indexOf.constFind(StripSpaces(record.department));
        if (it == indexOf.cend() || record.IsDeleted())
            continue;
        DepartmentSummary &summary = summaries[*it];
        SummaryRow row;
        row.staffRecordNo = static_cast<int>(i) + 2;
        row.recordNo = record.recordNo;
        row.staffNumber = record.Key();
        row.name = record.name;
        row.department = summary.department;
        if (row.recordNo >= 2 && row.recordNo <= lastRecordNo) {
            const AttendanceRecord pair = attendance.Read(row.recordNo);
            row.name = ShownName(record, pair);
            row.totals = SummariseMonth(pair, month, cutoff, rest, remarks, today);
            summary.totals += *row.totals;
        }
        summary.rows.push_back(std::move(row));
    }
    return summaries;
}

namespace {
constexpr int kDepartmentOffset = 106;
constexpr int kDepartmentWidth = 12;

// The stripped department of a staff record's bytes. Registers hold few
// distinct departments, so each distinct field is decoded once and known by
// a small number afterwards; the raw field (12 bytes, kept without an
// allocation) is the key.
class DepartmentFields final
{
public:
    int IdOf(QByteArrayView record)
    {
        const QByteArrayView field = record.sliced(kDepartmentOffset, kDepartmentWidth);
        const auto [it, added] =
            m_ids.try_emplace(std::string(field.data(), static_cast<size_t>(field.size())), m_names.size());
        if (added)
            m_names.append(StripSpaces(DecodeText(field)));
        return it->second;
    }
    const QString &Name(int id) const { return m_names[id]; }

private:
    std::unordered_map<std::string, int> m_ids;
    QStringList m_names;
};

// A member's month counts as SummariseMonth gives them over the month's
// days, without building the days' dates and texts, and with each remark
// read once per summary: the days' rest flags are worked out once, and a
// remark pointer's correction is looked up by the pointer.
class MonthCounter final
{
public:
    MonthCounter(AttendanceMonth month, int cutoff, const RestDayRule &rest, const RemarksFile &remarks,
                 const QDate &today)
        : m_month(month), m_length(std::min(MonthLength(month, cutoff), 63)), m_remarks(remarks)
    {
        const QDate first = MonthStart(month, cutoff);
        // Days after today have no status yet and count nothing.
        while (m_length > 0 && !DayHasStatus(first.addDays(m_length - 1), today))
            --m_length;
        for (int position = 1; position <= m_length; ++position)
            m_rest[static_cast<size_t>(position)] = rest.IsRestDay(first.addDays(position - 1));
    }

    MonthTotals Count(const AttendanceRecord &record)
    {
        WordCounts counts;
        // A month stamped with another year reads as empty.
        const bool holds = record.MonthHoldsYear(m_month.index, m_month.year);
        for (int position = 1; position <= m_length; ++position) {
            const std::int32_t word = holds ? record.StatusWord(position, m_month.index) : 0;
            const std::int32_t pointer = holds ? record.RemarkPointer(position, m_month.index) : 0;
            const Correction correction = pointer > 0 ? CorrectionAt(pointer) : Correction::None;
            counts.add(static_cast<std::uint32_t>(word), correction, m_rest[static_cast<size_t>(position)]);
        }
        return counts.totals();
    }

private:
    Correction CorrectionAt(std::int32_t pointer)
    {
        auto it = m_corrections.constFind(pointer);
        if (it == m_corrections.cend())
            it = m_corrections.insert(pointer, CorrectionOf(m_remarks.Read(pointer)));
        return *it;
    }

    AttendanceMonth m_month;
    int m_length;
    const RemarksFile &m_remarks;
    std::array<bool, 64> m_rest{}; // by position; months are never this long
    QHash<std::int32_t, Correction> m_corrections;
};
} // namespace

QStringList DepartmentsOf(const StaffFile &file, int lastRecordNo)
{
    QStringList departments;
    QSet<QString> seen;
    DepartmentFields fields;
    BlockReader reader(file.Raw());
    std::vector<bool> known;
    for (int n = 2; n <= lastRecordNo; ++n) {
        const int id = fields.IdOf(reader.At(n));
        if (static_cast<size_t>(id) < known.size())
            continue;
        known.resize(static_cast<size_t>(id) + 1, true);
        const QString &department = fields.Name(id);
        if (!department.isEmpty() && !seen.contains(department)) {
            seen.insert(department);
            departments.append(department);
        }
    }
    return departments;
}

std::vector<DepartmentSummary> SummariseDepartments(const QStringList &departments, const StaffFile &staff,
                                                    int lastRecordNo, const AttendanceFile &attendance,
                                                    const RemarksFile &remarks, AttendanceMonth month,
                                                    int cutoff, const RestDayRule &rest, const QDate &today)
{
    QHash<QString, size_t> indexOf;
    std::vector<DepartmentSummary> summaries = EmptySummaries(departments, indexOf);
    constexpr size_t kNone = static_cast<size_t>(-1);
    std::vector<size_t> summaryOf; // by department id
    DepartmentFields fields;
    MonthCounter counter(month, cutoff, rest, remarks, today);
    BlockReader staffReader(staff.Raw());
    BlockReader attendanceReader(attendance.Raw());
    for (int n = 2; n <= lastRecordNo; ++n) {
        const QByteArrayView bytes = staffReader.At(n);
        const int id = fields.IdOf(bytes);
        if (static_cast<size_t>(id) >= summaryOf.size()) {
            const auto it = indexOf.constFind(fields.Name(id));
            summaryOf.resize(static_cast<size_t>(id) + 1, it == indexOf.cend() ? kNone : *it);
        }
        const size_t index = summaryOf[static_cast<size_t>(id)];
        if (index == kNone)
            continue;
        // Only the fields a row shows are decoded.
        StaffRecord record;
        record.staffNumber = DecodeText(bytes.sliced(82, 12));
        record.name = DecodeText(bytes.sliced(0, 8));
        record.recordNo = qFromLittleEndian<std::int16_t>(bytes.data() + 120);
        if (record.IsDeleted())
            continue;
        DepartmentSummary &summary = summaries[index];
        SummaryRow row;
        row.staffRecordNo = n;
        row.recordNo = record.recordNo;
        row.staffNumber = record.Key();
        row.name = record.name;
        row.department = summary.department;
        if (row.recordNo >= 2 && row.recordNo <= lastRecordNo) {
            const AttendanceRecord pair =
                AttendanceRecord::FromBytes(attendanceReader.At(row.recordNo).toByteArray());
            row.name = ShownName(record, pair);
            row.totals = counter.Count(pair);
            summary.totals += *row.totals;
        }
        summary.rows.push_back(std::move(row));
    }
    return summaries;
}

} // namespace kq
