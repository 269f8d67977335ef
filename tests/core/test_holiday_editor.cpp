// The holiday window's work on the calendar, without the window: the dates
// a user types, the years offered, and a calendar file imported.
#include "core/records/Holidays.h"
#include "core/shell/Session.h"
#include "core/sysdef/HolidayEditor.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace kq;

// HolidayDateTyped takes a dash, slash or dot between the parts, spaces around them, and the 年月日
// form. Mixed marks, impossible dates, month-first order and empty text get the format message.
// Years outside 1900 to 9999, including a five-digit year, get the range message.
TEST(HolidayEditor, TakesTheDatesUsersTypeAndNamesTheYearsAllowed)
{
    const QString format = QStringLiteral("无效，应为 年-月-日");
    const QString range = QStringLiteral("年份超出范围：节假日只能记 1900—9999 年的日期");
    struct Case
    {
        const char16_t *typed;
        QDate date;            // when taken
        // Null means the text must be taken; otherwise it points at text the error must contain.
        const QString *reason; // the message's telling part when refused
    };
    const Case cases[] = {
        {u"2026-12-25", QDate(2026, 12, 25), nullptr},
        {u"2026/12/25", QDate(2026, 12, 25), nullptr},
        {u"2026.12.25", QDate(2026, 12, 25), nullptr},
        {u" 2026 / 1 / 5 ", QDate(2026, 1, 5), nullptr},
        {u"2026年12月25日", QDate(2026, 12, 25), nullptr},
        {u"1900-1-1", QDate(1900, 1, 1), nullptr},
        {u"9999-12-31", QDate(9999, 12, 31), nullptr},
        {u"1899-12-31", {}, &range},
        {u"0-1-1", {}, &range},
        {u"20261-1-1", {}, &range},
        {u"2026/12-25", {}, &format}, // one kind of mark in a date
        {u"2026-02-30", {}, &format},
        {u"2026-13-01", {}, &format},
        {u"12/25/2026", {}, &format},
        {u"", {}, &format},
    };
    for (const Case &c : cases) {
        const QString typed = QString::fromUtf16(c.typed);
        const Result<QDate> got = HolidayDateTyped(typed);
        if (!c.reason) {
            ASSERT_TRUE(got.ok()) << typed.toStdString() << ": " << got.error().toStdString();
            EXPECT_EQ(*got, c.date) << typed.toStdString();
        } else {
            ASSERT_FALSE(got.ok()) << typed.toStdString();
            EXPECT_TRUE(got.error().contains(*c.reason)) << got.error().toStdString();
            // The refusal quotes the typed text, trimmed, as well as the reason.
            EXPECT_TRUE(got.error().contains(typed.trimmed())) << got.error().toStdString();
        }
    }
}

// The file's only year is 2031, and it is offered on a plain June day, so a year found in the file
// is offered. A year after the last shipped one is offered from 1 December of the year before: not
// on 30 November, but on 1 December and into the new year. On 31 December two years later, the
// following year is offered too. Two years ahead is not offered in January.
TEST(HolidayEditor, OffersNextYearFromDecemberAndEveryYearOfTheFile)
{
    test::TempDir data;
    data.write(QStringLiteral("KQ_JJR.TXT"), "2031-10-01 off 国庆节\n");
    Session session;
    session.dataDir = data.path();
    HolidayEditor editor(session);
    ASSERT_TRUE(editor.Load().ok());
    const QList<int> shipped = ShippedHolidays().Years();
    ASSERT_FALSE(shipped.isEmpty());
    // Every case counts from the last shipped year rather than from a fixed year.
    const int last = shipped.back();
    struct Case
    {
        QDate today;
        int year;
        bool offered;
    };
    const Case cases[] = {
        {QDate(last, 11, 30), last + 1, false},    {QDate(last, 12, 1), last + 1, true},
        {QDate(last + 1, 1, 2), last + 1, true},   {QDate(last + 1, 1, 2), last + 2, false},
        {QDate(last + 2, 12, 31), last + 3, true}, {QDate(last, 6, 1), 2031, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(editor.Years(c.today).contains(c.year), c.offered)
            << c.today.toString(Qt::ISODate).toStdString() << " " << c.year;
}

TEST(HolidayEditor, ImportsAFileAsTheToolDoes)
{
    test::TempDir data;
    test::TempDir elsewhere;
    data.write(QStringLiteral("KQ_JJR.TXT"), "# 本单位\n2026-10-01 off 国庆节\n2026-10-08 off 自定\n");
    elsewhere.write(QStringLiteral("jjr.txt"), "# 下发的安排\n2026-10-01 off 国庆节\n2026-10-08 work 补班\n"
                                               "2027-01-01 off 元旦\n");
    Session session;
    session.dataDir = data.path();
    HolidayEditor editor(session);
    ASSERT_TRUE(editor.Load().ok());

    // Against the loaded file, 2026-10-01 is identical (unchanged), 2026-10-08 goes from off to
    // work (changed) and 2027-01-01 is new (added). years lists both years the import file spans.
    const Result<HolidayEditor::FileImport> read =
        editor.ReadImportFile(elsewhere.file(QStringLiteral("jjr.txt")));
    ASSERT_TRUE(read.ok()) << read.error().toStdString();
    EXPECT_EQ(read->count.added, 1);
    EXPECT_EQ(read->count.changed, 1);
    EXPECT_EQ(read->count.unchanged, 1);
    EXPECT_EQ(read->years, (QList<int>{2026, 2027}));
    EXPECT_TRUE(read->Changes());
    const QString question = HolidayEditor::ImportQuestion(*read);
    // The question counts all three dates of the file, not only those that differ.
    EXPECT_TRUE(question.contains(QStringLiteral("2026—2027 年的 3 个日期"))) << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("新增 1 天，修改 1 天"))) << question.toStdString();
    // Reading writes nothing.
    EXPECT_EQ(data.read(QStringLiteral("KQ_JJR.TXT")),
              QByteArray("# 本单位\n2026-10-01 off 国庆节\n2026-10-08 off 自定\n"));

    ASSERT_TRUE(editor.Import(*read).ok());
    // The data file keeps its own comment and line order, drops the import file's comment,
    // rewrites 2026-10-08 in place and appends the new date.
    EXPECT_EQ(data.read(QStringLiteral("KQ_JJR.TXT")),
              QByteArray("# 本单位\n2026-10-01 off 国庆节\n2026-10-08 work 补班\n2027-01-01 off 元旦\n"));
    // Importing also renews the session's rest rule: the new holiday is a rest day, and
    // 2026-10-08, now marked work, is not.
    EXPECT_TRUE(session.RestRule().IsRestDay(QDate(2027, 1, 1)));
    EXPECT_FALSE(session.RestRule().IsRestDay(QDate(2026, 10, 8)));

    // The same file again changes nothing; a file with a bad line, none
    // that cannot be read, and a file of comments alone are refused with
    // the file named.
    const Result<HolidayEditor::FileImport> again =
        editor.ReadImportFile(elsewhere.file(QStringLiteral("jjr.txt")));
    ASSERT_TRUE(again.ok());
    EXPECT_FALSE(again->Changes());
    elsewhere.write(QStringLiteral("bad.txt"), "2026-10-01 off\n2026/10/02 off\n");
    elsewhere.write(QStringLiteral("notes.txt"), "# 只有注释\n");
    struct Refusal
    {
        const char *file;
        const char16_t *says;
    };
    for (const Refusal &r :
         {Refusal{"bad.txt", u"bad.txt:2: 日期无效"}, Refusal{"missing.txt", u"无法打开文件"},
          Refusal{"notes.txt", u"notes.txt 中没有日期"}}) {
        const Result<HolidayEditor::FileImport> refused =
            editor.ReadImportFile(elsewhere.file(QString::fromLatin1(r.file)));
        ASSERT_FALSE(refused.ok()) << r.file;
        EXPECT_TRUE(refused.error().contains(QString::fromUtf16(r.says))) << refused.error().toStdString();
    }
}

// into and from share 2025-10-01 unchanged and differ on 2025-10-02 (off against work); from also
// adds 2025-10-03 and 2026-01-01. An empty year list takes every year: 2 added, 1 changed, 1
// unchanged. {2025} leaves out the 2026 date, {2026} has only that addition, and {2024} matches
// nothing.
TEST(HolidayEditor, CountsAnImportAsTheToolReportsIt)
{
    const Result<HolidayCalendar> into =
        HolidayCalendar::Parse("2025-10-01 off 国庆节\n2025-10-02 off\n", QStringLiteral("a"));
    const Result<HolidayCalendar> from = HolidayCalendar::Parse(
        "2025-10-01 off 国庆节\n2025-10-02 work\n2025-10-03 off\n2026-01-01 off\n", QStringLiteral("b"));
    ASSERT_TRUE(into.ok() && from.ok());
    struct Case
    {
        QList<int> years;
        int added, changed, unchanged;
    };
    for (const Case &c :
         {Case{{}, 2, 1, 1}, Case{{2025}, 1, 1, 1}, Case{{2026}, 1, 0, 0}, Case{{2024}, 0, 0, 0}}) {
        const HolidayImportCount n = CountHolidayImport(*into, *from, c.years);
        EXPECT_EQ(n.added, c.added);
        EXPECT_EQ(n.changed, c.changed);
        EXPECT_EQ(n.unchanged, c.unchanged);
        // Each case copies the calendar, so every import starts from the same dates.
        HolidayCalendar imported = *into;
        // ImportHolidays returns the number of dates it set, the additions plus the changes,
        // leaving out the unchanged ones.
        EXPECT_EQ(ImportHolidays(imported, *from, c.years), c.added + c.changed);
    }
}
