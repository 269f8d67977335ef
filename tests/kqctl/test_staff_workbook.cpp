// The staff register as a workbook: staff export --format xlsx and staff
// import of a workbook.
#include "Fixture.h"
#include "MakeWorkbook.h"

#include "core/records/Csv.h"
#include "core/records/FieldCatalogue.h"
#include "export/WorkbookReader.h"

#include <QJsonArray>

using namespace kqctl::test;

namespace {

// One worksheet row of inline strings; a cell given as "#n:7" is the
// number 7, "#f:" a formula, "#b:1" a boolean.
QByteArray SheetRow(qint64 number, const QStringList &cells)
{
    QByteArray xml = "<row r=\"" + QByteArray::number(number) + "\">";
    for (qsizetype c = 0; c < cells.size(); ++c) {
        const QByteArray name = kq::CellName(static_cast<int>(c), number).toLatin1();
        const QString &cell = cells[c];
        if (cell.startsWith(QStringLiteral("#n:")))
            xml += "<c r=\"" + name + "\"><v>" + cell.mid(3).toUtf8() + "</v></c>";
        else if (cell.startsWith(QStringLiteral("#f:")))
            xml += "<c r=\"" + name + "\"><f>A1</f><v>1</v></c>";
        else if (cell.startsWith(QStringLiteral("#b:")))
            xml += "<c r=\"" + name + "\" t=\"b\"><v>1</v></c>";
        else if (!cell.isEmpty())
            xml += "<c r=\"" + name + "\" t=\"inlineStr\"><is><t>" + cell.toHtmlEscaped().toUtf8() +
                   "</t></is></c>";
    }
    return xml + "</row>";
}

QByteArray Workbook(const QList<QStringList> &rows, const QByteArray &after = {})
{
    QByteArray data = SheetRow(1, kq::StaffBoxCaptions());
    for (qsizetype i = 0; i < rows.size(); ++i)
        data += SheetRow(i + 2, rows[i]);
    return MakeWorkbook(data, {}, after);
}

QByteArray Csv(const QList<QStringList> &rows)
{
    QByteArray csv = kq::StaffBoxCaptions().join(u',').toUtf8() + "\r\n";
    for (const QStringList &row : rows)
        csv += row.join(u',').toUtf8() + "\r\n";
    return csv;
}

// A row of the twelve columns from the fields that matter here.
QStringList Member(const QString &name, const QString &number, const QString &grade = QStringLiteral("0"),
                   const QString &id = {})
{
    return {name, {},   {}, id, {}, {}, {}, QStringLiteral("2010-5-1"), number, QStringLiteral("办公室"),
            {},   grade};
}

QStringList Without(QJsonObject report, const QString &key)
{
    report.remove(key);
    return QString::fromUtf8(QJsonDocument(report).toJson()).split(u'\n');
}

} // namespace

TEST(KqctlStaffWorkbook, ExportHoldsTheCsvTextsInTextCells)
{
    Home home;
    home.Add(QStringLiteral("007"), QStringLiteral("张三"), QStringLiteral("办公室"));
    home.Add(QStringLiteral("0202"), QStringLiteral("李四"), QStringLiteral("财务科"));
    kq::StaffRecord r = home.staff.Read(2);
    r.idNumber = QStringLiteral("1101011990020210"); // the field keeps 16 characters
    r.contact = QStringLiteral("013800000000");
    ASSERT_TRUE(home.staff.Write(2, r).ok());
    const QString book = home.dir.file(QStringLiteral("staff.xlsx"));

    RunResult r1 = home.Run({QStringLiteral("staff"), QStringLiteral("export"), QStringLiteral("--format"),
                             QStringLiteral("xlsx")});
    EXPECT_EQ(r1.code, kqctl::kExitUsage); // a workbook goes to a file
    r1 = home.Run({QStringLiteral("staff"), QStringLiteral("export"), QStringLiteral("--format"),
                   QStringLiteral("xlsx"), QStringLiteral("--output"), book});
    ASSERT_EQ(r1.code, kqctl::kExitOk) << r1.Err().toStdString();
    const RunResult csv = home.Run({QStringLiteral("staff"), QStringLiteral("export")});
    ASSERT_EQ(csv.code, kqctl::kExitOk);

    std::vector<kq::CsvRow> csvRows;
    ASSERT_FALSE(kq::ParseCsv(csv.out, csvRows).has_value());
    const kq::Result<kq::Worksheet> sheet = kq::ReadFirstWorksheet(book);
    ASSERT_TRUE(sheet.ok()) << sheet.error().toStdString();
    ASSERT_EQ(sheet->rows.size(), csvRows.size());
    for (size_t i = 0; i < csvRows.size(); ++i) {
        QStringList texts;
        for (const kq::SheetCell &cell : sheet->rows[i].cells) {
            EXPECT_TRUE(cell.kind == kq::SheetCellKind::Text || cell.kind == kq::SheetCellKind::Empty)
                << "row " << i + 1 << ": " << cell.text.toStdString();
            texts.append(cell.text);
        }
        while (texts.size() < csvRows[i].fields.size())
            texts.append(QString());
        EXPECT_EQ(texts, csvRows[i].fields) << "row " << i + 1;
    }
    EXPECT_EQ(sheet->rows[1].cells[8].text, QStringLiteral("007"));
    EXPECT_EQ(sheet->rows[1].cells[6].text, QStringLiteral("013800000000"));
}

// A workbook meets the rules of the CSV import row by row: the same report,
// the same exit code and the same register.
TEST(KqctlStaffWorkbook, ImportsAsTheCsvOfTheSameRows)
{
    const QList<QStringList> rows = {
        Member(QStringLiteral("张三"), QStringLiteral("007"), QStringLiteral("3"),
               QStringLiteral("110101199002021011")),
        Member(QString(), QStringLiteral("008")),
        Member(QStringLiteral("李四"), QStringLiteral("007")),
        Member(QStringLiteral("王五"), QStringLiteral("0202"), QStringLiteral("40000")),
        Member(QStringLiteral("欧阳娜娜娜"), QStringLiteral("1 2")),
    };
    Home viaCsv;
    Home viaBook;
    const RunResult fromCsv =
        viaCsv.Run({QStringLiteral("staff"), QStringLiteral("import"),
                    viaCsv.WriteFile(QStringLiteral("s.csv"), Csv(rows)), QStringLiteral("--format=json")});
    const RunResult fromBook = viaBook.Run({QStringLiteral("staff"), QStringLiteral("import"),
                                            viaBook.WriteFile(QStringLiteral("s.xlsx"), Workbook(rows)),
                                            QStringLiteral("--format=json")});
    EXPECT_EQ(fromCsv.code, kqctl::kExitFindings) << fromCsv.Err().toStdString();
    EXPECT_EQ(fromBook.code, fromCsv.code) << fromBook.Err().toStdString();
    EXPECT_EQ(fromBook.Json().value(QStringLiteral("added")).toInt(), 2);
    EXPECT_EQ(Without(fromBook.Json(), QStringLiteral("file")),
              Without(fromCsv.Json(), QStringLiteral("file")));
    EXPECT_EQ(ReadAll(kq::StaffFile::PathIn(viaBook.dataDir)),
              ReadAll(kq::StaffFile::PathIn(viaCsv.dataDir)));
    EXPECT_EQ(ReadAll(kq::AttendanceFile::PathIn(viaBook.dataDir)),
              ReadAll(kq::AttendanceFile::PathIn(viaCsv.dataDir)));
}

// What a spreadsheet made of a text is refused with its row before anything
// is written; a wage grade may be a number.
TEST(KqctlStaffWorkbook, CellsThatAreNoLongerTextAreRefusedWithTheirRow)
{
    const QStringList good = Member(QStringLiteral("张三"), QStringLiteral("1001"));
    const auto with = [](QStringList row, int column, const QString &cell) {
        row[column] = cell;
        return row;
    };
    const int number = 8;
    const struct
    {
        const char *what;
        QByteArray book;
        const char16_t *says;
    } cases[] = {
        {"staff number 007 become 7", Workbook({good, with(good, number, QStringLiteral("#n:7"))}),
         u"第 3 行“职工工号”列（I3）是数字 7"},
        {"identity number in the form of a number",
         Workbook({with(good, 3, QStringLiteral("#n:1.10101199002021E+17"))}),
         u"第 2 行“身份证号”列（D2）是数字 1.10101199002021E+17"},
        {"date as a number", Workbook({with(good, 7, QStringLiteral("#n:37865"))}),
         u"“工龄起计”列（H2）是数字"},
        {"formula", Workbook({good, good, with(good, 0, QStringLiteral("#f:"))}),
         u"第 4 行“姓名”列（A4）是公式"},
        {"boolean", Workbook({with(good, 10, QStringLiteral("#b:"))}), u"（K2）是逻辑值"},
        {"a cell past the columns", Workbook({good + QStringList{QStringLiteral("多余")}}),
         u"应有 12 列，实有 13 列"},
        {"merged cells", Workbook({good}, "<mergeCells count=\"1\"><mergeCell ref=\"A2:B2\"/></mergeCells>"),
         u"合并单元格（A2:B2）"},
        {"no workbook", "职工工号\r\n007\r\n", u"不是 zip 文件"},
    };
    for (const auto &c : cases) {
        Home home;
        const QByteArray before = ReadAll(kq::StaffFile::PathIn(home.dataDir));
        const RunResult r = home.Run({QStringLiteral("staff"), QStringLiteral("import"),
                                      home.WriteFile(QStringLiteral("s.xlsx"), c.book)});
        EXPECT_EQ(r.code, kqctl::kExitError) << c.what;
        EXPECT_TRUE(r.Err().contains(QString::fromUtf16(c.says))) << c.what << ": " << r.Err().toStdString();
        EXPECT_EQ(ReadAll(kq::StaffFile::PathIn(home.dataDir)), before) << c.what;
    }

    Home home;
    const RunResult r = home.Run(
        {QStringLiteral("staff"), QStringLiteral("import"),
         home.WriteFile(QStringLiteral("s.xlsx"), Workbook({with(good, 11, QStringLiteral("#n:7"))}))});
    ASSERT_EQ(r.code, kqctl::kExitOk) << r.Err().toStdString();
    EXPECT_EQ(home.staff.Read(2).wageGrade, 7);
}
