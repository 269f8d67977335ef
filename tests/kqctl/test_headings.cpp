// kqctl's staff headings against the field catalogue: the export writes the
// catalogue's captions and keys, the list names its fields by them, and the
// import takes either as a heading and anything else as data.
#include "Fixture.h"

#include "core/records/FieldCatalogue.h"

#include <QFile>
#include <QJsonArray>

#include <set>

using kqctl::test::Home;
using kqctl::test::RunResult;

namespace {

// UTF-8 byte order mark. The CSV export must begin with it, and the import test puts it in front
// of each file it writes.
const QByteArray kBom = "\xEF\xBB\xBF";

// Checks that the output starts with the byte order mark and decodes the rest. It keeps the text
// before the first CRLF and splits it on commas. If no CRLF exists, indexOf gives -1 and left(-1)
// keeps the whole text.
QStringList CsvHeading(const RunResult &r)
{
    EXPECT_TRUE(r.out.startsWith(kBom));
    const QString text = QString::fromUtf8(r.out.mid(kBom.size()));
    return text.left(text.indexOf(QStringLiteral("\r\n"))).split(u',');
}

// Collects the object's keys into a set, so the comparison below ignores their order and only
// checks that the same keys are present.
std::set<QString> KeysOf(const QJsonObject &object)
{
    const QStringList keys = object.keys();
    return {keys.begin(), keys.end()};
}

} // namespace

// Both export formats are held to the catalogue. CSV headings must equal StaffBoxCaptions exactly
// and in order. Each JSON row must carry exactly the StaffBoxKeys: none missing and none extra.
TEST(KqctlHeadings, TheExportWritesTheCatalogueOfTheEditorsBoxes)
{
    Home home;
    home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"));

    const RunResult csv = home.Run({QStringLiteral("staff"), QStringLiteral("export")});
    ASSERT_EQ(csv.code, kqctl::kExitOk);
    EXPECT_EQ(CsvHeading(csv), kq::StaffBoxCaptions());

    const RunResult json =
        home.Run({QStringLiteral("staff"), QStringLiteral("export"), QStringLiteral("--format=json")});
    ASSERT_EQ(json.code, kqctl::kExitOk);
    const QJsonArray rows = json.Json().value(QStringLiteral("staff")).toArray();
    ASSERT_EQ(rows.size(), 1);
    const QStringList keys = kq::StaffBoxKeys();
    EXPECT_EQ(KeysOf(rows[0].toObject()), std::set<QString>(keys.begin(), keys.end()));
    // Each value sits under the key of its field.
    EXPECT_EQ(rows[0].toObject().value(kq::StaffFieldNamed("staff_number").Key()).toString(),
              QStringLiteral("1001"));
    // The department value passed to Add must come back under the department field's key.
    EXPECT_EQ(rows[0].toObject().value(kq::StaffFieldNamed("department").Key()).toString(),
              QStringLiteral("办公室"));
    // The seniority date is not one of Add's arguments, so this checks the value the fixture's
    // record carries, written out in year-month-day form.
    EXPECT_EQ(rows[0].toObject().value(kq::StaffFieldNamed("seniority_date").Key()).toString(),
              QStringLiteral("2003-9-1"));
}

TEST(KqctlHeadings, TheListNamesItsFieldsAsTheCatalogueDoes)
{
    Home home;
    home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"));

    const RunResult csv =
        home.Run({QStringLiteral("staff"), QStringLiteral("list"), QStringLiteral("--format=csv")});
    ASSERT_EQ(csv.code, kqctl::kExitOk) << csv.err.toStdString();
    const QStringList heading = CsvHeading(csv);
    // The list has eight columns. The loop below pins the first seven to catalogue captions by
    // position, so column i must belong to fields[i].
    ASSERT_EQ(heading.size(), 8);
    const char *const fields[] = {"record_no",  "staff_number", "name",          "sex",
                                  "department", "post",         "seniority_date"};
    const RunResult json =
        home.Run({QStringLiteral("staff"), QStringLiteral("list"), QStringLiteral("--format=json")});
    const QJsonObject row = json.Json().value(QStringLiteral("staff")).toArray().at(0).toObject();
    for (size_t i = 0; i < std::size(fields); ++i) {
        const kq::StaffField *field = nullptr;
        // Looks the name up by key across the whole catalogue; if the key appears twice, the later
        // entry wins. A null result means the catalogue has no such field, and the assertion
        // reports its name.
        for (const kq::StaffField &f : kq::kStaffFields) {
            if (f.key == fields[i])
                field = &f;
        }
        ASSERT_NE(field, nullptr) << fields[i];
        EXPECT_EQ(heading[static_cast<qsizetype>(i)], field->Caption()) << fields[i];
        // The JSON row of the list must use the same field key that the export uses.
        EXPECT_TRUE(row.contains(field->Key())) << fields[i];
    }
}

TEST(KqctlHeadings, TheImportTakesTheCataloguesCaptionsOrKeysAsItsHeading)
{
    // One data row of twelve comma-separated values. The staff number 1002 is the ninth value.
    const QByteArray data = "李四,汉族,男,,,,,2010-5-1,1002,办公室,,3\r\n";
    struct Case
    {
        const char *what;
        QByteArray heading;
        bool isHeading; // dropped; otherwise a data row, refused by the editor's date rule
    };
    QStringList renamed = kq::StaffBoxCaptions();
    // Replaces only the name caption. The heading then matches neither the captions nor the keys,
    // so the import must treat it as data.
    renamed[kq::StaffFieldNamed("name").box] = QStringLiteral("名字");
    const Case cases[] = {
        {"captions", kq::StaffBoxCaptions().join(u',').toUtf8() + "\r\n", true},
        {"keys", kq::StaffBoxKeys().join(u',').toUtf8() + "\r\n", true},
        {"another heading", renamed.join(u',').toUtf8() + "\r\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Home home;
        // The byte order mark comes before the heading, so the import has to skip it before
        // comparing the first line.
        const QString path = home.WriteFile(QStringLiteral("staff.csv"), kBom + c.heading + data);
        const RunResult r = home.Run(
            {QStringLiteral("staff"), QStringLiteral("import"), path, QStringLiteral("--format=json")});
        const QJsonArray rows = r.Json().value(QStringLiteral("rows")).toArray();
        // A recognised heading is dropped, leaving one report row. An unrecognised one is reported
        // as a row of its own ahead of the data row.
        ASSERT_EQ(rows.size(), c.isHeading ? 1 : 2) << r.out.toStdString();
        const QJsonObject last = rows.last().toObject();
        EXPECT_EQ(last.value(QStringLiteral("status")).toString(), QStringLiteral("added"));
        EXPECT_EQ(last.value(QStringLiteral("staff_number")).toString(), QStringLiteral("1002"));
        // In every case the data row alone is stored, so the last record number is the same
        // whether the heading was dropped or refused.
        kq::StaffFile written(home.dataDir);
        ASSERT_TRUE(written.OpenReadOnly().ok());
        EXPECT_EQ(written.LastRecordNo(), 2);
    }
}
