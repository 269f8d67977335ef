// The holiday window's changes beside other writers of the same data
// directory: each is made under the data lock to the file as it is then,
// and one made to a day someone else changed since is refused.
#include "core/ports/Prompter.h"
#include "core/records/Holidays.h"
#include "core/shell/Session.h"
#include "core/sysdef/HolidayEditor.h"
#include "support/LockHolder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kq;

namespace {

// Two 2026 dates that each window test starts from; the cases below change one or both of them.
const QByteArray kSeen = "2026-10-01 off 国庆节\n2026-10-08 off 自定\n";

// Reads the file as it is now, without going through any editor, so tests compare with what is
// really on disk.
Result<HolidayCalendar> OnDisk(const test::TempDir &data)
{
    return HolidayCalendar::Parse(data.read(QStringLiteral("KQ_JJR.TXT")), QStringLiteral("KQ_JJR.TXT"));
}

// What another program (the tool, another copy's window) does to the file
// while the window is open.
void WriteElsewhere(const test::TempDir &data, const std::function<void(HolidayCalendar &)> &change)
{
    // Reads, changes and rewrites the whole file directly, not through a HolidayEditor, so an
    // editor's loaded copy goes out of date.
    Result<HolidayCalendar> calendar = OnDisk(data);
    ASSERT_TRUE(calendar.ok()) << calendar.error().toStdString();
    change(*calendar);
    data.write(QStringLiteral("KQ_JJR.TXT"), calendar->ToBytes());
}

// Answers the question of the system definition's save and, while it is
// asked, lets another program write a calendar.
class AskingWhileOthersWrite final : public Prompter
{
public:
    explicit AskingWhileOthersWrite(std::function<void()> meanwhile) : m_meanwhile(std::move(meanwhile)) {}
    void Warn(const QString &, const QString &) override {}
    void Inform(const QString &, const QString &) override {}
    // Runs the callback before answering yes, so its write lands between the question and whatever
    // the caller does next. Every other prompt is ignored or answered with empty text.
    bool Ask(const QString &, const QString &, Default) override
    {
        m_meanwhile();
        return true;
    }
    QString AskText(const QString &, const QString &) override { return {}; }
    QString OpenFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString ExistingDirectory(const QString &, const QString &) override { return {}; }
    QString SaveFileName(const QString &, const QString &, const QString &, QString *) override { return {}; }
    void Beep() override {}

private:
    std::function<void()> m_meanwhile;
};

} // namespace

// The editor loads with no file, then the file gains the shipped years behind its back. Add must
// merge into that file rather than write back its own empty copy.
TEST(HolidayWriters, AChangeGoesIntoTheFileAsOthersLeftIt)
{
    test::TempDir data;
    Session session;
    session.dataDir = data.path();
    HolidayEditor editor(session);
    ASSERT_TRUE(editor.Load().ok()); // no file yet: an empty calendar

    // The tool, from another program directory, puts the shipped years in.
    HolidayCalendar shipped;
    ImportHolidays(shipped, ShippedHolidays());
    // More than 100 entries, so the checks below are not passing on a nearly empty file.
    ASSERT_GT(shipped.Size(), 100);
    data.write(QStringLiteral("KQ_JJR.TXT"), shipped.ToBytes());

    ASSERT_TRUE(editor.Add(QStringLiteral("2031-05-06"), HolidayKind::Off, QStringLiteral("厂庆")).ok());
    const Result<HolidayCalendar> after = OnDisk(data);
    ASSERT_TRUE(after.ok()) << after.error().toStdString();
    // The file has exactly one more entry and every shipped entry unchanged, and the editor's and
    // the session's calendars match it.
    EXPECT_EQ(after->Size(), shipped.Size() + 1);
    for (const HolidayEntry &entry : shipped.Entries())
        EXPECT_EQ(after->Find(entry.date), entry) << entry.date.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(editor.Calendar().Entries(), after->Entries());
    EXPECT_EQ(session.holidays->Size(), after->Size());

    // A change of a day nobody else touched is made beside the others'.
    ASSERT_TRUE(editor.Delete(QDate(2031, 5, 6)).ok());
    EXPECT_EQ(OnDisk(data)->Entries(), shipped.Entries());
}

// Each case loads kSeen, lets another program change the file, then tries a window edit that
// touches a day changed since loading. The refusal names the day and what the other program did. A
// changed line is quoted with 休 or 班 for off or work. The file stays as the other program left it,
// and the editor and session take it up.
TEST(HolidayWriters, ADayChangedElsewhereSinceItWasShownIsNotOverwritten)
{
    const QDate national(2026, 10, 1);
    const QDate own(2026, 10, 8);
    const QDate other(2026, 12, 24);
    struct Case
    {
        const char *what;
        std::function<void(HolidayCalendar &)> elsewhere;
        std::function<Status(HolidayEditor &)> window;
        const char16_t *says;
    };
    const Case cases[] = {
        {"added the same day",
         [&](HolidayCalendar &c) {
             c.Set({other, HolidayKind::Work, QStringLiteral("补班")});
         },
         [&](HolidayEditor &e) { return e.Add(QStringLiteral("2026-12-24"), HolidayKind::Off, QString()); },
         u"2026-12-24 已被其他程序加入节假日"},
        {"changed the day being changed",
         [&](HolidayCalendar &c) {
             c.Set({national, HolidayKind::Work, QStringLiteral("国庆节")});
         },
         [&](HolidayEditor &e) {
             return e.Change(national, QStringLiteral("2026-10-01"), HolidayKind::Off,
                             QStringLiteral("国庆"));
         },
         u"2026-10-01 已被其他程序改为“2026-10-01 班 国庆节”"},
        {"deleted the day being changed", [&](HolidayCalendar &c) { c.Remove(national); },
         [&](HolidayEditor &e) {
             return e.Change(national, QStringLiteral("2026-10-02"), HolidayKind::Off,
                             QStringLiteral("国庆"));
         },
         u"2026-10-01 已被其他程序从节假日中删除"},
        {"added the day a change moves to",
         [&](HolidayCalendar &c) {
             c.Set({other, HolidayKind::Off, QStringLiteral("平安夜")});
         },
         [&](HolidayEditor &e) {
             return e.Change(own, QStringLiteral("2026-12-24"), HolidayKind::Off, QString());
         },
         u"2026-12-24 已被其他程序加入节假日"},
        {"changed the day being deleted",
         [&](HolidayCalendar &c) {
             // Only the name differs from what the window loaded, and that is enough to refuse the
             // delete.
             c.Set({own, HolidayKind::Off, QStringLiteral("厂庆")});
         },
         [&](HolidayEditor &e) { return e.Delete(own); }, u"2026-10-08 已被其他程序改为“2026-10-08 休 厂庆”"},
        {"deleted the day being deleted", [&](HolidayCalendar &c) { c.Remove(own); },
         [&](HolidayEditor &e) { return e.Delete(own); }, u"2026-10-08 已被其他程序从节假日中删除"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir data;
        data.write(QStringLiteral("KQ_JJR.TXT"), kSeen);
        Session session;
        session.dataDir = data.path();
        HolidayEditor editor(session);
        ASSERT_TRUE(editor.Load().ok());
        WriteElsewhere(data, c.elsewhere);
        // Captured after the other write, so the check below shows the refused edit wrote nothing.
        const QByteArray left = data.read(QStringLiteral("KQ_JJR.TXT"));

        const Status s = c.window(editor);
        ASSERT_FALSE(s.ok());
        EXPECT_TRUE(s.error().contains(QString::fromUtf16(c.says))) << s.error().toStdString();
        EXPECT_EQ(data.read(QStringLiteral("KQ_JJR.TXT")), left);
        // The window shows the file as the other program left it.
        EXPECT_TRUE(editor.Refreshed());
        EXPECT_EQ(editor.Calendar().Entries(), OnDisk(data)->Entries());
        EXPECT_EQ(session.holidays->Entries(), OnDisk(data)->Entries());
    }
}

// While another holder has the data lock, every writing call of the editor, and the first-calendar
// offer, is refused with the busy message and leaves the file untouched.
TEST(HolidayWriters, EveryWriterWaitsForTheDataLock)
{
    test::TempDir data;
    data.write(QStringLiteral("KQ_JJR.TXT"), kSeen);
    test::TempDir empty;
    test::TempDir elsewhere;
    elsewhere.write(QStringLiteral("jjr.txt"), "2027-01-01 off 元旦\n");
    Session session;
    session.dataDir = data.path();
    HolidayEditor editor(session);
    ASSERT_TRUE(editor.Load().ok());
    // The import file is read before the lock is taken, so in the loop only Import itself meets
    // the held lock.
    const Result<HolidayEditor::FileImport> file =
        editor.ReadImportFile(elsewhere.file(QStringLiteral("jjr.txt")));
    ASSERT_TRUE(file.ok()) << file.error().toStdString();

    test::DataLockHeldElsewhere held(data.path());
    ASSERT_TRUE(held.Held());
    // Each gives its refusal, none when it wrote.
    const std::function<QString()> writers[] = {
        [&] { return editor.Add(QStringLiteral("2026-12-24"), HolidayKind::Off, QString()).error(); },
        [&] {
            return editor
                .Change(QDate(2026, 10, 8), QStringLiteral("2026-10-09"), HolidayKind::Off, QString())
                .error();
        },
        [&] { return editor.Delete(QDate(2026, 10, 1)).error(); },
        [&] { return editor.ImportShippedYear(ShippedHolidays().Years().back()).error(); },
        [&] { return editor.Import(*file).error(); },
    };
    // Each writer must fail with the busy message, and the file must still be kSeen after every
    // attempt.
    for (const auto &write : writers) {
        const QString refusal = write();
        EXPECT_TRUE(refusal.contains(QStringLiteral("正由另一个程序写入"))) << refusal.toStdString();
        EXPECT_EQ(data.read(QStringLiteral("KQ_JJR.TXT")), kSeen);
    }

    // The system definition's first calendar too.
    Session first;
    first.dataDir = empty.path();
    // A prompter that answers yes and does nothing else, so only the held lock can stop the offer.
    AskingWhileOthersWrite yes([] {});
    first.prompter = &yes;
    test::DataLockHeldElsewhere heldToo(empty.path());
    ASSERT_TRUE(heldToo.Held());
    // Refused under the lock, with no calendar file created in the empty directory.
    EXPECT_FALSE(OfferShippedHolidays(first).ok());
    EXPECT_FALSE(empty.exists(QStringLiteral("KQ_JJR.TXT")));
}

// The question is asked while no file exists, and meanwhile another program writes one.
// OfferShippedHolidays succeeds but keeps that file instead of writing the shipped years over it.
// The session then holds the file's single date.
TEST(HolidayWriters, TheFirstCalendarKeepsOneWrittenWhileTheQuestionWasAsked)
{
    test::TempDir data;
    const QByteArray theirs = "# 另一台电脑写的\n2026-10-01 off 国庆节\n";
    AskingWhileOthersWrite meanwhile([&] { data.write(QStringLiteral("KQ_JJR.TXT"), theirs); });
    Session session;
    session.dataDir = data.path();
    session.prompter = &meanwhile;
    ASSERT_TRUE(OfferShippedHolidays(session).ok());
    EXPECT_EQ(data.read(QStringLiteral("KQ_JJR.TXT")), theirs);
    EXPECT_EQ(session.holidays->Size(), 1);
}
