#include "core/summary/Summary.h"

#include "core/records/BlockReader.h"
#include "core/records/Codepage.h"
#include "core/records/FieldCatalogue.h"
#include "core/records/Text.h"

#include <QHash>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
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

// What a day's flags count, by the flags as bits (flag k is bit k - 1; the
// bits above flag 10 count nothing): worked out once for every combination,
// so that a summary of many members looks each day up instead.
struct DayCount final
{
    std::int8_t normal = 0;
    std::int8_t late = 0;
    std::int8_t early = 0;
    std::int8_t absence = 0;
    std::int8_t used = 0; // the working day's punch places it fills: punches and twice the absences
};

constexpr std::uint32_t kFlagBits = 0x3FFu;

constexpr std::array<DayCount, kFlagBits + 1> DayCounts()
{
    std::array<DayCount, kFlagBits + 1> table{};
    for (std::uint32_t word = 0; word <= kFlagBits; ++word) {
        DayCount &c = table[word];
        c.normal = static_cast<std::int8_t>(Ones(word & 0b0001010101u));       // flags 1, 3, 5, 7
        c.late = static_cast<std::int8_t>(Ones(word & 0b0000100010u));         // flags 2, 6
        c.early = static_cast<std::int8_t>(Ones(word & 0b0010001000u));        // flags 4, 8
        c.absence = static_cast<std::int8_t>(Ones(word & 0b1100000000u));      // flags 9, 10
        c.used = static_cast<std::int8_t>(Ones(word & 0xFFu) + 2 * c.absence); // flags 1 to 8
    }
    return table;
}

constexpr std::array<DayCount, kFlagBits + 1> kDayCounts = DayCounts();

// A month's five counts in whole numbers, added up day by day.
struct WordCounts final
{
    int normal = 0;
    int late = 0;
    int early = 0;
    int vacancy = 0;
    int absence = 0;

    void Add(std::uint32_t word, Correction correction, bool restDay)
    {
        constexpr std::uint32_t kMorningOn = 0b0000000101;  // flags 1, 3
        constexpr std::uint32_t kMorningOff = 0b0100001010; // flags 2, 4, 9
        constexpr std::uint32_t kAfternoonOn = 0b0001010000;
        constexpr std::uint32_t kAfternoonOff = 0b1010100000; // flags 6, 8, 10
        if (correction == Correction::Morning || correction == Correction::WholeDay)
            word = (word | kMorningOn) & ~kMorningOff;
        if (correction == Correction::Afternoon || correction == Correction::WholeDay)
            word = (word | kAfternoonOn) & ~kAfternoonOff;
        const DayCount &day = kDayCounts[word & kFlagBits];
        normal += day.normal;
        late += day.late;
        early += day.early;
        absence += day.absence;
        vacancy += (restDay ? 0 : kWorkingDayBase) - day.used;
    }

    MonthTotals Totals() const
    {
        return {static_cast<double>(normal), static_cast<double>(late), static_cast<double>(early),
                static_cast<double>(vacancy), static_cast<double>(absence)};
    }
};
} // namespace

MonthTotals CountWord(std::int32_t word, Correction correction, bool restDay)
{
    WordCounts counts;
    counts.Add(static_cast<std::uint32_t>(word), correction, restDay);
    return counts.Totals();
}

MonthTotals CountDay(const AttendanceDay &day)
{
    if (day.future || day.underWay)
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
                           const RestDayRule &rest, const RemarksFile &remarks, const AsOf &asOf)
{
    return SummariseMonth(ReadAttendanceMonth(record, month, cutoff, rest, remarks, asOf));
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

std::optional<QString> ShownRate(const MonthTotals &t)
{
    // The counts are whole numbers: rounding their ratio in integers keeps
    // a rate that lies exactly on a half (99.95) from falling to the digit
    // below through the double's error.
    const auto whole = [](double v) { return static_cast<qint64>(std::llround(v)); };
    const qint64 numerator = whole(t.normal + t.late + t.early + t.absence);
    const qint64 denominator = whole(t.normal + t.late + t.early + t.vacancy + 2 * t.absence);
    if (denominator <= 0)
        return std::nullopt;
    // Tenths of a percent, half up: floor(1000 n / d + 1/2); the counts in
    // the numerator are never negative.
    const qint64 tenths = (2000 * numerator + denominator) / (2 * denominator);
    QString text = QString::number(tenths / 10);
    if (const qint64 digit = tenths % 10; digit != 0)
        text += u'.' + QString::number(digit);
    return text;
}

QString RateText(const MonthTotals &totals)
{
    const std::optional<QString> rate = ShownRate(totals);
    return rate ? *rate + u'%' : QStringLiteral("0");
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
                                      const RestDayRule &rest, const AsOf &asOf)
{
    return SummariseDepartments({department}, records, lastRecordNo, attendance, remarks, month, cutoff, rest,
                                asOf)
        .front();
}

namespace {
// The staff record's fields a summary reads; the rest are never decoded.
constexpr const StaffField &kNameField = StaffFieldNamed("name");
constexpr const StaffField &kNumberField = StaffFieldNamed("staff_number");
constexpr const StaffField &kDepartmentField = StaffFieldNamed("department");
constexpr const StaffField &kRecordNoField = StaffFieldNamed("record_no");

constexpr size_t kNone = static_cast<size_t>(-1);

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

// A member's month counts as SummariseMonth gives them over the month's
// days, without building the days' dates and texts, and with each remark
// read once per summary: the days' rest flags are worked out once, and a
// remark pointer's correction is looked up by the pointer.
class MonthCounter final
{
public:
    MonthCounter(AttendanceMonth month, int cutoff, const RestDayRule &rest, const RemarksFile &remarks,
                 const AsOf &asOf)
        : m_month(month), m_length(std::min(MonthLength(month, cutoff), 63)), m_remarks(remarks)
    {
        const QDate first = MonthStart(month, cutoff);
        // Days after today have no status yet and count nothing, and
        // neither does today before its last punch window has closed.
        while (m_length > 0 && !asOf.Counts(first.addDays(m_length - 1)))
            --m_length;
        for (int position = 1; position <= m_length; ++position)
            m_rest[static_cast<size_t>(position)] = rest.IsRestDay(first.addDays(position - 1));
    }

    MonthTotals Count(const AttendanceRecord &record)
    {
        WordCounts counts;
        // A month stamped with another year reads as empty, and so do the
        // positions past the record's table. The words and pointers are read
        // straight from the bytes: this runs for every day of every member.
        const bool holds = m_month.index >= 0 && m_month.index < kMonthSlots &&
                           record.MonthHoldsYear(m_month.index, m_month.year);
        const int stored = holds ? std::min(m_length, kPositions - 1) : 0;
        const char *bytes = record.ToBytes().constData();
        for (int position = 1; position <= stored; ++position) {
            const int slot = AttendanceRecord::Offset(position, m_month.index);
            const auto word =
                qFromLittleEndian<std::uint32_t>(bytes + AttendanceRecord::kStatusOffset + slot);
            const auto pointer =
                qFromLittleEndian<std::int32_t>(bytes + AttendanceRecord::kRemarkOffset + slot);
            const Correction correction = pointer > 0 ? CorrectionAt(pointer) : Correction::None;
            counts.Add(word, correction, m_rest[static_cast<size_t>(position)]);
        }
        for (int position = stored + 1; position <= m_length; ++position)
            counts.Add(0, Correction::None, m_rest[static_cast<size_t>(position)]);
        return counts.Totals();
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

// The rows of a summary, made the same way whether the register is held or
// read as the summary goes.
class RowMaker final
{
public:
    RowMaker(int lastRecordNo, AttendanceMonth month, int cutoff, const RestDayRule &rest,
             const RemarksFile &remarks, const AsOf &asOf)
        : m_lastRecordNo(lastRecordNo), m_counter(month, cutoff, rest, remarks, asOf)
    {}

    // Adds the member of staff record `staffRecordNo` to `summary` unless the
    // record is deleted. `member` needs its name, staff number and RecordNo;
    // `pairAt(recordNo)` gives its attendance record.
    template <typename PairAt>
    void Add(DepartmentSummary &summary, int staffRecordNo, const StaffRecord &member, const PairAt &pairAt)
    {
        QString key = member.Key();
        if (key == kDeletedMark)
            return;
        SummaryRow row;
        row.staffRecordNo = staffRecordNo;
        row.recordNo = member.recordNo;
        row.staffNumber = std::move(key);
        row.department = summary.department;
        if (row.recordNo >= 2 && row.recordNo <= m_lastRecordNo) {
            const AttendanceRecord pair = pairAt(row.recordNo);
            row.name = ShownName(member, pair);
            row.totals = m_counter.Count(pair);
            summary.totals += *row.totals;
        } else {
            row.name = member.name;
        }
        summary.rows.push_back(std::move(row));
    }

private:
    int m_lastRecordNo;
    MonthCounter m_counter;
};
} // namespace

std::vector<DepartmentSummary> SummariseDepartments(const QStringList &departments,
                                                    const std::vector<StaffRecord> &records, int lastRecordNo,
                                                    const AttendanceFile &attendance,
                                                    const RemarksFile &remarks, AttendanceMonth month,
                                                    int cutoff, const RestDayRule &rest, const AsOf &asOf)
{
    QHash<QString, size_t> indexOf;
    std::vector<DepartmentSummary> summaries = EmptySummaries(departments, indexOf);
    RowMaker rows(lastRecordNo, month, cutoff, rest, remarks, asOf);
    for (size_t i = 0; i < records.size(); ++i) {
        const auto it = indexOf.constFind(StripSpaces(records[i].department));
        if (it != indexOf.cend())
            rows.Add(summaries[*it], static_cast<int>(i) + 2, records[i],
                     [&attendance](int recordNo) { return attendance.Read(recordNo); });
    }
    return summaries;
}

namespace {
// The stripped department of a staff record's bytes. Registers hold few
// distinct departments, so each distinct field is decoded once and known by
// a small number afterwards; the raw field is the key, kept without an
// allocation, and a run of members of one department is known without a
// lookup.
class DepartmentFields final
{
public:
    int IdOf(QByteArrayView record)
    {
        Field field;
        std::memcpy(field.data(), record.data() + kDepartmentField.offset, field.size());
        if (m_last >= 0 && field == m_lastField)
            return m_last;
        const auto [it, added] = m_ids.try_emplace(field, static_cast<int>(m_names.size()));
        if (added)
            m_names.append(StripSpaces(DecodeText(QByteArrayView(field.data(), field.size()))));
        m_lastField = field;
        m_last = it->second;
        return m_last;
    }
    const QString &Name(int id) const { return m_names[id]; }

private:
    using Field = std::array<char, kDepartmentField.width>;
    struct FieldHash final
    {
        size_t operator()(const Field &field) const noexcept
        {
            std::uint64_t hash = 14695981039346656037ull; // FNV-1a
            for (const char c : field)
                hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
            return static_cast<size_t>(hash);
        }
    };

    std::unordered_map<Field, int, FieldHash> m_ids;
    QStringList m_names;
    Field m_lastField{};
    int m_last = -1;
};

// The summaries of one pass over the staff file: those of `wanted` in its
// order or, without it, one for every department in the order of its first
// appearance. `listed` (when given) receives the departments as
// DepartmentsOf lists them.
std::vector<DepartmentSummary> StreamSummaries(const QStringList *wanted, QStringList *listed,
                                               const StaffFile &staff, int lastRecordNo,
                                               const AttendanceFile &attendance, const RemarksFile &remarks,
                                               AttendanceMonth month, int cutoff, const RestDayRule &rest,
                                               const AsOf &asOf)
{
    QHash<QString, size_t> indexOf;
    std::vector<DepartmentSummary> summaries;
    if (wanted)
        summaries = EmptySummaries(*wanted, indexOf);
    QSet<QString> seen;
    // A department seen for the first time: listed, given a summary when
    // every one is summed, and where its rows go.
    const auto firstMet = [&](const QString &department) {
        if (!department.isEmpty() && !seen.contains(department)) {
            seen.insert(department);
            if (listed)
                listed->append(department);
            if (!wanted) {
                indexOf.insert(department, summaries.size());
                summaries.push_back(DepartmentSummary{department, {}, {}});
            }
        }
        const auto it = indexOf.constFind(department);
        return it == indexOf.cend() ? kNone : *it;
    };
    std::vector<size_t> summaryOf; // by department id
    DepartmentFields fields;
    RowMaker rows(lastRecordNo, month, cutoff, rest, remarks, asOf);
    BlockReader staffReader(staff.Raw());
    BlockReader attendanceReader(attendance.Raw());
    const auto pairAt = [&attendanceReader](int recordNo) {
        return AttendanceRecord::Over(attendanceReader.At(recordNo));
    };
    for (int n = 2; n <= lastRecordNo; ++n) {
        const QByteArrayView bytes = staffReader.At(n);
        const auto id = static_cast<size_t>(fields.IdOf(bytes));
        if (id == summaryOf.size())
            summaryOf.push_back(firstMet(fields.Name(static_cast<int>(id))));
        const size_t index = summaryOf[id];
        if (index == kNone)
            continue;
        // Only the fields a row shows are decoded, in place.
        const QByteArray record = QByteArray::fromRawData(bytes.data(), bytes.size());
        StaffRecord member;
        for (const StaffField *field : {&kNameField, &kNumberField, &kRecordNoField})
            field->Decode(record, member);
        rows.Add(summaries[index], n, member, pairAt);
    }
    return summaries;
}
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
                                                    int cutoff, const RestDayRule &rest, const AsOf &asOf)
{
    return StreamSummaries(&departments, nullptr, staff, lastRecordNo, attendance, remarks, month, cutoff,
                           rest, asOf);
}

std::optional<std::vector<DepartmentSummary>>
SummariseRegister(const std::optional<QString> &only, const StaffFile &staff, int lastRecordNo,
                  const AttendanceFile &attendance, const RemarksFile &remarks, AttendanceMonth month,
                  int cutoff, const RestDayRule &rest, const AsOf &asOf)
{
    if (!only)
        return StreamSummaries(nullptr, nullptr, staff, lastRecordNo, attendance, remarks, month, cutoff,
                               rest, asOf);
    const QStringList wanted = {StripSpaces(*only)};
    QStringList listed;
    std::vector<DepartmentSummary> summaries = StreamSummaries(
        &wanted, &listed, staff, lastRecordNo, attendance, remarks, month, cutoff, rest, asOf);
    if (!listed.contains(wanted.front()))
        return std::nullopt;
    return summaries;
}

} // namespace kq
