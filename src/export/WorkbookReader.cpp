/*
 * Reads the first worksheet of an xlsx workbook, from a file or from bytes, into a Worksheet of
 * typed cells, refusing anything past the caller's WorkbookLimits. ReadFirstWorksheet checks the
 * size, opens a zip source and passes it to ReadSource, which wraps the archive in Parts and calls
 * ReadOpened. ReadOpened finds the workbook part through the package relationships, takes the
 * first sheet entry's relationship id and resolves it. It then loads the shared strings and lets
 * SheetParser stream the sheet's rows. Every part is read whole within a byte limit, and the first
 * Refusal ends the reading.
 */
#include "export/WorkbookReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUrl>
#include <QXmlStreamReader>

#include <zip.h>

#include <memory>
#include <optional>

namespace kq {

namespace {
// The largest row number and column count a worksheet may have; cell names and row numbers past
// them are refused.
constexpr qint64 kLastSheetRow = 1048576;
constexpr int kLastSheetColumn = 16384;

// Reading stops at the first refusal; the message says what and where.
struct Refusal final
{
    QString message;
};

// From one MiB up the size is shown in whole MB rounded down, so 3,500,000 bytes shows as "3 MB";
// below that it is shown in bytes.
QString SizeText(qint64 bytes)
{
    return bytes >= (qint64(1) << 20) ? QStringLiteral("%1 MB").arg(bytes >> 20)
                                      : QStringLiteral("%1 字节").arg(bytes);
}

struct ZipDiscard final
{
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
struct ZipFileClose final
{
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};

// The parts of an open zip file, each read whole up to its limit.
class Parts final
{
public:
    // Parts takes ownership of the archive and discards it, without writing anything back, when
    // destroyed.
    explicit Parts(zip_t *archive) : m_archive(archive) {}

    bool Has(const QString &name) const { return Index(name) >= 0; }

    // Fills bytes with the whole decompressed part, or refuses when the part is missing,
    // unreadable or larger than limit. The stated size is checked first, so a part that admits its
    // size is refused before any reading. A stat that fails or lacks a size skips that check and
    // leaves it to the counting below.
    std::optional<Refusal> Read(const QString &name, qint64 limit, QByteArray &bytes) const
    {
        const zip_int64_t index = Index(name);
        if (index < 0)
            return Refusal{QStringLiteral("工作簿缺少 %1").arg(name)};
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(m_archive.get(), static_cast<zip_uint64_t>(index), 0, &stat) == 0 &&
            (stat.valid & ZIP_STAT_SIZE) && stat.size > static_cast<zip_uint64_t>(limit))
            return TooLarge(name, limit);
        const std::unique_ptr<zip_file_t, ZipFileClose> file(
            zip_fopen_index(m_archive.get(), static_cast<zip_uint64_t>(index), 0));
        if (!file)
            return Refusal{QStringLiteral("无法读取工作簿中的 %1：%2")
                               .arg(name, QString::fromLocal8Bit(zip_strerror(m_archive.get())))};
        bytes.clear();
        // The size a zip file states may be false: what is unpacked is
        // counted as it comes.
        QByteArray chunk(64 * 1024, Qt::Uninitialized);
        for (;;) {
            const zip_int64_t got =
                zip_fread(file.get(), chunk.data(), static_cast<zip_uint64_t>(chunk.size()));
            if (got < 0)
                return Refusal{QStringLiteral("无法读取工作簿中的 %1：%2")
                                   .arg(name, QString::fromLocal8Bit(zip_file_strerror(file.get())))};
            if (got == 0)
                break;
            // This is checked before appending, so bytes never holds more than limit even when the
            // stated size was smaller than the data.
            if (bytes.size() + got > limit)
                return TooLarge(name, limit);
            bytes.append(chunk.constData(), static_cast<qsizetype>(got));
        }
        return std::nullopt;
    }

private:
    zip_int64_t Index(const QString &name) const
    {
        // Names match regardless of letter case; a missing name gives a negative index, which Has
        // and Read treat as absent.
        return zip_name_locate(m_archive.get(), name.toUtf8().constData(), ZIP_FL_NOCASE);
    }

    static Refusal TooLarge(const QString &name, qint64 limit)
    {
        return Refusal{QStringLiteral("工作簿中的 %1 解压后超过 %2，不读取").arg(name, SizeText(limit))};
    }

    std::unique_ptr<zip_t, ZipDiscard> m_archive;
};

// A reader over one part that refuses a document type declaration: a
// workbook never has one, and its entities are a way to make a small file
// large.
class Xml final
{
public:
    Xml(const QByteArray &bytes, QString part) : m_reader(bytes), m_part(std::move(part)) {}

    // The next start element, or false at the end or at an error.
    bool NextStart()
    {
        while (!m_reader.atEnd()) {
            const QXmlStreamReader::TokenType token = m_reader.readNext();
            // A DTD stops reading and is remembered, so Error reports it in place of whatever came
            // after it.
            if (token == QXmlStreamReader::DTD) {
                m_dtd = true;
                return false;
            }
            if (token == QXmlStreamReader::StartElement)
                return true;
        }
        return false;
    }
    QXmlStreamReader &Reader() { return m_reader; }
    QStringView Name() const { return m_reader.name(); }
    QString Attribute(const char *name) const
    {
        return m_reader.attributes().value(QLatin1StringView(name)).toString();
    }

    std::optional<Refusal> Error() const
    {
        // A DTD is reported before any XML error, since it is the reason reading stopped.
        if (m_dtd)
            return Refusal{QStringLiteral("工作簿中的 %1 带有文档类型声明，不读取").arg(m_part)};
        if (m_reader.hasError())
            return Refusal{QStringLiteral("工作簿中的 %1 不是有效的 XML（第 %2 行）：%3")
                               .arg(m_part)
                               .arg(m_reader.lineNumber())
                               .arg(m_reader.errorString())};
        return std::nullopt;
    }

    // The text of the current element's <t> children, rich text runs
    // joined, phonetic guides left out; the reader ends on its end element.
    QString RunText()
    {
        QString text;
        // The element's name is kept so the loop stops at its own end tag; text inside <t>
        // includes any child element's text, and <rPh> is skipped whole.
        const QString element = m_reader.name().toString();
        while (!m_reader.atEnd()) {
            const QXmlStreamReader::TokenType token = m_reader.readNext();
            if (token == QXmlStreamReader::StartElement) {
                if (m_reader.name() == u"t")
                    text += m_reader.readElementText(QXmlStreamReader::IncludeChildElements);
                else if (m_reader.name() == u"rPh")
                    m_reader.skipCurrentElement();
            } else if (token == QXmlStreamReader::EndElement && m_reader.name() == element) {
                break;
            } else if (token == QXmlStreamReader::DTD) {
                m_dtd = true;
                break;
            }
        }
        return text;
    }

private:
    QXmlStreamReader m_reader;
    QString m_part;
    bool m_dtd = false;
};

// Spreadsheets write characters that XML cannot hold as _xHHHH_.
QString Unescape(const QString &text)
{
    if (!text.contains(QStringLiteral("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_') {
            bool ok = false;
            const uint code = QStringView(text).mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(static_cast<char16_t>(code));
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

struct Relationship final
{
    QString type;
    QString target; // the part's name in the zip file
};

// The part a relationship's target names, from the folder of the part
// that holds the relationship; empty when it leads outside the file.
QString ResolveTarget(const QString &folder, const QString &target)
{
    QString path = QUrl::fromPercentEncoding(target.toUtf8());
    if (path.startsWith(u'/'))
        path = path.mid(1);
    else if (!folder.isEmpty())
        path = folder + u'/' + path;
    path = QDir::cleanPath(path);
    if (path.isEmpty() || path == QStringLiteral(".") || path.startsWith(QStringLiteral("../")) ||
        path == QStringLiteral(".."))
        return {};
    return path;
}

// "xl/workbook.xml" gives "xl"; a name without a slash gives an empty folder.
QString FolderOf(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash);
}

// The relationships part beside a part: "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and
// the empty name gives the package's "_rels/.rels".
QString RelationshipsOf(const QString &part)
{
    const QString folder = FolderOf(part);
    const QString file = part.mid(folder.isEmpty() ? 0 : folder.size() + 1);
    return (folder.isEmpty() ? QString() : folder + u'/') + QStringLiteral("_rels/") + file +
           QStringLiteral(".rels");
}

// Adds each Relationship by Id, skipping external targets; an Id seen twice keeps the later entry.
// A target leading outside the package is stored as empty, which callers treat as unusable.
std::optional<Refusal> ReadRelationships(const Parts &parts, const QString &part, qint64 limit,
                                         QHash<QString, Relationship> &relationships)
{
    const QString name = RelationshipsOf(part);
    QByteArray bytes;
    if (auto refusal = parts.Read(name, limit, bytes))
        return refusal;
    Xml xml(bytes, name);
    const QString folder = FolderOf(part);
    while (xml.NextStart()) {
        if (xml.Name() != u"Relationship" ||
            xml.Attribute("TargetMode").compare(QStringLiteral("External"), Qt::CaseInsensitive) == 0)
            continue;
        relationships.insert(xml.Attribute("Id"),
                             {xml.Attribute("Type"), ResolveTarget(folder, xml.Attribute("Target"))});
    }
    return xml.Error();
}

// The workbook part: named by the package's relationships, where it
// usually lies when there are none.
QString WorkbookPart(const Parts &parts, const WorkbookLimits &limits)
{
    QHash<QString, Relationship> relationships;
    // A missing or refused package relationships part, or one without an officeDocument target,
    // falls back to the usual name.
    if (parts.Has(QStringLiteral("_rels/.rels")) &&
        !ReadRelationships(parts, QString(), limits.partBytes, relationships)) {
        for (const Relationship &r : std::as_const(relationships)) {
            if (r.type.endsWith(QStringLiteral("/officeDocument")) && !r.target.isEmpty())
                return r.target;
        }
    }
    return QStringLiteral("xl/workbook.xml");
}

// "AB12" as column 27 (from 0) and row 12; false when it is no cell name.
bool ParseCellName(QStringView name, int &column, qint64 &row)
{
    qsizetype i = 0;
    int letters = 0;
    qint64 col = 0;
    while (i < name.size() && name[i] >= u'A' && name[i] <= u'Z' && letters < 4) {
        col = col * 26 + (name[i].unicode() - u'A' + 1);
        ++i;
        ++letters;
    }
    if (letters == 0 || letters > 3 || col > kLastSheetColumn || i == name.size() || name.size() - i > 7)
        return false;
    bool ok = false;
    const qint64 number = name.mid(i).toLongLong(&ok);
    if (!ok || number < 1 || number > kLastSheetRow || name[i] == u'+' || name[i] == u'-')
        return false;
    column = static_cast<int>(col - 1);
    row = number;
    return true;
}

class SheetParser final
{
public:
    // Holds references to the shared strings and limits, which must outlive the parser. m_lastRow,
    // m_nextColumn and m_cells carry over from row to row, so the order and count rules hold
    // across the whole sheet.
    SheetParser(const QStringList &shared, const WorkbookLimits &limits) : m_shared(shared), m_limits(limits)
    {}

    std::optional<Refusal> Parse(const QByteArray &bytes, const QString &part, Worksheet &sheet)
    {
        Xml xml(bytes, part);
        SheetRow row;
        bool inRow = false;
        QXmlStreamReader &reader = xml.Reader();
        while (!reader.atEnd()) {
            const QXmlStreamReader::TokenType token = reader.readNext();
            // Tokens are read straight from the reader, bypassing NextStart, so the DTD check is
            // repeated here; the fallback refusal is used when Error has nothing to report.
            if (token == QXmlStreamReader::DTD)
                return xml.Error().value_or(
                    Refusal{QStringLiteral("工作簿中的 %1 带有文档类型声明").arg(part)});
            if (token == QXmlStreamReader::EndElement && reader.name() == u"row" && inRow) {
                inRow = false;
                if (auto refusal = EndRow(row, sheet))
                    return refusal;
                continue;
            }
            if (token != QXmlStreamReader::StartElement)
                continue;
            if (reader.name() == u"row") {
                if (auto refusal = StartRow(xml.Attribute("r"), row))
                    return refusal;
                inRow = true;
            } else if (reader.name() == u"c" && inRow) {
                if (auto refusal = ReadCell(xml, row))
                    return refusal;
            } else if (reader.name() == u"mergeCell") {
                sheet.merged.append(xml.Attribute("ref"));
            }
        }
        return xml.Error();
    }

private:
    std::optional<Refusal> StartRow(const QString &r, SheetRow &row)
    {
        // A row without r takes the number after the previous one, so rows 1 and 3 followed by an
        // unnumbered row give 4. Numbers must rise strictly, and each row restarts the column
        // count.
        qint64 number = m_lastRow + 1;
        if (!r.isEmpty()) {
            bool ok = false;
            number = r.toLongLong(&ok);
            if (!ok || number < 1 || number > kLastSheetRow)
                return Refusal{QStringLiteral("工作表的行号“%1”无效").arg(r.left(20))};
        }
        if (number <= m_lastRow)
            return Refusal{QStringLiteral("工作表第 %1 行重复出现或次序颠倒").arg(number)};
        m_lastRow = number;
        m_nextColumn = 0;
        row = SheetRow{number, {}};
        return std::nullopt;
    }

    std::optional<Refusal> EndRow(SheetRow &row, Worksheet &sheet)
    {
        // Trailing Empty cells are dropped, and a row left with none is neither kept nor counted
        // against the row limit.
        while (!row.cells.empty() && row.cells.back().kind == SheetCellKind::Empty)
            row.cells.pop_back();
        if (row.cells.empty())
            return std::nullopt;
        // The limit is checked before adding, so a sheet holds at most m_limits.rows rows.
        if (static_cast<qint64>(sheet.rows.size()) >= m_limits.rows)
            return Refusal{QStringLiteral("工作表超过 %1 行，不读取").arg(m_limits.rows)};
        sheet.rows.push_back(std::move(row));
        return std::nullopt;
    }

    std::optional<Refusal> ReadCell(Xml &xml, SheetRow &row)
    {
        const QString r = xml.Attribute("r");
        const QString type = xml.Attribute("t");
        // Without r the cell follows the previous one in its row; with r, its row part must match
        // the enclosing row.
        int column = m_nextColumn;
        if (!r.isEmpty()) {
            qint64 cellRow = 0;
            if (!ParseCellName(r, column, cellRow) || cellRow != row.number)
                return Refusal{
                    QStringLiteral("工作表第 %1 行的单元格名“%2”无效").arg(row.number).arg(r.left(20))};
        }
        const QString name = CellName(column, row.number);
        // Columns must rise strictly within a row; m_nextColumn then moves past this cell.
        if (column < m_nextColumn)
            return Refusal{QStringLiteral("工作表的单元格 %1 重复出现或次序颠倒").arg(name)};
        if (column >= m_limits.columns)
            return Refusal{QStringLiteral("工作表第 %1 行的单元格 %2 超出第 %3 列，不读取")
                               .arg(row.number)
                               .arg(name)
                               .arg(m_limits.columns)};
        m_nextColumn = column + 1;

        QString value;
        QString inlineText;
        bool formula = false;
        QXmlStreamReader &reader = xml.Reader();
        while (!reader.atEnd()) {
            const QXmlStreamReader::TokenType token = reader.readNext();
            if (token == QXmlStreamReader::EndElement && reader.name() == u"c")
                break;
            if (token != QXmlStreamReader::StartElement)
                continue;
            // Only <v>, <f> and <is> are read; <f> only marks the cell as a formula, whose cached
            // <v> becomes its text.
            if (reader.name() == u"v")
                value = reader.readElementText(QXmlStreamReader::IncludeChildElements);
            else if (reader.name() == u"f") {
                formula = true;
                reader.skipCurrentElement();
            } else if (reader.name() == u"is")
                inlineText = xml.RunText();
            else
                reader.skipCurrentElement();
        }
        if (reader.hasError())
            return xml.Error();

        SheetCell cell;
        // A formula wins over the type. Otherwise the type attribute decides the kind: "s" looks
        // up the shared strings by index, "inlineStr" and "str" are unescaped, and "b", "e" and
        // "d" keep their raw value. Any other type with a value is a number.
        if (formula) {
            cell = {SheetCellKind::Formula, value};
        } else if (type == u"s") {
            bool ok = false;
            const qint64 index = value.trimmed().toLongLong(&ok);
            // The index must name an existing shared string: with 10 strings, "9" is the last and
            // "10" is refused.
            if (!ok || index < 0 || index >= m_shared.size())
                return Refusal{QStringLiteral("工作表第 %1 行的单元格 %2 指向不存在的共享字符串“%3”")
                                   .arg(row.number)
                                   .arg(name)
                                   .arg(value.left(20))};
            // Shared strings were unescaped when they were read, so they go in as they are.
            cell = {SheetCellKind::Text, m_shared[index]};
        } else if (type == u"inlineStr") {
            cell = {SheetCellKind::Text, Unescape(inlineText)};
        } else if (type == u"str") {
            cell = {SheetCellKind::Text, Unescape(value)};
        } else if (type == u"b") {
            cell = {SheetCellKind::Boolean, value};
        } else if (type == u"e") {
            cell = {SheetCellKind::Error, value};
        } else if (type == u"d") {
            cell = {SheetCellKind::Date, value};
        } else if (!value.isEmpty()) {
            cell = {SheetCellKind::Number, value.trimmed()};
        }
        if (cell.text.size() > m_limits.cellChars)
            return Refusal{QStringLiteral("工作表第 %1 行的单元格 %2 超过 %3 个字符，不读取")
                               .arg(row.number)
                               .arg(name)
                               .arg(m_limits.cellChars)};
        // A cell with nothing to keep is skipped before counting, so it neither uses the cell
        // limit nor widens the row.
        if (cell.kind == SheetCellKind::Empty)
            return std::nullopt;
        if (++m_cells > m_limits.cells)
            return Refusal{QStringLiteral("工作表的单元格超过 %1 个，不读取").arg(m_limits.cells)};
        // Resizing fills any skipped columns with default cells, so a cell's index equals its
        // column: a cell at C after one at A leaves B default.
        row.cells.resize(static_cast<size_t>(column) + 1);
        row.cells[static_cast<size_t>(column)] = std::move(cell);
        return std::nullopt;
    }

    const QStringList &m_shared;
    const WorkbookLimits &m_limits;
    qint64 m_lastRow = 0;
    int m_nextColumn = 0;
    qint64 m_cells = 0;
};

std::optional<Refusal> ReadSharedStrings(const Parts &parts, const QString &part,
                                         const WorkbookLimits &limits, QStringList &shared)
{
    QByteArray bytes;
    if (auto refusal = parts.Read(part, limits.sharedStringBytes, bytes))
        return refusal;
    Xml xml(bytes, part);
    // Each <si> becomes one entry, so entry n is what an "s" cell with value n names; RunText
    // leaves the reader at the entry's end.
    while (xml.NextStart()) {
        if (xml.Name() != u"si")
            continue;
        // The count is checked before each new entry, so at most limits.sharedStrings entries are
        // kept.
        if (shared.size() >= limits.sharedStrings)
            return Refusal{QStringLiteral("工作簿的共享字符串超过 %1 个，不读取").arg(limits.sharedStrings)};
        QString text = Unescape(xml.RunText());
        if (text.size() > limits.cellChars)
            return Refusal{QStringLiteral("工作簿的第 %1 个共享字符串超过 %2 个字符，不读取")
                               .arg(shared.size() + 1)
                               .arg(limits.cellChars)};
        shared.append(std::move(text));
    }
    return xml.Error();
}

Result<Worksheet> ReadOpened(const Parts &parts, const WorkbookLimits &limits)
{
    const QString workbook = WorkbookPart(parts, limits);
    QByteArray bytes;
    // Checked before Read so that a package without this part reports not being a workbook rather
    // than a missing part.
    if (!parts.Has(workbook))
        return Result<Worksheet>::failure(QStringLiteral("不是 xlsx 工作簿：缺少 %1").arg(workbook));
    if (auto refusal = parts.Read(workbook, limits.partBytes, bytes))
        return Result<Worksheet>::failure(refusal->message);
    Worksheet sheet;
    QString id;
    {
        Xml xml(bytes, workbook);
        // Only the first sheet element is read; its name goes into the result, and its
        // relationship id is looked for below.
        while (xml.NextStart()) {
            if (xml.Name() != u"sheet")
                continue;
            sheet.name = xml.Attribute("name");
            // The relationship's id, whatever the namespace's prefix.
            for (const QXmlStreamAttribute &a : xml.Reader().attributes()) {
                if (a.name() == u"id" && !a.namespaceUri().isEmpty())
                    id = a.value().toString();
            }
            break;
        }
        if (auto refusal = xml.Error())
            return Result<Worksheet>::failure(refusal->message);
    }
    // No sheet element, or one without a namespaced id, means there is nothing to read.
    if (id.isEmpty())
        return Result<Worksheet>::failure(QStringLiteral("工作簿中没有工作表"));
    QHash<QString, Relationship> relationships;
    if (auto refusal = ReadRelationships(parts, workbook, limits.partBytes, relationships))
        return Result<Worksheet>::failure(refusal->message);
    const Relationship target = relationships.value(id);
    // The first sheet must lead to a worksheet part inside the package; other relationship types
    // are refused.
    if (!target.type.endsWith(QStringLiteral("/worksheet")) || target.target.isEmpty())
        return Result<Worksheet>::failure(
            QStringLiteral("工作簿的第一张表“%1”不是普通的工作表（图表或宏表）").arg(sheet.name));
    QStringList shared;
    // The first sharedStrings relationship whose part exists is used; with none, shared stays
    // empty and any "s" cell is refused.
    for (const Relationship &r : std::as_const(relationships)) {
        if (r.type.endsWith(QStringLiteral("/sharedStrings")) && !r.target.isEmpty() && parts.Has(r.target)) {
            if (auto refusal = ReadSharedStrings(parts, r.target, limits, shared))
                return Result<Worksheet>::failure(refusal->message);
            break;
        }
    }
    // bytes is reused for the sheet now that the workbook part has been parsed.
    if (auto refusal = parts.Read(target.target, limits.sheetBytes, bytes))
        return Result<Worksheet>::failure(refusal->message);
    SheetParser parser(shared, limits);
    if (auto refusal = parser.Parse(bytes, target.target, sheet))
        return Result<Worksheet>::failure(refusal->message);
    return sheet;
}

QString NotAZip()
{
    return QStringLiteral("不是 xlsx 工作簿（不是 zip 文件；旧的 .xls 文件和加密的工作簿也不能读取）");
}

QString ZipFailure(zip_error_t &error)
{
    // Not-a-zip errors and inconsistency or checksum errors get their own messages; other libzip
    // errors pass on their own text.
    switch (zip_error_code_zip(&error)) {
    case ZIP_ER_NOZIP:
        return NotAZip();
    case ZIP_ER_INCONS:
    case ZIP_ER_CRC:
        return QStringLiteral("xlsx 工作簿已损坏（zip 结构不一致）");
    default:
        return QStringLiteral("无法打开 xlsx 工作簿：%1")
            .arg(QString::fromLocal8Bit(zip_error_strerror(&error)));
    }
}

Result<Worksheet> ReadSource(zip_source_t *source, zip_error_t &error, const WorkbookLimits &limits)
{
    if (!source)
        return Result<Worksheet>::failure(ZipFailure(error));
    // On failure the source is freed here; once the archive is open, Parts owns it and discards it
    // when this call returns.
    zip_t *archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive) {
        zip_source_free(source);
        return Result<Worksheet>::failure(ZipFailure(error));
    }
    const Parts parts(archive);
    return ReadOpened(parts, limits);
}

// zip_error_t released however the reading ends.
struct ZipError final
{
    // Initialised before any libzip call that fills it and finalised when the reading ends,
    // whichever return is taken.
    ZipError() { zip_error_init(&error); }
    ~ZipError() { zip_error_fini(&error); }
    ZipError(const ZipError &) = delete;
    ZipError &operator=(const ZipError &) = delete;
    zip_error_t error{};
};
} // namespace

QString CellName(int column, qint64 row)
{
    QString letters;
    // Bijective base 26: column 27 starts c at 28, giving "B" from 27 % 26 = 1, then c = 1 gives
    // "A", so row 12 makes "AB12".
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row);
}

Result<Worksheet> ReadFirstWorksheet(const QString &path, const WorkbookLimits &limits)
{
    const QFileInfo info(path);
    if (!info.exists())
        return Result<Worksheet>::failure(QStringLiteral("文件不存在"));
    // A zip file is read from its end: a pipe or a device cannot be one.
    if (!info.isFile())
        return Result<Worksheet>::failure(QStringLiteral("不是普通文件，xlsx 工作簿只能从文件读取"));
    // An empty file would open as an empty zip file.
    if (info.size() == 0)
        return Result<Worksheet>::failure(NotAZip());
    if (info.size() > limits.fileBytes)
        return Result<Worksheet>::failure(
            QStringLiteral("文件超过 %1，不读取").arg(SizeText(limits.fileBytes)));
    ZipError error;
    // Offset 0 and length -1 take the whole file.
    zip_source_t *source = zip_source_file_create(QFile::encodeName(path).constData(), 0, -1, &error.error);
    return ReadSource(source, error.error, limits);
}

Result<Worksheet> ReadFirstWorksheet(const QByteArray &bytes, const WorkbookLimits &limits)
{
    if (bytes.isEmpty())
        return Result<Worksheet>::failure(NotAZip());
    if (bytes.size() > limits.fileBytes)
        return Result<Worksheet>::failure(
            QStringLiteral("文件超过 %1，不读取").arg(SizeText(limits.fileBytes)));
    ZipError error;
    zip_source_t *source =
        zip_source_buffer_create(bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0, &error.error);
    return ReadSource(source, error.error, limits);
}

} // namespace kq
