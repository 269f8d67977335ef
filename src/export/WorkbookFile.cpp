#include "export/WorkbookFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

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

lxw_format *AddFormat(lxw_workbook *book, double size, bool bold, bool border, uint8_t align,
                      const char *numberFormat)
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

void WriteTextCell(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t col, const QString &text,
                   lxw_format *format)
{
    if (text.isEmpty())
        worksheet_write_blank(sheet, row, col, format);
    else
        worksheet_write_string(sheet, row, col, text.toUtf8().constData(), format);
}

Status WriteWorkbookFile(const QString &path, const std::function<void(lxw_workbook *book)> &fill)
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
        fill(book);
        if (STAILQ_EMPTY(book->worksheets))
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

} // namespace kq
