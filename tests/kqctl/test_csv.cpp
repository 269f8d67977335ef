/*
 * Tests CSV reading and writing: ParseCsv on a whole byte array and ReadCsv on a QIODevice. Each
 * reader fills CsvRow values with their fields and the line the record starts on, or returns an
 * error that carries a line and a message. Tables made by RenderCsv are parsed back, and
 * RestoreFormula takes off the apostrophe the writer puts before formula-like text. The last test
 * holds the streaming reader to the whole-file parser, row for row.
 */
#include "Output.h"
#include "core/records/Csv.h"

#include <QBuffer>

#include <gtest/gtest.h>

using kq::CsvRow;

namespace {
// Records a non-fatal failure carrying the parser's message if it reports an error, and returns
// whatever rows were filled, so callers go on to check them.
std::vector<CsvRow> Parsed(const QByteArray &bytes)
{
    std::vector<CsvRow> rows;
    const auto error = kq::ParseCsv(bytes, rows);
    EXPECT_FALSE(error.has_value()) << (error ? error->message.toStdString() : std::string());
    return rows;
}
} // namespace

TEST(KqctlCsv, ReadsWhatSpreadsheetsWrite)
{
    const auto rows = Parsed(QByteArray("\xEF\xBB\xBF") +
                             QStringLiteral("工号,姓名\r\n1001,张三\r\n\r\n\"10,02\",\"李\"\"四\"\"\"\n"
                                            "1003,\"两\r\n行\"\n1004,\n,\n")
                                 .toUtf8());
    ASSERT_EQ(rows.size(), 6u);
    // The byte-order mark does not end up in the first field.
    EXPECT_EQ(rows[0].fields, QStringList({QStringLiteral("工号"), QStringLiteral("姓名")}));
    EXPECT_EQ(rows[1].line, 2);
    EXPECT_EQ(rows[2].line, 4); // the blank line is skipped but counted
    // The quotes protect the comma, and each doubled quote inside a quoted field becomes one
    // quote.
    EXPECT_EQ(rows[2].fields, QStringList({QStringLiteral("10,02"), QStringLiteral("李\"四\"")}));
    EXPECT_EQ(rows[3].fields[1], QStringLiteral("两\r\n行"));
    EXPECT_EQ(rows[4].line, 7); // after a record of two lines
    EXPECT_EQ(rows[4].fields, QStringList({QStringLiteral("1004"), QString()}));
    // A lone comma gives two empty fields, not zero or one.
    EXPECT_EQ(rows[5].fields, QStringList({QString(), QString()}));
    // Empty input is no error and gives no rows.
    EXPECT_TRUE(Parsed(QByteArray()).empty());
    EXPECT_EQ(Parsed("a,b").size(), 1u); // no line end at the end
}

TEST(KqctlCsv, RefusesWhatItWouldHaveToGuess)
{
    const struct
    {
        QByteArray bytes;
        qint64 line;
        const char16_t *message;
    } cases[] = {
        {QByteArray("a,b\n") + QStringLiteral("张三").toUtf8() + "\n" + QByteArray("\xD5\xC5\xC8\xFD,1\n"), 3,
         u"不是 UTF-8"},
        {"a,b\n1,\xE5\x8C\n2,3\n", 2, u"不是 UTF-8"}, // a character cut short at the line end
        {"a,b\n1,2\n3,\xE5", 3, u"不是 UTF-8"},       // ... and at the end of the file
        {QByteArray("a,b\nc\0d,e\n", 10), 2, u"NUL"},
        {"a,b\n1,2\"3\n", 2, u"未加引号的字段中有引号"},
        {"a,b\n\"1\"x,2\n", 2, u"引号结束后还有文字"},
        {"a,b\n1,\"open\n\n", 2, u"引号没有结束"},
    };
    for (const auto &c : cases) {
        std::vector<CsvRow> rows;
        const auto error = kq::ParseCsv(c.bytes, rows);
        // A fatal check, because error is dereferenced on the next lines.
        ASSERT_TRUE(error.has_value()) << c.bytes.toStdString();
        EXPECT_EQ(error->line, c.line) << c.bytes.toStdString();
        EXPECT_TRUE(error->message.contains(QString::fromUtf16(c.message))) << error->message.toStdString();
    }
}

TEST(KqctlCsv, ReadsBackWhatTheToolWrites)
{
    kqctl::Table t;
    t.columns = {{QStringLiteral("a"), QStringLiteral("甲")}, {QStringLiteral("b"), QStringLiteral("乙")}};
    const QStringList values = {QStringLiteral(" 1001"),     QStringLiteral("a,\"b\""),
                                QStringLiteral("二\n行"),    QString(),
                                QStringLiteral("@上午补卡"), QStringLiteral("x ")};
    // Six values make three rows of two cells: values[0] and values[1] fill row one, and so on.
    // The rows test leading and trailing spaces, a comma with quotes, a newline, an empty cell,
    // and text starting with @.
    for (qsizetype i = 0; i + 1 < values.size(); i += 2)
        t.rows.append({kqctl::Cell::Text(values[i]), kqctl::Cell::Text(values[i + 1])});
    const auto rows = Parsed(kqctl::RenderCsv(t));
    ASSERT_EQ(rows.size(), 4u);
    for (qsizetype i = 0; i + 1 < values.size(); i += 2) {
        // Row i / 2 + 1 skips the header; for example, i = 4 gives row 3.
        const QStringList fields = rows[static_cast<size_t>(i / 2 + 1)].fields;
        ASSERT_EQ(fields.size(), 2);
        // The cell starting with @ is written with an apostrophe, and RestoreFormula takes it off,
        // so every value comes back as it was given.
        EXPECT_EQ(kq::RestoreFormula(fields[0]), values[i]);
        EXPECT_EQ(kq::RestoreFormula(fields[1]), values[i + 1]);
    }
}

// A spreadsheet must not take a cell for a formula: text beginning with
// = + - or @ is written with a leading apostrophe, which the imports take
// off again; numbers are written as they are.
TEST(KqctlCsv, CellsThatLookLikeFormulasAreWrittenAsText)
{
    kqctl::Table t;
    t.columns = {{QStringLiteral("a"), QStringLiteral("甲")}};
    const QStringList texts = {QStringLiteral("=1+2"),
                               QStringLiteral("+86 10"),
                               QStringLiteral("-3"),
                               QStringLiteral("@SUM(A1)"),
                               QStringLiteral("=HYPERLINK(\"x\")"),
                               QStringLiteral("1=1"),
                               QStringLiteral("'=kept"),
                               QStringLiteral("\t=1+2"),
                               QStringLiteral("\r=1+2"),
                               QStringLiteral("＝1+2"),
                               QStringLiteral("＋86"),
                               QStringLiteral("－3"),
                               QStringLiteral("＠SUM(A1)")};
    for (const QString &text : texts)
        t.rows.append({kqctl::Cell::Text(text)});
    // A number, unlike the text "-3", is written without an apostrophe.
    t.rows.append({kqctl::Cell::Int(-5)});
    const auto rows = Parsed(kqctl::RenderCsv(t));
    // Thirteen text rows, the number row and the header make 15.
    ASSERT_EQ(rows.size(), texts.size() + 2);
    // "1=1" is unchanged because its sign is not the first character. "'=kept" already starts with
    // an apostrophe and gets no second one. A leading tab or CR, and the full-width signs, each
    // get the apostrophe as well.
    const QStringList want = {QStringLiteral("'=1+2"),
                              QStringLiteral("'+86 10"),
                              QStringLiteral("'-3"),
                              QStringLiteral("'@SUM(A1)"),
                              QStringLiteral("'=HYPERLINK(\"x\")"),
                              QStringLiteral("1=1"),
                              QStringLiteral("'=kept"),
                              QStringLiteral("'\t=1+2"),
                              QStringLiteral("'\r=1+2"),
                              QStringLiteral("'＝1+2"),
                              QStringLiteral("'＋86"),
                              QStringLiteral("'－3"),
                              QStringLiteral("'＠SUM(A1)"),
                              QStringLiteral("-5")};
    for (qsizetype i = 0; i < want.size(); ++i)
        EXPECT_EQ(rows[static_cast<size_t>(i + 1)].fields, QStringList{want[i]}) << i;
    EXPECT_EQ(kq::RestoreFormula(QStringLiteral("'=1+2")), QStringLiteral("=1+2"));
    // An apostrophe is taken off only when a formula sign follows it; "'abc" stays as it is.
    EXPECT_EQ(kq::RestoreFormula(QStringLiteral("'abc")), QStringLiteral("'abc"));
    EXPECT_EQ(kq::RestoreFormula(QStringLiteral("'＝1+2")), QStringLiteral("＝1+2"));
}

// The imports read a record at a time: an endless line stops at the limit
// instead of filling the memory, and records keep their lines.
TEST(KqctlCsv, ReadsAStreamWithALimitOnTheRecord)
{
    QBuffer ok;
    ok.setData(QByteArray("\xEF\xBB\xBF") + "a,b\r\n\r\n\"x\ny\",2\n3,4");
    ASSERT_TRUE(ok.open(QIODevice::ReadOnly));
    std::vector<CsvRow> rows;
    ASSERT_FALSE(kq::ReadCsv(ok, rows).has_value());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].fields, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(rows[1].line, 3);
    EXPECT_EQ(rows[1].fields, QStringList({QStringLiteral("x\ny"), QStringLiteral("2")}));
    EXPECT_EQ(rows[2].line, 5);

    QBuffer endless;
    endless.setData(QByteArray("1,2\n") + QByteArray(kq::kMaxCsvRecordBytes + 10, 'z'));
    ASSERT_TRUE(endless.open(QIODevice::ReadOnly));
    rows.clear();
    const auto error = kq::ReadCsv(endless, rows);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->line, 2);

    QBuffer bad;
    bad.setData("a,b\nc,\"d\n");
    ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
    rows.clear();
    const auto open = kq::ReadCsv(bad, rows);
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->line, 2);
}

TEST(KqctlCsv, TheStreamNumbersRowsAsTheWholeFileParserDoes)
{
    // Old Mac files end their lines with a CR alone; a CR inside quotes is
    // text. Only the file's first byte-order mark is taken off: another, at
    // the start of a later record or right after the first, is text.
    const QByteArray inputs[] = {
        "a,b\rc,d\ne,f\n",
        "a,b\r\rc,d\r\ne,f\r",
        "\"x\ry\",1\n2,3\n",
        "\"x\r\ny\",1\r2,3\n4,5",
        "1,2\n\n\n3,4\r\n",
        "\xEF\xBB\xBF\xEF\xBB\xBF"
        "a,b\n",
        "a,b\n\xEF\xBB\xBF"
        "c,d\n",
    };
    for (const QByteArray &input : inputs) {
        // QBuffer takes a pointer to a non-const QByteArray, and input is const, so a copy is
        // made.
        QByteArray copy = input;
        QBuffer device(&copy);
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));
        std::vector<CsvRow> streamed;
        ASSERT_FALSE(kq::ReadCsv(device, streamed).has_value()) << input.toStdString();
        const std::vector<CsvRow> whole = Parsed(input);
        ASSERT_EQ(streamed.size(), whole.size()) << input.toStdString();
        for (size_t i = 0; i < whole.size(); ++i) {
            // Both the starting line and the fields must agree for every row, including rows that
            // follow a lone CR or a second byte-order mark.
            EXPECT_EQ(streamed[i].line, whole[i].line) << input.toStdString() << " row " << i;
            EXPECT_EQ(streamed[i].fields, whole[i].fields) << input.toStdString() << " row " << i;
        }
    }
}
