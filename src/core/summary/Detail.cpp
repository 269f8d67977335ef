/*
 * Builds the per-day attendance detail of a month and writes it as CSV. DetailRegister takes the
 * department summaries from SummariseRegister and turns each into a DepartmentDetail with
 * DetailOf. DetailOf re-reads each counted member's month from the attendance file and makes one
 * cell per day with DetailCellOf, collecting non-blank remarks along the way. DetailCsv then lays
 * the departments out as rows under one heading line, with a totals line closing each department.
 */
#include "core/summary/Detail.h"

#include "core/records/CsvCell.h"
#include "core/records/Text.h"
#include "core/summary/SummaryCsv.h"

namespace kq {

std::vector<std::pair<QString, QString>> DetailLegend()
{
    return {
        {kMarkOnTime, QStringLiteral("正常")},    {kMarkLate, QStringLiteral("迟到")},
        {kMarkEarly, QStringLiteral("早退")},     {kMarkMissing, QStringLiteral("空缺（未打卡）")},
        {kMarkAbsent, QStringLiteral("缺勤")},    {kMarkRest, QStringLiteral("休息日")},
        {kMarkHoliday, QStringLiteral("节假日")}, {kMarkNotYet, QStringLiteral("未到（不计）")},
    };
}

// The double modulo maps any int into 0..6, Sunday first: Qt's Sunday 7 gives 0 (日), and -1 gives
// 6 (六).
QString WeekdayMark(int weekday)
{
    static const char16_t *const kMarks[] = {u"日", u"一", u"二", u"三", u"四", u"五", u"六"};
    return QString::fromUtf16(kMarks[((weekday % 7) + 7) % 7]);
}

namespace {
// A half day's mark from its flags (arrival on time, late, departure on
// time, early, absent), the worst first: an absence, then a late arrival,
// an early departure, a missing punch. A rest day's half without punches
// has no mark of its own.
QString HalfMark(const DayFlags &flags, size_t first, size_t absent, bool restDay)
{
    // flags[first] is arrival on time, first+1 late, first+2 departure on time and first+3 early;
    // `absent` is checked on its own.
    const auto f = [&flags](size_t i) { return flags[i] != 0; };
    if (f(absent))
        return kMarkAbsent;
    if (f(first + 1))
        return kMarkLate;
    if (f(first + 3))
        return kMarkEarly;
    const bool arrived = f(first) || f(first + 1);
    const bool left = f(first + 2) || f(first + 3);
    if (arrived && left)
        return kMarkOnTime;
    // Any single punch counts as on time on a rest day; with none the half is empty, so the caller
    // can show the day's off mark.
    if (restDay)
        return arrived || left ? kMarkOnTime : QString();
    return kMarkMissing;
}
} // namespace

DetailCell DetailCellOf(const AttendanceDay &day)
{
    DetailCell cell;
    // Set before the not-yet check, so a future or under-way day still shows that it was
    // corrected.
    cell.corrected = day.correction != Correction::None;
    if (day.future || day.underWay) {
        cell.marks = kMarkNotYet;
        return cell;
    }
    const DayFlags flags = ApplyCorrection(day.status.flags, day.correction);
    // The morning uses flags 1 to 4 with absence at 9; the afternoon uses flags 5 to 8 with
    // absence at 10.
    QString morning = HalfMark(flags, 1, 9, day.restDay);
    QString afternoon = HalfMark(flags, 5, 10, day.restDay);
    const QString off = day.holiday && day.holiday->kind == HolidayKind::Off ? kMarkHoliday : kMarkRest;
    // Both halves can be empty only on a rest day without punches, and the cell then holds a
    // single off mark instead of two.
    if (morning.isEmpty() && afternoon.isEmpty()) {
        cell.marks = off;
        return cell;
    }
    // A cell normally holds two marks. For example, a rest day with only an afternoon punch gives
    // the rest mark followed by the on-time mark.
    cell.marks = (morning.isEmpty() ? off : morning) + (afternoon.isEmpty() ? off : afternoon);
    return cell;
}

DepartmentDetail DetailOf(const DepartmentSummary &summary, const AttendanceFile &attendance,
                          const RemarksFile &remarks, AttendanceMonth month, int cutoff,
                          const RestDayRule &rest, const AsOf &asOf)
{
    DepartmentDetail detail;
    detail.department = summary.department;
    detail.month = month;
    const QDate first = MonthStart(month, cutoff);
    const int length = MonthLength(month, cutoff);
    for (int i = 0; i < length; ++i) {
        const QDate date = first.addDays(i);
        const std::optional<HolidayEntry> holiday = rest.Holiday(date);
        // dayOfWeek() % 7 turns Qt's Sunday (7) into 0, the numbering WeekdayMark expects.
        detail.days.push_back(
            {date, date.dayOfWeek() % 7, rest.IsRestDay(date), holiday && holiday->kind == HolidayKind::Off});
    }
    for (const SummaryRow &member : summary.rows) {
        DetailRow row;
        row.staffNumber = member.staffNumber;
        row.name = NormalizeSpaces(member.name);
        // A member without totals keeps no cells and no totals, and DetailCsv pads that row with
        // blank cells.
        if (member.totals) {
            // The same reading of the month as the summary's, day by day.
            const std::vector<AttendanceDay> days =
                ReadAttendanceMonth(attendance.Read(member.recordNo), month, cutoff, rest, remarks, asOf);
            for (const AttendanceDay &day : days) {
                row.cells.push_back(DetailCellOf(day));
                // Remarks that are only spaces are dropped here, so RemarksText never prints an
                // empty entry.
                if (day.hasRemark && !StripSpaces(day.remark).isEmpty())
                    detail.remarks.push_back({row.staffNumber, row.name, day.date, day.remark});
            }
            row.totals = SummariseMonth(days);
            detail.totals += *row.totals;
        }
        detail.rows.push_back(std::move(row));
    }
    return detail;
}

std::optional<std::vector<DepartmentDetail>>
DetailRegister(const std::optional<QString> &only, const StaffFile &staff, int lastRecordNo,
               const AttendanceFile &attendance, const RemarksFile &remarks, AttendanceMonth month,
               int cutoff, const RestDayRule &rest, const AsOf &asOf)
{
    const auto summaries =
        SummariseRegister(only, staff, lastRecordNo, attendance, remarks, month, cutoff, rest, asOf);
    // A failed summary fails the whole detail, so no partial list is ever returned.
    if (!summaries)
        return std::nullopt;
    std::vector<DepartmentDetail> details;
    details.reserve(summaries->size());
    for (const DepartmentSummary &summary : *summaries)
        details.push_back(DetailOf(summary, attendance, remarks, month, cutoff, rest, asOf));
    return details;
}

QString MarkText(const DetailCell &cell)
{
    return cell.corrected ? cell.marks + kMarkCorrected : cell.marks;
}

QString DayHeading(const DetailDay &day)
{
    // Neither part is zero-padded: 5 March gives "3-5".
    return QStringLiteral("%1-%2").arg(day.date.month()).arg(day.date.day());
}

QString RemarksText(const DepartmentDetail &detail, const QString &staffNumber)
{
    QStringList texts;
    for (const DetailRemark &remark : detail.remarks) {
        if (remark.staffNumber == staffNumber)
            texts.append(QStringLiteral("%1-%2 %3")
                             .arg(remark.date.month())
                             .arg(remark.date.day())
                             .arg(NormalizeSpaces(remark.text)));
    }
    // For example, two remarks become "3-5 text；3-9 text", joined with a full-width semicolon.
    return texts.join(QStringLiteral("；"));
}

QByteArray DetailCsv(const std::vector<DepartmentDetail> &details)
{
    const auto line = [](const QStringList &fields) {
        QStringList quoted;
        for (const QString &f : fields)
            quoted.append(CsvField(f));
        return (quoted.join(u',') + QStringLiteral("\r\n")).toUtf8();
    };
    const auto counts = [](const std::optional<MonthTotals> &totals) {
        if (!totals)
            return QStringList{QString(), QString(), QString(), QString(), QString(), QString()};
        return QStringList{NumberText(totals->normal),  NumberText(totals->late),
                           NumberText(totals->early),   NumberText(totals->vacancy),
                           NumberText(totals->absence), RateText(*totals)};
    };
    QStringList headings = {QStringLiteral("部门"), QStringLiteral("职工工号"), QStringLiteral("名称")};
    // The day columns are sized from the first department. Details built by one DetailRegister
    // call share one month and cutoff, so they share that length.
    const size_t days = details.empty() ? 0 : details.front().days.size();
    if (!details.empty()) {
        for (const DetailDay &day : details.front().days)
            headings.append(DayHeading(day));
    }
    // The count headings are the summary's own headings after its first three, matching the six
    // values `counts` yields.
    headings += SummaryHeadings().mid(3);
    headings.append(QStringLiteral("备注"));
    // The output starts with a UTF-8 byte-order mark and ends each line with CRLF.
    QByteArray out("\xEF\xBB\xBF");
    out += line(headings);
    for (const DepartmentDetail &detail : details) {
        for (const DetailRow &row : detail.rows) {
            QStringList fields = {NeutraliseFormula(detail.department), NeutraliseFormula(row.staffNumber),
                                  NeutraliseFormula(row.name)};
            for (size_t i = 0; i < days; ++i)
                fields.append(i < row.cells.size() ? MarkText(row.cells[i]) : QString());
            fields += counts(row.totals);
            fields.append(NeutraliseFormula(RemarksText(detail, row.staffNumber)));
            out += line(fields);
        }
        // Each department ends with a totals line: no staff number, the caption in the name
        // column, blank day columns, and blank remarks.
        QStringList fields = {NeutraliseFormula(detail.department), QString(), kDepartmentTotalsCaption};
        for (size_t i = 0; i < days; ++i)
            fields.append(QString());
        fields += counts(detail.totals);
        fields.append(QString());
        out += line(fields);
    }
    return out;
}

} // namespace kq
