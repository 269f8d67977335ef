// What the holiday calendar's readers take in and what its writers put out:
// regular files only and never more than the reader's cap, every kind of
// line end, and an import that places dates as single additions would.
#include "core/records/Holidays.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace kq;

namespace {

// The readers' cap: a calendar is a few lines a year.
constexpr qint64 kCap = 4 * 1024 * 1024;

// A date line of 136 bytes: a name of 40 Chinese characters.
QByteArray LongLine(const QDate &date)
{
    // Each of the 40 repeated characters takes three bytes in UTF-8, so the name alone is 120 of
    // the line's bytes.
    return HolidayDateText(date).toUtf8() + " off " + QString(40, QChar(0x5047)).toUtf8() + '\n';
}

// Makes count consecutive days from first, one long line each. 20000 lines come to 2,720,000
// bytes, inside the 4,194,304-byte cap, while two such sets together exceed it.
QByteArray LongLines(const QDate &first, int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += LongLine(first.addDays(i));
    return bytes;
}

// The FIFO gets owner-only read and write. An ASSERT here returns only from this helper, but the
// calling test still records the failure.
void MakeFifo(const QString &path)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
}

void MakeLink(const QString &target, const QString &path)
{
    ASSERT_TRUE(QFile::link(target, path));
}

} // namespace

// Each case plants something other than a regular file at the calendar's path, in a fresh
// directory. Both LoadHolidayCalendar and LoadRestDayRule must refuse it. A link is refused as a
// link whatever it points at, even a valid calendar or nothing at all.
TEST(HolidayInput, TheCalendarIsReadOnlyFromARegularFileUnderItsName)
{
    test::TempDir elsewhere;
    elsewhere.write(QStringLiteral("good.txt"), "2025-10-01 off 国庆节\n");
    struct Case
    {
        const char *what;
        std::function<void(const QString &path)> plant;
        const char16_t *says;
    };
    const Case cases[] = {
        {"a link to /dev/zero", [](const QString &p) { MakeLink(QStringLiteral("/dev/zero"), p); },
         u"符号链接"},
        {"a FIFO", [](const QString &p) { MakeFifo(p); }, u"不是普通文件"},
        {"a directory", [](const QString &p) { QDir().mkpath(p); }, u"不是普通文件"},
        {"a link to a good calendar",
         [&](const QString &p) { MakeLink(elsewhere.file(QStringLiteral("good.txt")), p); }, u"符号链接"},
        {"a link leading nowhere",
         [&](const QString &p) { MakeLink(elsewhere.file(QStringLiteral("none")), p); }, u"符号链接"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir data;
        c.plant(HolidayCalendarPath(data.path()));
        const Result<HolidayCalendar> loaded = LoadHolidayCalendar(data.path());
        ASSERT_FALSE(loaded.ok());
        EXPECT_TRUE(loaded.error().contains(QString::fromUtf16(c.says))) << loaded.error().toStdString();
        EXPECT_TRUE(loaded.error().contains(QStringLiteral("KQ_JJR.TXT"))) << loaded.error().toStdString();
        // Every count stops at it, as at any calendar it cannot read.
        const Result<RestDayRule> rule = LoadRestDayRule(data.path(), 600);
        ASSERT_FALSE(rule.ok());
        // The rest rule's refusal is exactly CalendarRefusal of the load error, so both report the
        // same cause.
        EXPECT_EQ(rule.error(), CalendarRefusal(loaded.error()));
    }
    // No file at all is the weekdays alone.
    test::TempDir none;
    // A missing file, unlike a non-regular one, is not an error.
    const Result<HolidayCalendar> empty = LoadHolidayCalendar(none.path());
    ASSERT_TRUE(empty.ok()) << empty.error().toStdString();
    EXPECT_TRUE(empty->IsEmpty());
}

// ReadHolidayFile applies the same regular-file rule to a file chosen for import, adds the size
// cap, and names the path with native separators.
TEST(HolidayInput, AFileToImportIsReadWhenRegularAndWithinTheCap)
{
    test::TempDir dir;
    MakeFifo(dir.file(QStringLiteral("fifo")));
    MakeLink(QStringLiteral("/dev/zero"), dir.file(QStringLiteral("zero-link")));
    QByteArray full = "2025-10-01 off 国庆节\n";
    // The 25-byte date line, kCap - 26 hash marks and a newline make exactly kCap bytes, and that
    // file is read. over.txt, one byte longer, is refused, so a file of exactly the cap is
    // allowed.
    full += QByteArray(kCap - full.size() - 1, '#') + '\n';
    dir.write(QStringLiteral("full.txt"), full);
    dir.write(QStringLiteral("over.txt"), full + "\n");
    struct Case
    {
        QString path;
        const char16_t *says; // nothing when read
    };
    // /dev/zero itself is refused as not regular, while a link to it is refused as a link.
    const Case cases[] = {
        {QStringLiteral("/dev/zero"), u"不是普通文件"},
        {dir.file(QStringLiteral("fifo")), u"不是普通文件"},
        {dir.file(QStringLiteral("zero-link")), u"符号链接"},
        {dir.file(QStringLiteral("over.txt")), u"过大"},
        {dir.file(QStringLiteral("full.txt")), nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const Result<HolidayCalendar> read = ReadHolidayFile(c.path);
        if (!c.says) {
            ASSERT_TRUE(read.ok()) << read.error().toStdString();
            // The line of hash marks is a comment, so the full-size file holds one date.
            EXPECT_EQ(read->Size(), 1);
            continue;
        }
        ASSERT_FALSE(read.ok());
        EXPECT_TRUE(read.error().contains(QString::fromUtf16(c.says))) << read.error().toStdString();
        EXPECT_TRUE(read.error().contains(QDir::toNativeSeparators(c.path))) << read.error().toStdString();
    }
}

// Every case holds the same three dates, ended by lone CRs, CR LF, LF or nothing, with blank lines
// and comments in between.
TEST(HolidayInput, ALoneCarriageReturnEndsALine)
{
    struct Case
    {
        QByteArray bytes;
        int dates;
    };
    const Case cases[] = {
        {"2025-10-01 off 国庆节\r2025-10-02 off 国庆节\r2025-10-11 work\r", 3},
        {"2025-10-01 off 国庆节\r\n2025-10-02 off 国庆节\n2025-10-11 work", 3},
        {"# 注释\r\r2025-10-01 off 国庆节\r2025-10-02 off 国庆节\r\n\r\n2025-10-11 work\n", 3},
    };
    const std::vector<HolidayEntry> want = {
        {QDate(2025, 10, 1), HolidayKind::Off, QStringLiteral("国庆节")},
        {QDate(2025, 10, 2), HolidayKind::Off, QStringLiteral("国庆节")},
        {QDate(2025, 10, 11), HolidayKind::Work, QString()},
    };
    for (const Case &c : cases) {
        const Result<HolidayCalendar> parsed = HolidayCalendar::Parse(c.bytes, QStringLiteral("F"));
        ASSERT_TRUE(parsed.ok()) << parsed.error().toStdString();
        EXPECT_EQ(parsed->Entries(), want) << c.bytes.toStdString();
        // Written back, every line ends as the file's own do, or with LF.
        const QByteArray written = parsed->ToBytes();
        EXPECT_EQ(HolidayCalendar::Parse(written, QStringLiteral("F"))->Entries(), want);
        EXPECT_FALSE(written.contains("\r\r")) << written.toStdString();
    }
    // A line's number counts a lone CR as an end, and CR LF as one.
    struct Refusal
    {
        QByteArray bytes;
        const char *message;
    };
    for (const Refusal &r :
         {Refusal{"2025-10-01 off\r\nbad\r\n", "F:2: 日期无效：“bad”（应为 年-月-日）"},
          Refusal{"2025-10-01 off\r\rbad\r", "F:3: 日期无效：“bad”（应为 年-月-日）"},
          Refusal{"2025-10-01 off\r2025-10-1 work\r", "F:2: 日期 2025-10-01 已在第 1 行"}}) {
        const Result<HolidayCalendar> parsed = HolidayCalendar::Parse(r.bytes, QStringLiteral("F"));
        ASSERT_FALSE(parsed.ok()) << r.bytes.toStdString();
        EXPECT_EQ(parsed.error(), QString::fromUtf8(r.message));
    }
}

// The cap also applies to writing: a merge that would exceed it is refused, and the file stays as
// it was, byte for byte.
TEST(HolidayInput, NothingIsWrittenThatTheReaderWouldRefuse)
{
    test::TempDir data;
    // 20000 days from 1950 end in 2004, long before the 2100 dates imported below, so all 20000
    // imported dates are new.
    const QByteArray before = LongLines(QDate(1950, 1, 1), 20000);
    data.write(QStringLiteral("KQ_JJR.TXT"), before);
    const Result<HolidayCalendar> loaded = LoadHolidayCalendar(data.path());
    ASSERT_TRUE(loaded.ok()) << loaded.error().toStdString();

    // An import file within the cap that would take the calendar beyond it.
    const Result<HolidayCalendar> more =
        HolidayCalendar::Parse(LongLines(QDate(2100, 1, 1), 20000), QStringLiteral("F"));
    ASSERT_TRUE(more.ok());
    HolidayCalendar merged = *loaded;
    ASSERT_EQ(ImportHolidays(merged, *more), 20000);
    // 2 × 20000 × 136 = 5,440,000 bytes, past the cap.
    ASSERT_GT(merged.ToBytes().size(), kCap);
    const Status saved = SaveHolidayCalendar(data.path(), merged);
    ASSERT_FALSE(saved.ok());
    EXPECT_TRUE(saved.error().contains(QStringLiteral("超过 %1 字节").arg(kCap)))
        << saved.error().toStdString();
    EXPECT_EQ(data.read(QStringLiteral("KQ_JJR.TXT")), before);
    EXPECT_TRUE(LoadHolidayCalendar(data.path()).ok());

    // A name no line could carry is refused too, though the calendar took it.
    HolidayCalendar odd;
    // QChar(7) is a control character: Set takes it, but SaveHolidayCalendar refuses the whole
    // calendar and leaves the file alone.
    odd.Set({QDate(2026, 1, 1), HolidayKind::Off, QStringLiteral("元旦") + QChar(7)});
    EXPECT_FALSE(SaveHolidayCalendar(data.path(), odd).ok());
    EXPECT_EQ(data.read(QStringLiteral("KQ_JJR.TXT")), before);
}

// ImportHolidays must give the same result as adding each imported entry with Set in turn. The
// bases are empty, comment-only, date-ordered, unordered and reversed.
TEST(HolidayInput, AnImportPlacesEveryDateAsAddingItAloneWould)
{
    const QByteArray bases[] = {
        "",
        "# 只有注释\n\n",
        "# 本单位\n2025-10-01 off 国庆节\n# 补班\n2025-10-11 work\n2026-01-01 off 元旦\n",
        // Not in date order: each new date follows the last earlier one.
        "# 后加的\n2026-05-01 off 劳动节\n# 早的\n2025-10-01 off 国庆节\n2025-12-31 off 年会\n",
        "2025-10-05 off\n# 中间\n2025-10-03 off\n",
    };
    const Result<HolidayCalendar> from = HolidayCalendar::Parse(
        "2024-01-01 off 元旦\n2025-10-01 work 改\n2025-10-02 off\n2025-10-04 off\n2025-10-11 work\n"
        "2025-12-30 off\n2026-02-01 off\n2026-05-01 off 劳动节\n2027-01-01 off\n",
        QStringLiteral("from"));
    ASSERT_TRUE(from.ok());
    for (const QByteArray &base : bases) {
        const Result<HolidayCalendar> parsed = HolidayCalendar::Parse(base, QStringLiteral("base"));
        ASSERT_TRUE(parsed.ok());
        HolidayCalendar oneByOne = *parsed;
        int changes = 0;
        for (const HolidayEntry &entry : from->Entries()) {
            // Only entries that differ from what the date holds now are set and counted, which is
            // the number ImportHolidays must return.
            if (oneByOne.Find(entry.date) != entry) {
                oneByOne.Set(entry);
                ++changes;
            }
        }
        HolidayCalendar imported = *parsed;
        EXPECT_EQ(ImportHolidays(imported, *from), changes);
        // Comparing bytes, not just entries, checks where each new line lands among comments and
        // out-of-order dates.
        EXPECT_EQ(imported.ToBytes(), oneByOne.ToBytes()) << base.toStdString();
        EXPECT_EQ(imported.Entries(), oneByOne.Entries());
    }
}
