#include "core/summary/SummaryCsv.h"

#include "core/records/CsvCell.h"
#include "core/records/Text.h"

namespace kq {

namespace {
QStringList CountFields(const std::optional<MonthTotals> &totals)
{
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
    return quoted.join(u',') + QStringLiteral("\r\n");
}
} // namespace

QStringList SummaryHeadings()
{
    return {QStringLiteral("职工工号"), QStringLiteral("名称"), QStringLiteral("部门"),
            QStringLiteral("正常"),     QStringLiteral("迟到"), QStringLiteral("早退"),
            QStringLiteral("空缺"),     QStringLiteral("缺勤"), QStringLiteral("全勤率")};
}

QByteArray SummaryCsv(const std::vector<DepartmentSummary> &summaries)
{
    QString out = Line(SummaryHeadings());
    for (const DepartmentSummary &summary : summaries) {
        for (const SummaryRow &row : summary.rows)
            out += Line(QStringList{NeutraliseFormula(row.staffNumber),
                                    NeutraliseFormula(NormalizeSpaces(row.name)),
                                    NeutraliseFormula(row.department)} +
                        CountFields(row.totals));
        out += Line(QStringList{QString(), kDepartmentTotalsCaption, NeutraliseFormula(summary.department)} +
                    CountFields(summary.totals));
    }
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

} // namespace kq
