// The streaming writers give the bytes the held renderers give.
#include "Output.h"

#include <QBuffer>
#include <QJsonObject>

#include <functional>

#include <gtest/gtest.h>

using kqctl::Cell;
using kqctl::Column;
using kqctl::Table;

namespace {
// Each Column pairs a JSON key with the heading shown in text and CSV.
const QList<Column> kColumns = {{QStringLiteral("name"), QStringLiteral("姓名")},
                                {QStringLiteral("count"), QStringLiteral("数")},
                                {QStringLiteral("rate"), QStringLiteral("全勤率")},
                                {QStringLiteral("note"), QStringLiteral("备注")}};

// Rows with what breaks naive writers: wide characters, control characters,
// CSV quoting, formula texts, nulls, rows shorter and longer than the
// columns, a value wider than every other in its column.
Table Awkward(int copies)
{
    // A table with the four columns and no rows yet.
    Table t{kColumns, {}};
    for (int i = 0; i < copies; ++i) {
        // Each copy adds five rows: a wide name, a tricky row, a short row, a long row and some
        // odd Shown cells.
        t.rows.append({Cell::Text(QStringLiteral("欧阳修文")), Cell::Int(7),
                       Cell::Shown(QStringLiteral("87.5%"), 87.5, true), Cell::Null()});
        // -12345678901 does not fit in 32 bits, so the writers have to keep it as a 64-bit
        // integer.
        t.rows.append({Cell::Text(QStringLiteral("Li\tLei \"x\", y")), Cell::Int(-12345678901LL),
                       Cell::Shown(QStringLiteral("0"), QJsonValue(QJsonValue::Null), true),
                       Cell::Text(QStringLiteral("=SUM(A1)"))});
        // Two cells under four columns, so the missing cells are left to each writer.
        t.rows.append({Cell::Text(QStringLiteral(" two\nlines ")), Cell::Int(i)});
        // Five cells under four columns; the long name is wider than any other value in its
        // column.
        t.rows.append({Cell::Text(QStringLiteral("a")), Cell::Int(1), Cell::Text(QStringLiteral("b")),
                       Cell::Text(QStringLiteral("名字很长很长很长的人")),
                       Cell::Text(QStringLiteral("extra"))});
        // Shown cells whose displayed text differs from their value, including an empty text over
        // 0.0.
        t.rows.append({Cell::Shown(QStringLiteral("是"), true), Cell::Shown(QString(), 0.0, true),
                       Cell::Text(QStringLiteral("+1")), Cell::Text(QStringLiteral("\u00e9\U0001F600"))});
    }
    return t;
}

// Captures the table by reference, so the table must outlive the source. Each call hands out every
// row in order, which lets a writer ask for the rows more than once.
kqctl::RowSource SourceOf(const Table &table)
{
    return [&table](const kqctl::RowSink &sink) {
        for (const QList<Cell> &row : table.rows)
            sink(row);
    };
}

// Runs a writer against an in-memory QBuffer and returns the bytes it wrote.
template <typename Write> QByteArray Written(Write write)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    write(buffer);
    return buffer.data();
}
} // namespace

TEST(KqctlStreamedOutput, GivesTheBytesOfTheHeldRenderers)
{
    // 0 rows, a few, and enough for several output blocks.
    for (int copies : {0, 1, 3, 2000}) {
        SCOPED_TRACE(copies);
        const Table table = Awkward(copies);
        const QStringList heading = {QStringLiteral("考勤汇总  6月"), QStringLiteral("a\tb")};
        const QStringList footer = {QStringLiteral("合计")};

        // Each streaming writer is compared byte for byte with its held counterpart on the same
        // table.
        EXPECT_EQ(Written([&](QIODevice &out) { kqctl::StreamText(out, kColumns, SourceOf(table)); }),
                  kqctl::RenderText(table));
        EXPECT_EQ(Written([&](QIODevice &out) {
                      kqctl::StreamText(out, kColumns, SourceOf(table), heading, footer);
                  }),
                  kqctl::RenderText(table, heading, footer));
        EXPECT_EQ(Written([&](QIODevice &out) { kqctl::StreamCsv(out, kColumns, SourceOf(table)); }),
                  kqctl::RenderCsv(table));

        // The rows' key sorts between the others, first and last.
        for (const QString &key :
             {QStringLiteral("rows"), QStringLiteral("a_rows"), QStringLiteral("z_rows")}) {
            SCOPED_TRACE(key.toStdString());
            // The "text" value contains what looks like an empty rows member. It must stay a plain
            // string even when the streamed rows are spliced into the document.
            const QJsonObject document{{QStringLiteral("month"), 6},
                                       {QStringLiteral("first_day"), QStringLiteral("2024-05-26")},
                                       {QStringLiteral("totals"), kqctl::RowsToJson(Awkward(1))},
                                       {QStringLiteral("text"), QStringLiteral("\n    \"rows\": []")}};
            QJsonObject held = document;
            // The held document gets its rows under the same key the streaming writer is given.
            held.insert(key, kqctl::RowsToJson(table));
            EXPECT_EQ(Written([&](QIODevice &out) {
                          kqctl::StreamJson(out, document, key, kColumns, SourceOf(table));
                      }),
                      kqctl::RenderJson(held));
        }
    }
}

TEST(KqctlStreamedOutput, WritesBeforeTheLastRowIsMade)
{
    // Were the rows held until the end, nothing would be written while the
    // source is still handing them out.
    const Table table = Awkward(2000);
    const QJsonObject document{{QStringLiteral("month"), 6}};
    const std::function<void(QIODevice &, const kqctl::RowSource &)> writers[] = {
        [](QIODevice &out, const kqctl::RowSource &rows) { kqctl::StreamText(out, kColumns, rows); },
        [](QIODevice &out, const kqctl::RowSource &rows) { kqctl::StreamCsv(out, kColumns, rows); },
        [&](QIODevice &out, const kqctl::RowSource &rows) {
            kqctl::StreamJson(out, document, QStringLiteral("rows"), kColumns, rows);
        },
    };
    for (const auto &write : writers) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        qint64 writtenBeforeTheEnd = 0;
        // The source records the buffer's size after handing out its last row but before returning
        // to the writer.
        write(buffer, [&](const kqctl::RowSink &sink) {
            for (const QList<Cell> &row : table.rows)
                sink(row);
            writtenBeforeTheEnd = buffer.size();
        });
        // Something was written while rows were still being handed out.
        EXPECT_GT(writtenBeforeTheEnd, 0);
        // More bytes follow after the source returns, such as the closing of the JSON document.
        EXPECT_GT(buffer.size(), writtenBeforeTheEnd);
    }
}

TEST(KqctlStreamedOutput, TheTableWidensItsColumnsForRowsStillToCome)
{
    // The widest value comes last: the first lines are padded for it.
    Table t{{{QStringLiteral("n"), QStringLiteral("n")}, {QStringLiteral("v"), QStringLiteral("v")}}, {}};
    t.rows.append({Cell::Text(QStringLiteral("a")), Cell::Int(1)});
    t.rows.append({Cell::Text(QStringLiteral("张三丰")), Cell::Int(1000)});
    const QByteArray text = Written([&](QIODevice &out) { kqctl::StreamText(out, t.columns, SourceOf(t)); });
    // 张三丰 counts as 6 display columns and 1000 as 4. The first column is 6 wide with a 2-space
    // gap, so "a" gets 10 spaces before the right-aligned 1. The heading "v" starts where the
    // second column starts.
    EXPECT_EQ(QString::fromUtf8(text), QStringLiteral("n       v\n"
                                                      "a          1\n"
                                                      "张三丰  1000\n"));
}

TEST(KqctlStreamedOutput, TheTableMakesARowsWorthOfADepartmentOnce)
{
    // Up to the limit the rows kept from measuring are written; past it the
    // source is asked again, and the bytes are the same either way.
    for (const qsizetype rows : {kqctl::kHeldTextRows, kqctl::kHeldTextRows + 1}) {
        SCOPED_TRACE(rows);
        Table t{kColumns, {}};
        for (qsizetype i = 0; i < rows; ++i)
            t.rows.append({Cell::Text(QStringLiteral("职工%1").arg(i)), Cell::Int(i)});
        int passes = 0;
        const QByteArray text = Written([&](QIODevice &out) {
            kqctl::StreamText(out, kColumns, [&](const kqctl::RowSink &sink) {
                ++passes;
                SourceOf(t)(sink);
            });
        });
        // Up to the limit, the rows kept while measuring are written, so the source runs once.
        // Past it, the source is run a second time to write.
        EXPECT_EQ(passes, rows > kqctl::kHeldTextRows ? 2 : 1);
        EXPECT_EQ(text, kqctl::RenderText(t));
    }
}
