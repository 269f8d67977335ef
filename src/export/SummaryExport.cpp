#include "export/SummaryExport.h"

#include "core/records/Text.h"
#include "core/records/WholeFile.h"
#include "core/summary/SummaryCsv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kq {

namespace {
constexpr int kColumns = 8; // staff number, name, five counts, rate

// Column widths in characters; a Chinese character takes about two.
constexpr double kWidths[kColumns] = {12, 16, 8, 8, 8, 8, 8, 10};

struct Formats
{
    lxw_format *title = nullptr;
    lxw_format *subtitle = nullptr;
    lxw_format *heading = nullptr;
    lxw_format *text = nullptr;
    lxw_format *count = nullptr;
    lxw_format *rate = nullptr;
    lxw_format *totalsText = nullptr;
    lxw_format *totalsCount = nullptr;
    lxw_format *totalsRate = nullptr;
};

lxw_format *Format(lxw_workbook *book, double size, bool bold, bool border, uint8_t align,
                   const char *numberFormat = nullptr)
{
    lxw_format *f = workbook_add_format(book);
    format_set_font_name(f, "宋体");
    format_set_font_size(f, size);
    if (bold)
        format_set_bold(f);
    if (border)
        format_set_border(f, LXW_BORDER_THIN);
    format_set_align(f, align);
    format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    if (numberFormat)
        format_set_num_format(f, numberFormat);
    return f;
}

Formats MakeFormats(lxw_workbook *book)
{
    Formats f;
    f.title = Format(book, 14, true, false, LXW_ALIGN_CENTER);
    f.subtitle = Format(book, 11, false, false, LXW_ALIGN_LEFT);
    f.heading = Format(book, 11, true, true, LXW_ALIGN_CENTER);
    f.text = Format(book, 11, false, true, LXW_ALIGN_LEFT);
    f.count = Format(book, 11, false, true, LXW_ALIGN_RIGHT, "0");
    f.rate = Format(book, 11, false, true, LXW_ALIGN_RIGHT, "0.0%");
    f.totalsText = Format(book, 11, true, true, LXW_ALIGN_LEFT);
    f.totalsCount = Format(book, 11, true, true, LXW_ALIGN_RIGHT, "0");
    f.totalsRate = Format(book, 11, true, true, LXW_ALIGN_RIGHT, "0.0%");
    return f;
}

void WriteText(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t col, const QString &text, lxw_format *format)
{
    if (text.isEmpty())
        worksheet_write_blank(sheet, row, col, format);
    else
        worksheet_write_string(sheet, row, col, text.toUtf8().constData(), format);
}

// The five counts and the rate; blank cells where there is nothing to count.
void WriteTotals(lxw_worksheet *sheet, lxw_row_t row, const std::optional<MonthTotals> &totals,
                 lxw_format *count, lxw_format *rateFormat)
{
    if (!totals) {
        for (lxw_col_t c = 2; c < kColumns; ++c)
            worksheet_write_blank(sheet, row, c, c + 1 == kColumns ? rateFormat : count);
        return;
    }
    const double values[] = {totals->normal, totals->late, totals->early, totals->vacancy, totals->absence};
    for (lxw_col_t c = 0; c < 5; ++c)
        worksheet_write_number(sheet, row, static_cast<lxw_col_t>(c + 2), values[c] == 0 ? 0.0 : values[c],
                               count);
    if (const std::optional<double> rate = AttendanceRate(*totals))
        worksheet_write_number(sheet, row, kColumns - 1, *rate / 100, rateFormat);
    else
        worksheet_write_blank(sheet, row, kColumns - 1, rateFormat);
}

void WriteSheet(lxw_workbook *book, const Formats &f, const DepartmentSummary &summary,
                const WorkbookHeading &heading, const QString &name)
{
    lxw_worksheet *sheet = workbook_add_worksheet(book, name.toUtf8().constData());
    for (lxw_col_t c = 0; c < kColumns; ++c)
        worksheet_set_column(sheet, c, c, kWidths[c], nullptr);
    worksheet_set_paper(sheet, 9); // A4
    worksheet_set_portrait(sheet);
    worksheet_center_horizontally(sheet);
    worksheet_fit_to_pages(sheet, 1, 0);
    worksheet_repeat_rows(sheet, 2, 2);

    const QString title = heading.orgName.isEmpty() ? QStringLiteral("考勤月汇总")
                                                    : heading.orgName + QStringLiteral(" 考勤月汇总");
    worksheet_merge_range(sheet, 0, 0, 0, kColumns - 1, title.toUtf8().constData(), f.title);
    const QString period = QStringLiteral("部门：%1    考勤月份：%2年%3月（%4 至 %5）")
                               .arg(summary.department)
                               .arg(heading.month.year)
                               .arg(heading.month.index)
                               .arg(ShortDate(MonthStart(heading.month, heading.cutoff)),
                                    ShortDate(MonthEnd(heading.month, heading.cutoff)));
    worksheet_merge_range(sheet, 1, 0, 1, kColumns - 1, period.toUtf8().constData(), f.subtitle);

    QStringList headings = SummaryHeadings();
    headings.removeAt(2); // the department stands in the title
    for (lxw_col_t c = 0; c < kColumns; ++c)
        WriteText(sheet, 2, c, headings[c], f.heading);
    worksheet_freeze_panes(sheet, 3, 0);

    lxw_row_t row = 3;
    for (const SummaryRow &member : summary.rows) {
        // Staff numbers stay text: "0012" must not become 12.
        WriteText(sheet, row, 0, member.staffNumber, f.text);
        WriteText(sheet, row, 1, NormalizeSpaces(member.name), f.text);
        WriteTotals(sheet, row, member.totals, f.count, f.rate);
        ++row;
    }
    worksheet_write_blank(sheet, row, 0, f.totalsText);
    WriteText(sheet, row, 1, kDepartmentTotalsCaption, f.totalsText);
    WriteTotals(sheet, row, summary.totals, f.totalsCount, f.totalsRate);
    if (!heading.journalMark.isEmpty()) {
        worksheet_merge_range(sheet, row + 2, 0, row + 2, kColumns - 1,
                              heading.journalMark.toUtf8().constData(), f.subtitle);
        // On paper too, at the foot of every page; "&" is the footer's own.
        const QString footer = QStringLiteral("&L") +
                               QString(heading.journalMark).replace(u'&', QStringLiteral("&&")) +
                               QStringLiteral("&R第 &P 页 共 &N 页");
        worksheet_set_footer(sheet, footer.toUtf8().constData());
    }
}

// libxlsxwriter reports a failure on standard error besides returning it
// (a full disk gives two "[ERROR]" lines): its callers say what failed in
// their own words, once, so the library's lines are sent nowhere while it
// works.
class LibraryQuiet final
{
public:
    LibraryQuiet()
    {
        std::fflush(stderr);
#ifdef _WIN32
        m_saved = _dup(_fileno(stderr));
        const int nowhere = _open("NUL", _O_WRONLY);
        if (m_saved >= 0 && nowhere >= 0)
            _dup2(nowhere, _fileno(stderr));
        if (nowhere >= 0)
            _close(nowhere);
#else
        m_saved = ::dup(STDERR_FILENO);
        const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (m_saved >= 0 && nowhere >= 0)
            ::dup2(nowhere, STDERR_FILENO);
        if (nowhere >= 0)
            ::close(nowhere);
#endif
    }
    ~LibraryQuiet()
    {
        std::fflush(stderr);
        if (m_saved < 0)
            return;
#ifdef _WIN32
        _dup2(m_saved, _fileno(stderr));
        _close(m_saved);
#else
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
#endif
    }
    LibraryQuiet(const LibraryQuiet &) = delete;
    LibraryQuiet &operator=(const LibraryQuiet &) = delete;

private:
    int m_saved = -1;
};

// Moves the finished file over the target; the target is never half
// written.
bool Replace(const QString &from, const QString &to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    // Systems whose rename does not replace.
    return QFile::remove(to) && QFile::rename(from, to);
}
} // namespace

QString WorksheetName(const QString &department, const QStringList &taken)
{
    QString base;
    for (const QChar c : department) {
        if (QStringLiteral("[]:*?/\\").contains(c) || c.unicode() < 32)
            base += u'_';
        else
            base += c;
    }
    while (base.startsWith(u'\''))
        base.remove(0, 1);
    while (base.endsWith(u'\''))
        base.chop(1);
    if (base.isEmpty())
        base = QStringLiteral("部门");
    const auto isTaken = [&taken](const QString &name) {
        for (const QString &t : taken) {
            if (t.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    };
    QString name = base.left(31);
    for (int n = 2; isTaken(name); ++n) {
        const QString suffix = QStringLiteral("(%1)").arg(n);
        name = base.left(31 - suffix.size()) + suffix;
    }
    return name;
}

Status WriteSummaryWorkbook(const QString &path, const std::vector<DepartmentSummary> &summaries,
                            const WorkbookHeading &heading)
{
    const QFileInfo target(path);
    QTemporaryFile temporary(
        target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    if (!temporary.open())
        return Status::failure(
            QStringLiteral("无法写入 %1：%2").arg(QDir::toNativeSeparators(path), temporary.errorString()));
    const QString temporaryPath = temporary.fileName();
    temporary.close();

    lxw_error error = LXW_NO_ERROR;
    {
        const LibraryQuiet quiet;
        lxw_workbook_options options{};
        options.constant_memory = LXW_FALSE;
        lxw_workbook *book = workbook_new_opt(QFile::encodeName(temporaryPath).constData(), &options);
        if (!book)
            return Status::failure(QStringLiteral("无法写入 %1").arg(QDir::toNativeSeparators(path)));
        const Formats formats = MakeFormats(book);
        QStringList names;
        for (const DepartmentSummary &summary : summaries) {
            names.append(WorksheetName(summary.department, names));
            WriteSheet(book, formats, summary, heading, names.last());
        }
        if (summaries.empty())
            workbook_add_worksheet(book, nullptr);
        error = workbook_close(book);
    }
    if (error != LXW_NO_ERROR)
        return Status::failure(
            QStringLiteral("无法写入 %1：%2")
                .arg(QDir::toNativeSeparators(path), QString::fromUtf8(lxw_strerror(error))));
    // The temporary file is private to its owner; the workbook gets the
    // permissions of the file it replaces, or those of a new file.
    const QFileDevice::Permissions permissions =
        target.exists() ? QFile::permissions(target.absoluteFilePath())
                        : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                              QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    QFile::setPermissions(temporaryPath, permissions);
    if (!Replace(temporaryPath, target.absoluteFilePath()))
        return Status::failure(QStringLiteral("无法写入 %1").arg(QDir::toNativeSeparators(path)));
    temporary.setAutoRemove(false); // it is the target now
    return {};
}

Status WriteSummaryCsv(const QString &path, const std::vector<DepartmentSummary> &summaries)
{
    // Whole or not at all: a full disk leaves no cut file reported as saved.
    return WriteWholeFile(path, SummaryCsv(summaries));
}

} // namespace kq
