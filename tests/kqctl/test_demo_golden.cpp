// The demo organisation on a fixed day, against reports checked by hand and
// kept in golden/. KQCTL_UPDATE_GOLDEN=1 writes them anew after an intended
// change; the difference is then reviewed like any other.
#include "Fixture.h"

#include "core/records/SysParam.h"
#include "core/records/Text.h"

#include <QFile>
#include <QJsonArray>

using kqctl::test::Home;
using kqctl::test::RunResult;

namespace {

// Makes one demo organisation for the whole suite in a temporary directory, with kToday as the
// date. Each test then runs the tool against that home.
class KqctlDemoGolden : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The directory is allocated with new so that it outlives each test; TearDownTestSuite
        // deletes it.
        Shared().dir = new kq::test::TempDir;
        Shared().home = QDir(Shared().dir->path()).filePath(QStringLiteral("demo"));
        // The result is kept rather than asserted here, so each test checks made.code itself and a
        // failed demo fails every test.
        Shared().made = Home::RunIn({QStringLiteral("demo"), QStringLiteral("--home"), Shared().home,
                                     QStringLiteral("--format"), QStringLiteral("json")},
                                    kToday);
    }
    static void TearDownTestSuite()
    {
        delete Shared().dir;
        Shared().dir = nullptr;
    }

    static RunResult Run(QStringList args)
    {
        // args is taken by value, so appending --home does not change the caller's list.
        args << QStringLiteral("--home") << Shared().home;
        return Home::RunIn(args, kToday);
    }

    static void ExpectGolden(const QByteArray &actual, const QString &name)
    {
        // KQCTL_GOLDEN_DIR is pasted as a string literal before the slash and the file name.
        const QString path = QStringLiteral(KQCTL_GOLDEN_DIR "/") + name;
        if (qEnvironmentVariableIsSet("KQCTL_UPDATE_GOLDEN")) {
            QFile out(path);
            // In update mode the file is written in full and nothing is compared.
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(actual);
            return;
        }
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
        // The bytes are compared as UTF-8 text, so a mismatch prints readable text instead of
        // bytes.
        EXPECT_EQ(QString::fromUtf8(actual), QString::fromUtf8(in.readAll())) << name.toStdString();
    }

    static inline const QDate kToday{2024, 3, 27};

    // The demo made once for the whole suite.
    struct Demo
    {
        kq::test::TempDir *dir = nullptr;
        QString home;
        RunResult made;
    };
    static Demo &Shared()
    {
        static Demo demo;
        return demo;
    }
};

} // namespace

TEST_F(KqctlDemoGolden, TheOrganisationIsMadeAndSound)
{
    ASSERT_EQ(Shared().made.code, kqctl::kExitOk) << Shared().made.err.toStdString();
    const QJsonObject made = Shared().made.Json();
    // Nineteen members and three departments are the same counts test_demo requires of
    // DemoMembers.
    EXPECT_EQ(made.value(QStringLiteral("members")).toInt(), 19);
    EXPECT_EQ(made.value(QStringLiteral("departments")).toInt(), 3);
    // Attendance months 3 (26 February to 25 March) and 4, up to yesterday.
    const QJsonArray months = made.value(QStringLiteral("months")).toArray();
    ASSERT_EQ(months.size(), 2);
    EXPECT_EQ(months[0].toObject().value(QStringLiteral("first_day")).toString(),
              QStringLiteral("2024-02-26"));
    EXPECT_EQ(months[1].toObject().value(QStringLiteral("month")).toInt(), 4);
    EXPECT_GT(made.value(QStringLiteral("corrections")).toInt(), 0);

    const RunResult check = Run({QStringLiteral("check")});
    EXPECT_EQ(check.code, kqctl::kExitOk) << check.out.toStdString();
    // After the check finishes, no kq.lock is left behind in the home directory.
    EXPECT_FALSE(QFile::exists(QDir(Shared().home).filePath(QStringLiteral("kq.lock"))));

    // Made once only: a second demo would mix two organisations.
    const RunResult again = Run({QStringLiteral("demo")});
    // The second demo is refused with an error saying a system definition already exists.
    EXPECT_EQ(again.code, kqctl::kExitError);
    EXPECT_TRUE(again.Err().contains(QStringLiteral("已有系统定义")));
}

TEST_F(KqctlDemoGolden, MonthSummaryAsCsv)
{
    ASSERT_EQ(Shared().made.code, kqctl::kExitOk);
    const RunResult r = Run(
        {QStringLiteral("summary"), QStringLiteral("3"), QStringLiteral("--format"), QStringLiteral("csv")});
    ASSERT_EQ(r.code, kqctl::kExitOk);
    ExpectGolden(r.out, QStringLiteral("demo_summary_2024_03.csv"));
}

TEST_F(KqctlDemoGolden, OneMembersMonthAsJson)
{
    ASSERT_EQ(Shared().made.code, kqctl::kExitOk);
    const RunResult r = Run({QStringLiteral("month"), QStringLiteral("1002"), QStringLiteral("3"),
                             QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(r.code, kqctl::kExitOk);
    ExpectGolden(r.out, QStringLiteral("demo_month_1002_2024_03.json"));
}

TEST_F(KqctlDemoGolden, TodayIsLeftToTheTerminal)
{
    ASSERT_EQ(Shared().made.code, kqctl::kExitOk);
    const RunResult r = Run({QStringLiteral("month"), QStringLiteral("1001"), QStringLiteral("4"),
                             QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(r.code, kqctl::kExitOk);
    const QJsonArray days = r.Json().value(QStringLiteral("days")).toArray();
    // 26 March (a Tuesday) carries punches, 27 March (today) none yet. At
    // nine the morning arrival's window has closed; the punches still ahead
    // show as made, and today counts nothing before its day is over.
    ASSERT_GE(days.size(), 2);
    // Day 0 is 26 March and day 1 is 27 March, today.
    EXPECT_NE(days[0].toObject().value(QStringLiteral("word")).toInt(), 0);
    EXPECT_EQ(days[1].toObject().value(QStringLiteral("word")).toInt(), 0);
    EXPECT_EQ(days[1].toObject().value(QStringLiteral("text")).toString(), QStringLiteral("上午上班空缺/"));
    // toInt(-1) makes a missing key fail instead of reading as zero.
    for (const char *count : {"normal", "late", "early", "vacancy", "absence"})
        EXPECT_EQ(days[1].toObject().value(QLatin1String(count)).toInt(-1), 0) << count;
    // 28 March and later have no status yet and count nothing.
    ASSERT_EQ(days.size(), 31);
    for (qsizetype i = 2; i < days.size(); ++i) {
        const QJsonObject day = days[i].toObject();
        EXPECT_EQ(day.value(QStringLiteral("text")).toString(), QString()) << i;
        for (const char *count : {"normal", "late", "early", "vacancy", "absence"})
            EXPECT_EQ(day.value(QLatin1String(count)).toInt(-1), 0) << i << count;
    }
    const QJsonObject totals = r.Json().value(QStringLiteral("totals")).toObject();
    // The month's vacancy total equals day 0's alone, because today and the days after it count
    // nothing.
    EXPECT_EQ(totals.value(QStringLiteral("vacancy")).toInt(-1),
              days[0].toObject().value(QStringLiteral("vacancy")).toInt());
}

// Uses its own directory instead of the shared demo, because a second demo in the same home is
// refused.
TEST(KqctlDemoPassword, TheWorkPasswordIsASetting)
{
    kq::test::TempDir dir;
    const QString home = QDir(dir.path()).filePath(QStringLiteral("demo"));
    const RunResult made = Home::RunIn({QStringLiteral("demo"), QStringLiteral("--home"), home,
                                        QStringLiteral("--password"), QStringLiteral("Zq9")},
                                       QDate(2024, 3, 27));
    ASSERT_EQ(made.code, kqctl::kExitOk) << made.err.toStdString();
    const auto params = kq::LoadSysParams(home);
    ASSERT_TRUE(params.ok());
    // The stored field is compared after StripSpaces, which leaves only the given password.
    EXPECT_EQ(kq::StripSpaces(params->record.workPassword), QStringLiteral("Zq9"));
}

// The detail counts each member's month as the summary does, and marks
// every day of it: the days not come yet with "·" and counting nothing.
TEST_F(KqctlDemoGolden, TheDetailCountsAsTheSummaryAndMarksEveryDay)
{
    for (const QString &month : {QStringLiteral("3"), QStringLiteral("4")}) {
        const RunResult detail = Run({QStringLiteral("detail"), month, QStringLiteral("--format=json")});
        // Months 3 and 4 are both covered: one past, and one that runs beyond today.
        const RunResult summary = Run({QStringLiteral("summary"), month, QStringLiteral("--format=json")});
        ASSERT_EQ(detail.code, kqctl::kExitOk) << detail.err.toStdString();
        const QJsonArray departments = detail.Json().value(QStringLiteral("departments")).toArray();
        const QJsonArray rows = summary.Json().value(QStringLiteral("rows")).toArray();
        const QJsonArray totals = summary.Json().value(QStringLiteral("department_totals")).toArray();
        ASSERT_EQ(departments.size(), totals.size());
        qsizetype member = 0;
        int corrected = 0;
        for (qsizetype d = 0; d < departments.size(); ++d) {
            const QJsonObject department = departments[d].toObject();
            QJsonObject wanted = totals[d].toObject();
            // The summary's department totals also carry the department's name and its member
            // count, which the detail's totals do not, so these are removed before comparing.
            wanted.remove(QStringLiteral("department"));
            wanted.remove(QStringLiteral("members"));
            EXPECT_EQ(department.value(QStringLiteral("totals")).toObject(), wanted);
            const QJsonArray days = department.value(QStringLiteral("days")).toArray();
            for (const auto &m : department.value(QStringLiteral("members")).toArray()) {
                const QJsonObject row = m.toObject();
                QJsonObject counts = rows[member++].toObject();
                EXPECT_EQ(row.value(QStringLiteral("staff_number")),
                          counts.value(QStringLiteral("staff_number")));
                for (const QString &key :
                     {QStringLiteral("staff_number"), QStringLiteral("name"), QStringLiteral("department")})
                    counts.remove(key);
                EXPECT_EQ(row.value(QStringLiteral("totals")).toObject(), counts);
                const QJsonArray marks = row.value(QStringLiteral("marks")).toArray();
                ASSERT_EQ(marks.size(), days.size());
                for (qsizetype i = 0; i < days.size(); ++i) {
                    const QDate date = QDate::fromString(
                        days[i].toObject().value(QStringLiteral("date")).toString(), Qt::ISODate);
                    // The fixture's clock stands at 9:00 on kToday: the day is under way.
                    EXPECT_EQ(marks[i].toString() == QStringLiteral("·"), date >= kToday)
                        << date.toString(Qt::ISODate).toStdString();
                }
                corrected += static_cast<int>(row.value(QStringLiteral("corrected")).toArray().size());
            }
        }
        EXPECT_EQ(member, rows.size());
        if (month == QStringLiteral("3")) {
            // Corrections are required in month 3 only.
            EXPECT_GT(corrected, 0);
        }
    }
}

TEST_F(KqctlDemoGolden, DetailOfMarch)
{
    const RunResult r = Run({QStringLiteral("detail"), QStringLiteral("3"), QStringLiteral("--department"),
                             QStringLiteral("办公室")});
    ASSERT_EQ(r.code, kqctl::kExitOk) << r.err.toStdString();
    ExpectGolden(r.out, QStringLiteral("demo_detail_2024_03.txt"));
    const RunResult text =
        Run({QStringLiteral("detail"), QStringLiteral("3"), QStringLiteral("--department"),
             QStringLiteral("办公室"), QStringLiteral("--format"), QStringLiteral("text")});
    // Running without --format gives the same output as --format text.
    EXPECT_EQ(text.out, r.out);
}
