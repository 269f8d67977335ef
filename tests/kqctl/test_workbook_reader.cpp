// The reader of a workbook's first worksheet, on workbooks made part by part.
#include "MakeWorkbook.h"

#include "export/WorkbookReader.h"

#include <gtest/gtest.h>

using kq::SheetCellKind;
using namespace kqctl::test;

namespace {
// Turns a QString into std::string for gtest's failure messages.
std::string Std(const QString &text)
{
    return text.toStdString();
}
} // namespace

TEST(WorkbookReader, TellsTheKindsOfCellsApart)
{
    // The shared strings are index 0 "007" and index 1, a rich text whose runs join to
    // "013800000000". Inline text joins its runs, keeps the preserved trailing space and drops the
    // phonetic rPh run. Column H is absent and comes back as an Empty cell. The unnamed cell takes
    // column J, and K1, styled only, adds no cell. Row 4, holding only a styled cell, yields no
    // row, and missing row 2 is not filled in.
    const QByteArray book = MakeWorkbook(
        "<row r=\"1\">"
        "<c r=\"A1\" t=\"s\"><v>1</v></c>"
        "<c r=\"B1\" t=\"inlineStr\"><is><r><t>欧阳</t></r><r><t xml:space=\"preserve\">娜 </t></r>"
        "<rPh><t>オウヨウ</t></rPh></is></c>"
        "<c r=\"C1\"><v>1.10101199002021E+17</v></c>"
        "<c r=\"D1\" t=\"b\"><v>1</v></c>"
        "<c r=\"E1\" t=\"e\"><v>#N/A</v></c>"
        "<c r=\"F1\"><f>1+1</f><v>2</v></c>"
        "<c r=\"G1\" t=\"d\"><v>2003-09-01</v></c>"
        "<c r=\"I1\" t=\"s\"><v>0</v></c>"
        "<c t=\"str\"><v>a_x000D_b</v></c>" // no name: the column after the last
        "<c r=\"K1\" s=\"1\"/>"
        "</row>"
        "<row r=\"3\"><c r=\"B3\" t=\"s\"><v>0</v></c></row>"
        "<row r=\"4\"><c r=\"A4\" s=\"2\"/></row>", // only formatted: no row
        "<si><t>007</t></si><si><r><t>01380</t></r><r><t>0000000</t></r></si>");
    const kq::Result<kq::Worksheet> sheet = kq::ReadFirstWorksheet(book);
    ASSERT_TRUE(sheet.ok()) << Std(sheet.error());
    EXPECT_EQ(sheet->name, QStringLiteral("名册"));
    ASSERT_EQ(sheet->rows.size(), 2u);
    const kq::SheetRow &first = sheet->rows[0];
    EXPECT_EQ(first.number, 1);
    const struct
    {
        SheetCellKind kind;
        const char16_t *text;
    } wanted[] = {{SheetCellKind::Text, u"013800000000"},
                  {SheetCellKind::Text, u"欧阳娜 "},
                  {SheetCellKind::Number, u"1.10101199002021E+17"},
                  {SheetCellKind::Boolean, u"1"},
                  {SheetCellKind::Error, u"#N/A"},
                  {SheetCellKind::Formula, u"2"},
                  {SheetCellKind::Date, u"2003-09-01"},
                  {SheetCellKind::Empty, u""},
                  {SheetCellKind::Text, u"007"},
                  {SheetCellKind::Text, u"a\rb"}};
    // Ten cells, A through J: the styled-only K1 is not counted.
    ASSERT_EQ(first.cells.size(), std::size(wanted));
    for (size_t c = 0; c < std::size(wanted); ++c) {
        EXPECT_EQ(first.cells[c].kind, wanted[c].kind) << c;
        // The number keeps its written text, the formula keeps its cached value "2", and _x000D_
        // becomes a carriage return.
        EXPECT_EQ(first.cells[c].text, QString::fromUtf16(wanted[c].text)) << c;
    }
    EXPECT_EQ(sheet->rows[1].number, 3);
    // Row 3 holds only B3, yet it has two cells: column A before it is filled with an Empty cell.
    ASSERT_EQ(sheet->rows[1].cells.size(), 2u);
    EXPECT_EQ(sheet->rows[1].cells[1].text, QStringLiteral("007"));
}

TEST(WorkbookReader, MergedCellsAreListed)
{
    const kq::Result<kq::Worksheet> sheet = kq::ReadFirstWorksheet(
        MakeWorkbook("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c></row>", {},
                     "<mergeCells count=\"1\"><mergeCell ref=\"A1:C1\"/></mergeCells>"));
    ASSERT_TRUE(sheet.ok()) << Std(sheet.error());
    EXPECT_EQ(sheet->merged, QStringList{QStringLiteral("A1:C1")});
}

// Whatever is wrong, the answer is a refusal that says what, never a crash,
// a hang or a guess.
TEST(WorkbookReader, RefusesWhatIsNoWorkbookOrGoesPastItsLimits)
{
    // Replaces the fourth part of the standard workbook parts with the given sheet XML.
    const auto withSheet = [](const QByteArray &sheetXml) {
        Parts parts = WorkbookParts({});
        parts[3].second = sheetXml;
        return MakeZip(parts);
    };
    // Builds a workbook with the named part left out of the zip.
    const auto without = [](const QString &name) {
        Parts parts = WorkbookParts("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
        std::erase_if(parts, [&name](const auto &p) { return p.first == name; });
        return MakeZip(parts);
    };
    // Each small limit is exceeded by exactly one of the cases below.
    kq::WorkbookLimits small;
    small.rows = 2;
    small.cellChars = 5;
    small.columns = 3;
    small.sheetBytes = 4096;
    const QByteArray row = "<row><c t=\"inlineStr\"><is><t>x</t></is></c></row>";
    Parts chart = WorkbookParts({});
    // Changes the first sheet's relationship type from worksheet to chartsheet.
    chart[2].second.replace("/worksheet\"", "/chartsheet\"");

    const struct
    {
        const char *what;
        QByteArray bytes;
        kq::WorkbookLimits limits;
        const char16_t *says;
    } cases[] = {
        {"text, not a zip", "职工工号,姓名\r\n007,张三\r\n", {}, u"不是 zip 文件"},
        {"empty file", QByteArray(), {}, u"不是 zip 文件"},
        {"cut zip", MakeWorkbook(row).left(200), {}, u"xlsx"},
        {"no workbook part", without(QStringLiteral("xl/workbook.xml")), {}, u"缺少 xl/workbook.xml"},
        {"no worksheet",
         MakeZip(
             {WorkbookParts({})[0], {QStringLiteral("xl/workbook.xml"), "<workbook><sheets/></workbook>"}}),
         {},
         u"没有工作表"},
        {"sheet part missing",
         without(QStringLiteral("xl/worksheets/sheet1.xml")),
         {},
         u"缺少 xl/worksheets/sheet1.xml"},
        {"chart first", MakeZip(chart), {}, u"不是普通的工作表"},
        {"not XML", withSheet("<worksheet><sheetData><row>"), {}, u"不是有效的 XML"},
        {"document type",
         withSheet("<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaa\">]><worksheet/>"),
         {},
         u"文档类型声明"},
        {"shared string not there",
         MakeWorkbook("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>5</v></c></row>"),
         {},
         u"不存在的共享字符串"},
        {"row listed twice", MakeWorkbook("<row r=\"2\"/><row r=\"2\"/>"), {}, u"第 2 行重复出现"},
        {"cell of another row", MakeWorkbook("<row r=\"2\"><c r=\"A3\"><v>1</v></c></row>"), {}, u"A3"},
        {"row number past the sheet", MakeWorkbook("<row r=\"1048577\"/>"), {}, u"行号"},
        {"more rows than allowed", MakeWorkbook(row + row + row), small, u"超过 2 行"},
        {"column past the limit", MakeWorkbook("<row r=\"1\"><c r=\"D1\"><v>1</v></c></row>"), small,
         u"D1 超出第 3 列"},
        {"cell too long",
         MakeWorkbook("<row r=\"7\"><c r=\"B7\" t=\"inlineStr\"><is><t>123456</t></is></c></row>"), small,
         u"第 7 行的单元格 B7 超过 5 个字符"},
        {"shared string too long", MakeWorkbook({}, "<si><t>123456</t></si>"), small,
         u"第 1 个共享字符串超过 5 个字符"},
        {"part larger than allowed", MakeWorkbook(QByteArray(5000, ' ')), small, u"解压后超过"},
    };
    for (const auto &c : cases) {
        // Every case must fail, and its error must contain the expected phrase.
        const kq::Result<kq::Worksheet> sheet = kq::ReadFirstWorksheet(c.bytes, c.limits);
        ASSERT_FALSE(sheet.ok()) << c.what;
        EXPECT_TRUE(sheet.error().contains(QString::fromUtf16(c.says)))
            << c.what << ": " << Std(sheet.error());
    }
}

// The limits as they stand: a sheet of more rows than any register, and a
// cell of 10 MB, each packed into a small file, are refused.
TEST(WorkbookReader, LargeSheetsAndCellsAreRefusedAtTheDefaultLimits)
{
    QByteArray rows;
    // 70000 rows exceed the default row limit of 65536.
    for (int r = 1; r <= 70000; ++r)
        rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) +
                "\"><v>1</v></c></row>";
    kq::Result<kq::Worksheet> sheet = kq::ReadFirstWorksheet(MakeWorkbook(rows));
    ASSERT_FALSE(sheet.ok());
    EXPECT_TRUE(sheet.error().contains(QStringLiteral("超过 65536 行"))) << Std(sheet.error());

    // 10 << 20 is 10485760 characters, past the 32767 a cell may hold; the repeated x compresses
    // small.
    const QByteArray cell = "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>" + QByteArray(10 << 20, 'x') +
                            "</t></is></c></row>";
    sheet = kq::ReadFirstWorksheet(MakeWorkbook(cell));
    ASSERT_FALSE(sheet.ok());
    EXPECT_TRUE(sheet.error().contains(QStringLiteral("第 2 行的单元格 A2 超过 32767 个字符")))
        << Std(sheet.error());
}

TEST(WorkbookReader, CellNames)
{
    const struct
    {
        int column;
        qint64 row;
        const char *name;
    } cases[] = {{0, 1, "A1"}, {25, 9, "Z9"}, {26, 10, "AA10"}, {16383, 1048576, "XFD1048576"}};
    for (const auto &c : cases)
        EXPECT_EQ(kq::CellName(c.column, c.row), QString::fromLatin1(c.name));
}
