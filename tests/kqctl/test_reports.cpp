/*
 * Tests the read-only report commands of kqctl: decode, month, summary, and staff list and export.
 * Each test builds a Home fixture, writes members, status words, year stamps and remarks straight
 * into the register, then runs the command through Home::Run or Home::RunIn, or through RunKqctl
 * with a fake clock. It then checks the json, csv or table output. Most expected figures are not
 * typed in but recomputed with the core library's own functions (DecodeDayStatus,
 * ReadAttendanceMonth, SummariseMonth, AttendanceRate), so each test checks that the command
 * agrees with the library on the same data and the same day.
 */
#include "Fixture.h"

#include "core/processing/MonthDays.h"
#include "core/records/DayStatus.h"
#include "core/summary/Summary.h"

#include <QJsonArray>

using kqctl::test::Home;
using kqctl::test::RunResult;

namespace {
// The UTF-8 byte-order mark; every CSV check expects the output to start with it and strips these
// three bytes with mid(3) before splitting lines.
const QByteArray kBom("\xEF\xBB\xBF");
}

// For each word, the json form must agree field by field with kq::DecodeDayStatus of the same
// value: the word, the text and all twelve flags.
TEST(KqctlDecode, GivesTheDecodersTwelveOutputsAndText)
{
    // The list includes a negative word and a hex word, so the expected value below has to be
    // parsed the way the command reads it.
    for (const char *word : {"0", "85", "86", "5", "80", "81", "153", "768", "512", "1024", "-1", "0x56"}) {
        const RunResult r = Home::RunIn({QStringLiteral("decode"), QString::fromLatin1(word),
                                         QStringLiteral("--format"), QStringLiteral("json")});
        ASSERT_EQ(r.code, 0) << word;
        // Hex after a "0x" prefix is read in base 16, anything else in base 10; "0x56" gives 86,
        // so it must decode exactly as "86" does.
        const qint64 value = QString::fromLatin1(word).startsWith(QStringLiteral("0x"))
                                 ? QString::fromLatin1(word).mid(2).toLongLong(nullptr, 16)
                                 : QString::fromLatin1(word).toLongLong();
        const kq::DayStatus want = kq::DecodeDayStatus(static_cast<std::int32_t>(value));
        const QJsonObject json = r.Json();
        // The "word" key is compared with flags[0] of the decoded status, not with the parsed
        // value itself.
        EXPECT_EQ(json.value(QStringLiteral("word")).toInteger(), want.flags[0]) << word;
        EXPECT_EQ(json.value(QStringLiteral("text")).toString(), want.text) << word;
        const QJsonArray flags = json.value(QStringLiteral("flags")).toArray();
        ASSERT_EQ(flags.size(), 12) << word;
        // The json array is zero-based while Flag is asked for flags 1 to 12, hence i + 1.
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(flags[i].toInt(), want.Flag(i + 1)) << word << " flag " << i + 1;
    }
    // A day with a late morning arrival, in each format.
    const RunResult table = Home::RunIn({QStringLiteral("decode"), QStringLiteral("86")});
    EXPECT_TRUE(table.Out().contains(QStringLiteral("上午迟到/")));
    const RunResult csv =
        Home::RunIn({QStringLiteral("decode"), QStringLiteral("86"), QStringLiteral("--format=csv")});
    // CSV output starts with the byte-order mark and ends lines with CRLF; SkipEmptyParts drops
    // the empty piece after the final CRLF, leaving a heading and one row.
    ASSERT_TRUE(csv.out.startsWith(kBom));
    const QStringList lines =
        QString::fromUtf8(csv.out.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    // The row is the word, then its twelve flags, then the text: fourteen fields for word 86.
    EXPECT_EQ(lines[1], QStringLiteral("86,0,1,1,0,1,0,1,0,0,0,0,0,上午迟到/"));
}

// Refused words: non-numbers, values needing more than 32 bits (4294967296 and 0x100000000 are
// both 2 to the 32nd), an empty argument and a decimal. Each is a usage error with nothing on
// stdout.
TEST(KqctlDecode, RefusesWhatIsNoWord)
{
    for (const char *word : {"abc", "4294967296", "0x100000000", "", "8.5"}) {
        const RunResult r = Home::RunIn({QStringLiteral("decode"), QString::fromLatin1(word)});
        EXPECT_EQ(r.code, kqctl::kExitUsage) << word;
        EXPECT_TRUE(r.out.isEmpty()) << word;
        EXPECT_TRUE(r.err.startsWith("kqctl: ")) << word;
        // Exactly one newline: the refusal is a single "kqctl: " line.
        EXPECT_EQ(r.err.count('\n'), 1) << word;
    }
}

TEST(KqctlMonth, ShowsTheAttendanceMonthWithRemarksAndCorrections)
{
    Home home; // cutoff 25: month 3 of 2023 runs from 26 February to 25 March
    const int n = home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"));
    // SetWord takes record, month, position and word; with cutoff 25, position 1 is 26 February,
    // so position 3 is 28 February, as the CSV row below shows.
    home.SetWord(n, 3, 2, 85);                             // Monday 27 February
    home.SetWord(n, 3, 3, 84);                             // morning arrival missing ...
    home.SetRemark(n, 3, 3, QStringLiteral("@上午补卡"));  // ... and corrected
    home.SetRemark(n, 3, 4, QStringLiteral("＠上午请假")); // full-width: no correction
    // Position 29 lies past the 28 days of this month, so the days array of 28 entries never shows
    // it.
    home.SetWord(n, 3, 29, 85);                            // beyond the month's 28 days

    // The staff number is given with a space in front and one inside, yet the answer must name
    // member 1001.
    const RunResult r = home.Run({QStringLiteral("month"), QStringLiteral(" 10 01"), QStringLiteral("3"),
                                  QStringLiteral("--year"), QStringLiteral("2023"),
                                  QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonObject json = r.Json();
    EXPECT_EQ(json.value(QStringLiteral("staff_number")).toString(), QStringLiteral("1001"));
    EXPECT_EQ(json.value(QStringLiteral("name")).toString(), QStringLiteral("张三"));
    EXPECT_EQ(json.value(QStringLiteral("first_day")).toString(), QStringLiteral("2023-02-26"));
    EXPECT_EQ(json.value(QStringLiteral("last_day")).toString(), QStringLiteral("2023-03-25"));
    const QJsonArray days = json.value(QStringLiteral("days")).toArray();
    // 26 February to 25 March 2023 is 3 days plus 25 days, so 28 entries.
    ASSERT_EQ(days.size(), 28);
    const QJsonObject first = days[0].toObject();
    EXPECT_EQ(first.value(QStringLiteral("date")).toString(), QStringLiteral("2023-02-26"));
    // 26 February 2023 is a Sunday, so weekday 0 stands for Sunday and the day is a rest day.
    EXPECT_EQ(first.value(QStringLiteral("weekday")).toInt(), 0);
    EXPECT_TRUE(first.value(QStringLiteral("rest_day")).toBool());
    // A day without remark carries a json null, not an empty string.
    EXPECT_TRUE(first.value(QStringLiteral("remark")).isNull());
    const QJsonObject third = days[2].toObject();
    EXPECT_EQ(third.value(QStringLiteral("position")).toInt(), 3);
    EXPECT_EQ(third.value(QStringLiteral("word")).toInt(), 84);
    EXPECT_EQ(third.value(QStringLiteral("text")).toString(), QStringLiteral("上午上班空缺/"));
    EXPECT_EQ(third.value(QStringLiteral("remark")).toString(), QStringLiteral("@上午补卡"));
    // A remark starting with the ASCII '@' yields a correction of '@' and the next character; the
    // full-width '＠' on the fourth day yields null.
    EXPECT_EQ(third.value(QStringLiteral("correction")).toString(), QStringLiteral("@上"));
    // The correction fills the missing morning arrival of word 84: the day counts 4 normal and 0
    // vacancy.
    EXPECT_EQ(third.value(QStringLiteral("normal")).toInt(), 4);
    EXPECT_EQ(third.value(QStringLiteral("vacancy")).toInt(), 0);
    const QJsonObject fourth = days[3].toObject();
    EXPECT_EQ(fourth.value(QStringLiteral("remark")).toString(), QStringLiteral("＠上午请假"));
    EXPECT_TRUE(fourth.value(QStringLiteral("correction")).isNull());

    // The totals are the summary's of the same days, up to yesterday: today
    // (10 March, at nine) and the days to come count nothing.
    const auto same = kq::ReadAttendanceMonth(home.attendance.Read(n), {3, 2023}, 25, kq::RestDayRule(600),
                                              home.remarks, QDate(2023, 3, 9));
    // Index 0 is 26 February, so index 11 is Thursday 9 March (yesterday, no word: all 4 places
    // vacant), index 12 is today and index 16 is 14 March; neither of the last two counts.
    // toInt(-1) makes a missing key fail.
    EXPECT_EQ(days[16].toObject().value(QStringLiteral("vacancy")).toInt(-1), 0); // Tuesday 14 March
    EXPECT_EQ(days[12].toObject().value(QStringLiteral("vacancy")).toInt(-1), 0); // today
    EXPECT_EQ(days[11].toObject().value(QStringLiteral("vacancy")).toInt(-1), 4); // yesterday
    // Expected totals come from the library over the days as read up to 9 March, the same cut the
    // command applies for today.
    const kq::MonthTotals want = kq::SummariseMonth(same);
    const QJsonObject totals = json.value(QStringLiteral("totals")).toObject();
    EXPECT_EQ(totals.value(QStringLiteral("normal")).toDouble(), want.normal);
    EXPECT_EQ(totals.value(QStringLiteral("vacancy")).toDouble(), want.vacancy);
    // AttendanceRate gives an optional-like value; here it must hold a rate, and the command's
    // json rate must equal it.
    EXPECT_DOUBLE_EQ(totals.value(QStringLiteral("rate")).toDouble(), *kq::AttendanceRate(want));

    // CSV: one line a day under the headings.
    const RunResult csv = home.Run({QStringLiteral("month"), QStringLiteral("1001"), QStringLiteral("3"),
                                    QStringLiteral("--year=2023"), QStringLiteral("--format=csv")});
    ASSERT_TRUE(csv.out.startsWith(kBom));
    const QStringList lines =
        QString::fromUtf8(csv.out.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // A heading line plus one line for each of the 28 days.
    ASSERT_EQ(lines.size(), 29);
    // Dates are written without zero padding, and the remark and correction cells, which start
    // with '@', get a leading apostrophe.
    EXPECT_TRUE(
        lines[3].startsWith(QStringLiteral("2023-2-28,星期二,3,,84,上午上班空缺/,'@上午补卡,'@上,4,")));
}

TEST(KqctlMonth, AMonthWithoutYearIsTheLatestThatHasStarted)
{
    Home home;
    const int n = home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"));
    home.SetWord(n, 3, 2, 85);
    home.SetYear(n, 3, 2023);
    // For each clock date: the year the command should pick for month 3, and the word it should
    // show at position 2.
    struct Case
    {
        QDate today;
        int year;
        int word;
    };
    // Month 3 of 2023 starts on 26 February 2023; before that, month 3 is
    // last year's, which the stamp says this record does not hold.
    const Case cases[] = {
        {QDate(2023, 3, 10), 2023, 85}, {QDate(2023, 2, 26), 2023, 85}, {QDate(2023, 2, 25), 2022, 0}};
    // On 25 February 2023, month 3 of 2023 has not started, so 2022 is chosen; the record is
    // stamped 2023 for month 3, so position 2 shows 0 instead of 85.
    for (const Case &c : cases) {
        const RunResult r = home.Run({QStringLiteral("month"), QStringLiteral("1001"), QStringLiteral("3"),
                                      QStringLiteral("--format"), QStringLiteral("json")},
                                     c.today);
        ASSERT_EQ(r.code, 0);
        const QJsonObject json = r.Json();
        EXPECT_EQ(json.value(QStringLiteral("year")).toInt(), c.year) << c.today.toString().toStdString();
        EXPECT_EQ(
            json.value(QStringLiteral("days")).toArray()[1].toObject().value(QStringLiteral("word")).toInt(),
            c.word);
    }
}

TEST(KqctlMonth, ReportsWhatItCannotShow)
{
    Home home;
    home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"));
    struct Case
    {
        QStringList args;
        int code;
        // The expected message is a UTF-16 literal, converted with fromUtf16 before the search in
        // stderr.
        const char16_t *message;
    };
    const Case cases[] = {
        {{QStringLiteral("month"), QStringLiteral("9999"), QStringLiteral("3")},
         kqctl::kExitError,
         u"未找到工号 9999"},
        {{QStringLiteral("month"), QStringLiteral("1001"), QStringLiteral("13")},
         kqctl::kExitUsage,
         u"月份无效"},
        {{QStringLiteral("month"), QStringLiteral("1001")}, kqctl::kExitUsage, u"缺少参数"},
        {{QStringLiteral("month"), QStringLiteral("1001"), QStringLiteral("3"), QStringLiteral("--all")},
         kqctl::kExitUsage,
         u"不接受选项 --all"},
        {{QStringLiteral("month"), QStringLiteral("1001"), QStringLiteral("3"), QStringLiteral("--year"),
          QStringLiteral("20x3")},
         kqctl::kExitUsage,
         u"年份无效"},
        {{QStringLiteral("month"), QStringLiteral("1001"), QStringLiteral("3"), QStringLiteral("--format"),
          QStringLiteral("xml")},
         kqctl::kExitUsage,
         u"未知的输出格式"},
    };
    // Every case must fail with its own exit code, print nothing on stdout and write a single
    // stderr line that holds the message.
    for (const Case &c : cases) {
        const RunResult r = home.Run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(QString::fromUtf16(c.message))) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1);
    }
}

TEST(KqctlSummary, TotalsEachMemberAndEachDepartment)
{
    // Cutoff 31 makes month 6 the calendar June, so position p is 30 June's day p.
    Home home(31); // month 6 of 2023 is the calendar June: 22 working days
    const int a = home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"));
    const int b = home.Add(QStringLiteral("1002"), QStringLiteral("李四"), QStringLiteral("车间"));
    // A department typed with spaces; its row reports "办公室" and it is counted with the office
    // below.
    const int c = home.Add(QStringLiteral("1003"), QStringLiteral("王五"), QStringLiteral(" 办公 室"));
    const int d = home.Add(QStringLiteral("1004"), QStringLiteral("赵六"), QStringLiteral("办公室"));
    for (int p = 1; p <= 30; ++p) {
        home.SetWord(a, 6, p, 85);
        home.SetWord(b, 6, p, 86);
    }
    // Member c has one word at position 1 only; the remaining days are what the summary makes of
    // empty positions.
    home.SetWord(c, 6, 1, 768);
    // A deleted member is left out of its department.
    kq::StaffRecord deleted = home.staff.Read(d);
    // A staff number of "***" marks the record deleted; the summary must leave d out, which gives
    // three rows.
    deleted.staffNumber = QStringLiteral("***");
    ASSERT_TRUE(home.staff.Write(d, deleted).ok());

    // June 2023 has ended by then: every day is counted.
    const QDate today(2023, 7, 3);
    const RunResult r = home.Run({QStringLiteral("summary"), QStringLiteral("6"), QStringLiteral("--year"),
                                  QStringLiteral("2023"), QStringLiteral("--format"), QStringLiteral("json")},
                                 today);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonArray rows = r.Json().value(QStringLiteral("rows")).toArray();
    // Both office members come before the workshop row, 1001 before 1003.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].toObject().value(QStringLiteral("staff_number")).toString(), QStringLiteral("1001"));
    EXPECT_EQ(rows[1].toObject().value(QStringLiteral("staff_number")).toString(), QStringLiteral("1003"));
    EXPECT_EQ(rows[1].toObject().value(QStringLiteral("department")).toString(), QStringLiteral("办公室"));
    EXPECT_EQ(rows[2].toObject().value(QStringLiteral("department")).toString(), QStringLiteral("车间"));
    for (const auto &row : rows) {
        const QJsonObject o = row.toObject();
        // Maps each row back to its record; any number but 1001 or 1002 is taken as member c.
        const int recordNo = o.value(QStringLiteral("staff_number")).toString() == QStringLiteral("1001") ? a
                             : o.value(QStringLiteral("staff_number")).toString() == QStringLiteral("1002")
                                 ? b
                                 : c;
        // The expected totals use the same cutoff and rest-day rule without a today, matching a
        // month that ended before 3 July.
        const kq::MonthTotals want = kq::SummariseMonth(home.attendance.Read(recordNo), {6, 2023}, 31,
                                                        kq::RestDayRule(600), home.remarks);
        EXPECT_EQ(o.value(QStringLiteral("normal")).toDouble(), want.normal);
        EXPECT_EQ(o.value(QStringLiteral("late")).toDouble(), want.late);
        EXPECT_EQ(o.value(QStringLiteral("early")).toDouble(), want.early);
        EXPECT_EQ(o.value(QStringLiteral("vacancy")).toDouble(), want.vacancy);
        EXPECT_EQ(o.value(QStringLiteral("absence")).toDouble(), want.absence);
        EXPECT_DOUBLE_EQ(o.value(QStringLiteral("rate")).toDouble(), *kq::AttendanceRate(want));
    }
    const QJsonArray totals = r.Json().value(QStringLiteral("department_totals")).toArray();
    // Two departments; the office counts two members, not three, and its normal figure is the sum
    // of its two rows.
    ASSERT_EQ(totals.size(), 2);
    const QJsonObject office = totals[0].toObject();
    EXPECT_EQ(office.value(QStringLiteral("members")).toInt(), 2);
    EXPECT_EQ(office.value(QStringLiteral("normal")).toDouble(),
              rows[0].toObject().value(QStringLiteral("normal")).toDouble() +
                  rows[1].toObject().value(QStringLiteral("normal")).toDouble());

    // On screen and in CSV each department ends with its totals row.
    const RunResult csv =
        home.Run({QStringLiteral("summary"), QStringLiteral("6"), QStringLiteral("--year=2023"),
                  QStringLiteral("--department"), QStringLiteral("车间"), QStringLiteral("--format=csv")},
                 today);
    ASSERT_EQ(csv.code, 0);
    const QStringList lines =
        QString::fromUtf8(csv.out.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // With the department filter: heading, the one member of the workshop, then the department's
    // totals row.
    ASSERT_EQ(lines.size(), 3);
    const kq::MonthTotals late =
        kq::SummariseMonth(home.attendance.Read(b), {6, 2023}, 31, kq::RestDayRule(600), home.remarks);
    // Columns are number, name, department, normal, late, early, vacancy, absence and rate; early
    // and absence are expected to be 0 for word 86.
    EXPECT_EQ(lines[1], QStringLiteral("1002,李四,车间,%1,%2,0,%3,0,%4")
                            .arg(kq::NumberText(late.normal), kq::NumberText(late.late),
                                 kq::NumberText(late.vacancy), kq::RateText(late)));
    // The totals row has an empty staff number and a label in the name column.
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral(",部门月计,车间,")));

    const RunResult unknown = home.Run({QStringLiteral("summary"), QStringLiteral("6"),
                                        QStringLiteral("--department"), QStringLiteral("财务")});
    // An unknown department is a plain error, not a usage error.
    EXPECT_EQ(unknown.code, kqctl::kExitError);
    EXPECT_TRUE(QString::fromUtf8(unknown.err).contains(QStringLiteral("没有部门“财务”")));
}

TEST(KqctlSummary, TodayCountsOnceItsLastPunchWindowHasClosed)
{
    // Cutoff 31; Wednesday 20 March 2024. The member punched every working
    // day before today on time and nothing yet today.
    Home home(31);
    const int n = home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"));
    home.SetYear(n, 3, 2024);
    // dayOfWeek below 6 keeps Monday to Friday; 1 to 19 March 2024 holds 13 such days, 4 places
    // each, hence 52 normal. Once today counts, its 4 vacancies give 52 of 56, shown as 92.9%.
    for (int day = 1; day < 20; ++day) {
        if (QDate(2024, 3, day).dayOfWeek() < 6)
            home.SetWord(n, 3, day, 85);
    }
    const QStringList summary = {QStringLiteral("summary"), QStringLiteral("3"), QStringLiteral("--format"),
                                 QStringLiteral("csv")};
    struct Case
    {
        const char *what;
        QDateTime clock;
        QStringList today;
        const char *line;
    };
    // Clock times at 18:10 and before leave today out; at 18:11 it counts. With --today, the given
    // date or moment replaces the clock's 2030 date.
    const Case cases[] = {
        {"at 05:34", QDateTime(QDate(2024, 3, 20), QTime(5, 34)), {}, "1001,张三,办公室,52,0,0,0,0,100%"},
        {"in the last window",
         QDateTime(QDate(2024, 3, 20), QTime(18, 10)),
         {},
         "1001,张三,办公室,52,0,0,0,0,100%"},
        {"after the last window",
         QDateTime(QDate(2024, 3, 20), QTime(18, 11)),
         {},
         "1001,张三,办公室,52,0,0,4,0,92.9%"},
        // --today alone is the start of the day; with a time, that moment.
        {"--today",
         QDateTime(QDate(2030, 1, 1), QTime(12, 0)),
         {QStringLiteral("--today"), QStringLiteral("2024-3-20")},
         "1001,张三,办公室,52,0,0,0,0,100%"},
        {"--today at 18:30",
         QDateTime(QDate(2030, 1, 1), QTime(12, 0)),
         {QStringLiteral("--today"), QStringLiteral("2024-03-20T18:30")},
         "1001,张三,办公室,52,0,0,4,0,92.9%"},
        {"--today at 9:00",
         QDateTime(QDate(2030, 1, 1), QTime(12, 0)),
         {QStringLiteral("--today"), QStringLiteral("2024-03-20 9:00")},
         "1001,张三,办公室,52,0,0,0,0,100%"},
    };
    // Home::Run in this file only takes a date, so each case calls RunKqctl directly with a
    // FakeClock that also sets the time of day.
    for (const Case &c : cases) {
        QStringList args = summary + c.today;
        args << QStringLiteral("--home") << home.dir.path();
        QBuffer out;
        QBuffer err;
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        const kq::test::FakeClock clock(c.clock);
        kqctl::ToolIo io;
        io.out = &out;
        io.err = &err;
        io.clock = &clock;
        ASSERT_EQ(kqctl::RunKqctl(args, io), 0) << c.what << ": " << err.data().toStdString();
        const QStringList lines = QString::fromUtf8(out.data().mid(3)).split(QStringLiteral("\r\n"));
        ASSERT_GE(lines.size(), 2) << c.what;
        EXPECT_EQ(lines[1], QString::fromUtf8(c.line)) << c.what;
    }
    // An hour of 25 makes --today a usage error.
    const RunResult bad = home.Run({QStringLiteral("summary"), QStringLiteral("3"), QStringLiteral("--today"),
                                    QStringLiteral("2024-3-20T25:00")});
    EXPECT_EQ(bad.code, kqctl::kExitUsage);
}

TEST(KqctlSummary, RatesReadAsAPersonReadsThemAndJsonKeepsTheValue)
{
    // June 2023, cutoff 31: 22 working days; one missing punch in 88 places.
    Home home(31);
    const int n = home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"));
    for (int p = 1; p <= 30; ++p) {
        if (QDate(2023, 6, p).dayOfWeek() < 6)
            home.SetWord(n, 6, p, p == 5 ? 84 : 85);
    }
    const QDate today(2023, 7, 3);
    const QStringList summary = {QStringLiteral("summary"), QStringLiteral("6"),
                                 QStringLiteral("--year=2023")};
    const RunResult csv = home.Run(summary + QStringList{QStringLiteral("--format=csv")}, today);
    ASSERT_EQ(csv.code, 0) << csv.Err().toStdString();
    EXPECT_TRUE(csv.Out().contains(QStringLiteral("1001,张三,办公室,87,0,0,1,0,98.9%\r\n")))
        << csv.Out().toStdString();
    const RunResult table = home.Run(summary, today);
    ASSERT_EQ(table.code, 0);
    EXPECT_TRUE(table.Out().contains(QStringLiteral("98.9%"))) << table.Out().toStdString();
    // Neither the table nor the month view shows the two-decimal value.
    EXPECT_FALSE(table.Out().contains(QStringLiteral("98.86")));
    const RunResult month = home.Run(
        {QStringLiteral("month"), QStringLiteral("1001"), QStringLiteral("6"), QStringLiteral("--year=2023")},
        today);
    EXPECT_TRUE(month.Out().contains(QStringLiteral("全勤率 98.9%"))) << month.Out().toStdString();
    const RunResult json = home.Run(summary + QStringList{QStringLiteral("--format=json")}, today);
    const double rate =
        json.Json()[QStringLiteral("rows")].toArray().at(0).toObject()[QStringLiteral("rate")].toDouble();
    // JSON keeps the unrounded rate, 87 / 88 times 100.
    EXPECT_DOUBLE_EQ(rate, 87.0 / 88.0 * 100);
}

TEST(KqctlSummary, AMemberWithoutAttendanceRecordHasNoFigures)
{
    Home home;
    const int n = home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("仓库"));
    kq::StaffRecord r = home.staff.Read(n);
    // RecordNo 0 leaves the member without an attendance record: its row has null figures and
    // rate, while the department total shows 0 normal and a null rate.
    r.recordNo = 0;
    ASSERT_TRUE(home.staff.Write(n, r).ok());
    const RunResult out =
        home.Run({QStringLiteral("summary"), QStringLiteral("3"), QStringLiteral("--format=json")});
    ASSERT_EQ(out.code, 0);
    const QJsonObject row = out.Json().value(QStringLiteral("rows")).toArray()[0].toObject();
    EXPECT_TRUE(row.value(QStringLiteral("normal")).isNull());
    EXPECT_TRUE(row.value(QStringLiteral("rate")).isNull());
    const QJsonObject total = out.Json().value(QStringLiteral("department_totals")).toArray()[0].toObject();
    EXPECT_EQ(total.value(QStringLiteral("normal")).toDouble(), 0);
    EXPECT_TRUE(total.value(QStringLiteral("rate")).isNull());
}

TEST(KqctlStaff, ListsAndExportsTheRegister)
{
    Home home;
    // A staff number typed with a leading space, which the export must keep.
    home.Add(QStringLiteral(" 1001"), QStringLiteral("张三"), QStringLiteral("办公室"));
    const int gone = home.Add(QStringLiteral("1002"), QStringLiteral("李四"), QStringLiteral("车间"));
    home.Add(QStringLiteral("1003"), QStringLiteral("王,五"), QStringLiteral("车间"));
    kq::StaffRecord r = home.staff.Read(gone);
    r.staffNumber = QStringLiteral("***");
    ASSERT_TRUE(home.staff.Write(gone, r).ok());

    const RunResult list =
        home.Run({QStringLiteral("staff"), QStringLiteral("list"), QStringLiteral("--format=json")});
    ASSERT_EQ(list.code, 0);
    const QJsonArray live = list.Json().value(QStringLiteral("staff")).toArray();
    // The deleted member is left out of the default list; members take records 2, 3 and 4 in the
    // order added, so 1003 is record 4.
    ASSERT_EQ(live.size(), 2);
    EXPECT_EQ(live[0].toObject().value(QStringLiteral("staff_number")).toString(), QStringLiteral("1001"));
    EXPECT_EQ(live[1].toObject().value(QStringLiteral("record_no")).toInt(), 4);
    const RunResult all = home.Run({QStringLiteral("staff"), QStringLiteral("list"), QStringLiteral("--all"),
                                    QStringLiteral("--format=json")});
    const QJsonArray every = all.Json().value(QStringLiteral("staff")).toArray();
    ASSERT_EQ(every.size(), 3);
    // --all lists the deleted member too, in its place, flagged as deleted.
    EXPECT_TRUE(every[1].toObject().value(QStringLiteral("deleted")).toBool());

    const RunResult csv = home.Run({QStringLiteral("staff"), QStringLiteral("export")});
    ASSERT_EQ(csv.code, 0);
    ASSERT_TRUE(csv.out.startsWith(kBom));
    const QStringList lines =
        QString::fromUtf8(csv.out.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The export is a heading plus the two live members; the deleted one is not exported.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("姓名,民族,性别,身份证号,文化程度,从事专业,联系方式,工龄起计,职工工号,"
                                       "所在部门,聘任岗位,工资级别"));
    // The fill is gone, what was typed in front stays (quoted).
    EXPECT_EQ(lines[1], QStringLiteral("张三,,,,,,,2003-9-1,\" 1001\",办公室,,0"));
    // A name holding a comma is quoted so the row keeps twelve fields.
    EXPECT_EQ(lines[2], QStringLiteral("\"王,五\",,,,,,,2003-9-1,1003,车间,,0"));
}
