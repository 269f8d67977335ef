/*
 * Writes department summaries as CSV. Each member gets a line with staff number, name, department,
 * the five counts and the rate, and each department closes with a totals line that has no staff
 * number. Text fields pass through NeutraliseFormula and every field through CsvField. SummaryCsv
 * streams into an in-memory buffer, so both entry points give the same bytes.
 */
#include "core/summary/SummaryCsv.h"

#include "core/records/CsvCell.h"
#include "core/records/Text.h"

#include <QBuffer>

namespace kq {

namespace {
QStringList CountFields(const std::optional<MonthTotals> &totals)
{
    // A member without totals still fills all six count columns, as empty fields, so every line
    // keeps nine fields.
    if (!totals)
        return {QString(), QString(), QString(), QString(), QString(), QString()};
    return {NumberText(totals->normal),  NumberText(totals->late),    NumberText(totals->early),
            NumberText(totals->vacancy), NumberText(totals->absence), RateText(*totals)};
}

QString Line(const QStringList &fields)
{
    QStringList quoted;
    for (const QString &f : fields)
        quoted.append(CsvField(f));
    // Each line ends in CR LF, including the last.
    return quoted.join(u',') + QStringLiteral("\r\n");
}
} // namespace

QStringList SummaryHeadings()
{
    return {QStringLiteral("职工工号"), QStringLiteral("名称"), QStringLiteral("部门"),
            QStringLiteral("正常"),     QStringLiteral("迟到"), QStringLiteral("早退"),
            QStringLiteral("空缺"),     QStringLiteral("缺勤"), QStringLiteral("全勤率")};
}

void StreamSummaryCsv(const std::vector<DepartmentSummary> &summaries, QIODevice &out)
{
    // Written in blocks: a register's summary is tens of thousands of lines.
    constexpr qsizetype kBlock = 64 * 1024;
    // The UTF-8 byte order mark leads the first block, ahead of the headings.
    QByteArray block("\xEF\xBB\xBF");
    block += Line(SummaryHeadings()).toUtf8();
    const auto add = [&](const QStringList &fields) {
        block += Line(fields).toUtf8();
        // Once the block reaches 64 KiB it is written out and started again. The last, shorter
        // block is written after the loop, and only if it is not empty.
        if (block.size() >= kBlock) {
            out.write(block);
            block.clear();
        }
    };
    for (const DepartmentSummary &summary : summaries) {
        for (const SummaryRow &row : summary.rows)
            add(QStringList{NeutraliseFormula(row.staffNumber), NeutraliseFormula(NormalizeSpaces(row.name)),
                            NeutraliseFormula(row.department)} +
                CountFields(row.totals));
        // The caption goes in the name column. A department with no members still gets its totals
        // line, with all counts zero and rate "0".
        add(QStringList{QString(), kDepartmentTotalsCaption, NeutraliseFormula(summary.department)} +
            CountFields(summary.totals));
    }
    if (!block.isEmpty())
        out.write(block);
}

QByteArray SummaryCsv(const std::vector<DepartmentSummary> &summaries)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    StreamSummaryCsv(summaries, buffer);
    return buffer.data();
}

} // namespace kq
