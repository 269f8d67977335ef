/*
 * Drives the holiday calendar window against a temporary data directory. Each test types into its
 * date, kind and name boxes, clicks its buttons by object name, and compares the grid rows, the
 * bytes of KQ_JJR.TXT and the session's rest rule. The fake prompter stands in for every dialog:
 * its queued answers and file names are used up by questions and file choices, and its warnings
 * and questions lists record what was shown. A Fixture opens one window per test on a clock fixed
 * at 1 June 2025. The last test reaches the same calendar through the system definition window's
 * save and its holiday button.
 */
#include "core/records/Holidays.h"
#include "core/shell/Session.h"
#include "core/sysdef/HolidayEditor.h"
#include "core/sysdef/SysDef.h"
#include "support/Fakes.h"
#include "support/TempDir.h"
#include "support/WindowTestMain.h"
#include "ui/sysdef/HolidaysWindow.h"
#include "ui/sysdef/SysDefWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace kq;

// Types any text, one key press a character, as a user would.
static void TypeText(QWidget *w, const QString &text)
{
    // Each character is sent as a key press with Key_unknown and the character as its text, so
    // Chinese names reach the box without a key code. No release is sent.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &press);
    }
}

class HolidaysWindowTest final : public QObject
{
    Q_OBJECT
private:
    // One window on an empty temporary data directory. The QPointer lets the destructor delete the
    // window only if it still exists.
    struct Fixture
    {
        test::TempDir data;
        test::FakeClock clock{QDateTime(QDate(2025, 6, 1), QTime(9, 0))};
        test::FakePrompter prompter;
        Session session;
        QPointer<ui::HolidaysWindow> window;

        Fixture()
        {
            session.dataDir = data.path();
            session.clock = &clock;
            session.prompter = &prompter;
        }
        ~Fixture() { delete window; }
        void Open()
        {
            window = new ui::HolidaysWindow(session, nullptr);
            window->show();
        }
        QPushButton *Button(const char *name) const
        {
            return window->findChild<QPushButton *>(QString::fromLatin1(name));
        }
        // Kind index 0 is written as off and shown as 休息, and index 1 as work and 调休上班, as the
        // expected rows and file lines below show.
        void Fill(const QString &date, int kind, const QString &name) const
        {
            window->DateBox()->clear();
            TypeText(window->DateBox(), date);
            window->KindBox()->setCurrentIndex(kind);
            window->NameBox()->clear();
            TypeText(window->NameBox(), name);
        }
        void Click(const char *name) const { QTest::mouseClick(Button(name), Qt::LeftButton); }
        QByteArray File() const { return data.read(QStringLiteral("KQ_JJR.TXT")); }
        // One string per grid row, with the cells (date, weekday, kind, name) joined by a space.
        // Every cell must have an item.
        QStringList Rows() const
        {
            QStringList rows;
            const QTableWidget *g = window->Grid();
            for (int r = 0; r < g->rowCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < g->columnCount(); ++c)
                    cells.append(g->item(r, c)->text());
                rows.append(cells.join(u' '));
            }
            return rows;
        }
    };

    // What a new calendar file begins with.
    static QByteArray Header() { return HolidayCalendar().ToBytes(); }

private Q_SLOTS:
    void addChangeDeleteAndTheFileBytes()
    {
        Fixture f;
        f.Open();
        QCOMPARE(f.window->windowTitle(), QStringLiteral("节假日"));
        QCOMPARE(f.window->ShownYear(), 2025);
        QCOMPARE(f.window->Grid()->rowCount(), 0);
        // Opening the window alone creates no file.
        QVERIFY(!f.data.exists(QStringLiteral("KQ_JJR.TXT")));

        f.Fill(QStringLiteral("2025-10-1"), 0, QStringLiteral("国庆节"));
        f.Click("Command1_0");
        QVERIFY2(f.prompter.warnings.isEmpty(), qPrintable(f.prompter.warnings.join(u'|')));
        // The typed 2025-10-1 is written zero-padded, and the session's rest rule sees the new day
        // as soon as it is added.
        QCOMPARE(f.File(), Header() + "2025-10-01 off 国庆节\n");
        QVERIFY(f.session.RestRule().IsRestDay(QDate(2025, 10, 1)));

        f.Fill(QStringLiteral("2025-10-11"), 1, QStringLiteral("补班"));
        f.Click("Command1_0");
        QCOMPARE(f.Rows(), (QStringList{QStringLiteral("2025-10-01 星期三 休息 国庆节"),
                                        QStringLiteral("2025-10-11 星期六 调休上班 补班")}));
        // The added date becomes the selected row.
        QCOMPARE(f.window->SelectedDate(), QDate(2025, 10, 11));
        QVERIFY(!f.session.RestRule().IsRestDay(QDate(2025, 10, 11)));

        // The same date again is refused; so is a date that is none.
        const QByteArray twoDays = f.File();
        // A second entry for 2025-10-01 is refused even with another kind, and 30 February is no
        // date. Both warnings come in this order, and the file keeps its two lines.
        f.Fill(QStringLiteral("2025-10-01"), 1, QString());
        f.Click("Command1_0");
        f.Fill(QStringLiteral("2025-02-30"), 0, QString());
        f.Click("Command1_0");
        QCOMPARE(f.prompter.warnings,
                 (QStringList{QStringLiteral("2025-10-01 已在节假日中，请在列表中选中后修改。"),
                              QStringLiteral("日期“2025-02-30”无效，应为 年-月-日（如 2025-10-01）")}));
        QCOMPARE(f.File(), twoDays);
        f.prompter.warnings.clear();

        // Change: choosing a row fills the boxes; the date may move.
        f.window->SelectDate(QDate(2025, 10, 11));
        QCOMPARE(f.window->DateBox()->text(), QStringLiteral("2025-10-11"));
        QCOMPARE(f.window->KindBox()->currentIndex(), 1);
        QCOMPARE(f.window->NameBox()->text(), QStringLiteral("补班"));
        f.Fill(QStringLiteral("2025-09-28"), 1, QStringLiteral("国庆 补班"));
        // Command1_1 changes the selected row. Moving 2025-10-11 to 2025-09-28 puts it first in
        // the file, which stays in date order, and a name with a space is kept whole.
        f.Click("Command1_1");
        QVERIFY2(f.prompter.warnings.isEmpty(), qPrintable(f.prompter.warnings.join(u'|')));
        QCOMPARE(f.File(), Header() + "2025-09-28 work 国庆 补班\n2025-10-01 off 国庆节\n");

        // Delete asks first; No keeps the day.
        f.window->SelectDate(QDate(2025, 10, 1));
        // No answer is queued, so the deletion is not confirmed and the file is unchanged.
        f.Click("Command1_2");
        QCOMPARE(f.prompter.questions.last(), QStringLiteral("删除 2025-10-01 休息 国庆节？"));
        QCOMPARE(f.File(), Header() + "2025-09-28 work 国庆 补班\n2025-10-01 off 国庆节\n");
        f.prompter.answers = {true};
        f.Click("Command1_2");
        QCOMPARE(f.File(), Header() + "2025-09-28 work 国庆 补班\n");
        QCOMPARE(f.Rows(), QStringList{QStringLiteral("2025-09-28 星期日 调休上班 国庆 补班")});
        QVERIFY(!f.session.RestRule().IsRestDay(QDate(2025, 10, 1))); // a Wednesday again
        // After all these saves, only the calendar itself matches KQ_JJR among the files, hidden
        // ones included.
        QCOMPARE(QDir(f.data.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("KQ_JJR")),
                 QStringList{QStringLiteral("KQ_JJR.TXT")});
    }

    // Importing the shipped 2026 tables into a calendar with its own days keeps the comment line
    // first and keeps 2026-12-31 年会. The shipped make-up working day on 2026-02-14 replaces the
    // organisation's entry, so the grid has one row more than the shipped list.
    void importsAYearOfTheShippedTables()
    {
        Fixture f;
        f.data.write(QStringLiteral("KQ_JJR.TXT"), "# 本单位\n2026-02-14 off 自定\n2026-12-31 off 年会\n");
        f.Open();
        const int index = f.window->YearBox()->findData(2026);
        QVERIFY(index >= 0);
        f.window->YearBox()->setCurrentIndex(index);
        QCOMPARE(f.window->Grid()->rowCount(), 2);

        f.prompter.answers = {true};
        f.Click("Command1_3");
        const std::vector<HolidayEntry> shipped = ShippedHolidays().EntriesOf(2026);
        QCOMPARE(f.window->Grid()->rowCount(), static_cast<int>(shipped.size()) + 1);
        // The shipped make-up Saturday replaces the organisation's own entry.
        QVERIFY(!f.session.RestRule().IsRestDay(QDate(2026, 2, 14)));
        QVERIFY(f.session.RestRule().IsRestDay(QDate(2026, 2, 16)));
        QCOMPARE(f.window->StatusLabel()->text(),
                 QStringLiteral("已导入 2026 年的 %1 天").arg(shipped.size()));
        const QByteArray bytes = f.File();
        QVERIFY(bytes.startsWith("# 本单位\n2026-01-01 off 元旦\n"));
        QVERIFY(bytes.contains("\n2026-02-14 work 春节\n"));
        QVERIFY(bytes.endsWith("\n2026-12-31 off 年会\n"));

        // A year the program does not carry is refused.
        f.window->ShowYear(2019);
        // 2019 is not among the shipped years, so the import gives one warning and leaves the
        // bytes as they were.
        f.Click("Command1_3");
        QCOMPARE(f.prompter.warnings.size(), 1);
        QVERIFY(f.prompter.warnings[0].startsWith(QStringLiteral("程序自带的国家节假日安排中没有 2019 年")));
        QCOMPARE(f.File(), bytes);
    }

    void inDecemberNextYearIsOfferedAndDatesAreTakenAsTyped()
    {
        Fixture f;
        const int year = ShippedHolidays().Years().back() + 1; // a year the program does not carry
        // The clock is on 1 December of the year before one the program does not ship. That next
        // year is offered, and so is 2040, because the file holds a day in it.
        f.clock.now = QDateTime(QDate(year - 1, 12, 1), QTime(9, 0));
        f.data.write(QStringLiteral("KQ_JJR.TXT"), QByteArray("2040-10-01 off 国庆节\n"));
        f.Open();
        QVERIFY(f.window->YearBox()->findData(year) >= 0);
        QVERIFY(f.window->YearBox()->findData(2040) >= 0);
        f.window->YearBox()->setCurrentIndex(f.window->YearBox()->findData(year));
        QCOMPARE(f.window->ShownYear(), year);

        // The marks offices type between the parts, and the written form.
        const QString y = QString::number(year);
        // Slash, dot and 年月日 forms are all accepted and stored as yyyy-MM-dd. The date box is
        // rewritten in that form after each add.
        for (const QString &typed : QStringList{y + QStringLiteral("/1/2"), y + QStringLiteral(".01.03"),
                                                y + QStringLiteral("年1月4日")}) {
            f.Fill(typed, 0, QStringLiteral("假"));
            f.Click("Command1_0");
        }
        QVERIFY2(f.prompter.warnings.isEmpty(), qPrintable(f.prompter.warnings.join(u'|')));
        QCOMPARE(f.window->ShownYear(), year);
        QCOMPARE(f.window->Grid()->rowCount(), 3);
        QCOMPARE(f.window->DateBox()->text(), y + QStringLiteral("-01-04"));
        QVERIFY(f.File().contains(
            QStringLiteral("%1-01-02 off 假\n%1-01-03 off 假\n%1-01-04 off 假\n").arg(y).toUtf8()));

        // A year out of the calendar's range says which years may be given.
        f.Fill(QStringLiteral("1899/12/25"), 0, QString());
        // 1899 lies outside 1900—9999, so the warning names that range.
        f.Click("Command1_0");
        QCOMPARE(f.prompter.warnings.size(), 1);
        QVERIFY2(f.prompter.warnings[0].contains(QStringLiteral("1900—9999")),
                 qPrintable(f.prompter.warnings[0]));
    }

    void importsACalendarFile()
    {
        Fixture f;
        f.data.write(QStringLiteral("KQ_JJR.TXT"), "# 本单位\n2025-10-01 off 国庆节\n");
        test::TempDir elsewhere;
        elsewhere.write(QStringLiteral("下发.txt"),
                        "2025-10-01 off 国庆节\n2025-10-11 work 补班\n2026-01-01 off 元旦\n");
        const QString path = elsewhere.file(QStringLiteral("下发.txt"));
        f.Open();
        // Cancelling the dialog or the question writes nothing.
        f.Click("Command1_5");
        f.prompter.fileNames = {path};
        f.Click("Command1_5");
        QCOMPARE(f.prompter.questions.size(), 1);
        QVERIFY2(f.prompter.questions[0].contains(QStringLiteral("新增 2 天，修改 0 天")),
                 qPrintable(f.prompter.questions[0]));
        QCOMPARE(f.File(), QByteArray("# 本单位\n2025-10-01 off 国庆节\n"));

        f.prompter.fileNames = {path};
        f.prompter.answers = {true};
        // With yes, the new lines follow the existing ones in date order and the comment line
        // stays. The window remains on 2025 with two rows, while the 2026 day reaches the rest
        // rule.
        f.Click("Command1_5");
        QVERIFY2(f.prompter.warnings.isEmpty(), qPrintable(f.prompter.warnings.join(u'|')));
        QCOMPARE(f.File(),
                 QByteArray("# 本单位\n2025-10-01 off 国庆节\n2025-10-11 work 补班\n2026-01-01 off 元旦\n"));
        QCOMPARE(f.window->ShownYear(), 2025);
        QCOMPARE(f.Rows().size(), 2);
        QVERIFY(f.window->StatusLabel()->text().contains(QStringLiteral("新增 2 天")));
        QVERIFY(f.session.RestRule().IsRestDay(QDate(2026, 1, 1)));

        // A file with a bad line is refused with its line, and nothing changes.
        elsewhere.write(QStringLiteral("bad.txt"), "2025-12-31 off\n2025-13-01 off\n");
        f.prompter.fileNames = {elsewhere.file(QStringLiteral("bad.txt"))};
        const QByteArray before = f.File();
        f.Click("Command1_5");
        QCOMPARE(f.prompter.warnings.size(), 1);
        QVERIFY2(f.prompter.warnings[0].contains(QStringLiteral("bad.txt:2:")),
                 qPrintable(f.prompter.warnings[0]));
        QCOMPARE(f.File(), before);
    }

    void aBadFileIsReportedAndNotEdited()
    {
        Fixture f;
        f.data.write(QStringLiteral("KQ_JJR.TXT"), "2025-10-01 off\n2025-10-01 work\n");
        f.Open();
        QCOMPARE(f.prompter.warnings.size(), 1);
        QVERIFY(f.prompter.warnings[0].contains(QStringLiteral("KQ_JJR.TXT:2: 日期 2025-10-01 已在第 1 行")));
        QVERIFY(!f.Button("Command1_0")->isEnabled());
        QVERIFY(!f.Button("Command1_3")->isEnabled());
        QCOMPARE(f.File(), QByteArray("2025-10-01 off\n2025-10-01 work\n"));
    }

    // The system definition's save (Command2) with a storage path sets up the calendar under
    // KQ_Base in that path. The shipped-years question is asked only while no calendar file exists
    // there: No writes an empty calendar, and Yes fills it with every shipped day.
    void systemDefinitionOpensItAndItsSaveOffersTheShippedYears()
    {
        test::TempDir program;
        test::TempDir storage;
        test::FakeClock clock{QDateTime(QDate(2025, 6, 1), QTime(9, 0))};
        test::FakePrompter prompter;
        Session session;
        session.programDir = program.path();
        session.clock = &clock;
        session.prompter = &prompter;
        auto save = [&](bool answer) {
            QPointer<ui::SysDefWindow> window = new ui::SysDefWindow(session, nullptr);
            window->show();
            window->Box(sysdef::kStoragePath)->setText(storage.path());
            prompter.answers = {answer};
            prompter.questions.clear();
            window->findChild<QPushButton *>(QStringLiteral("Command2"))->click();
            // Saving deletes the window; flushing posted deletions makes the QPointer null for the
            // check that follows.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY2(prompter.warnings.isEmpty(), qPrintable(prompter.warnings.join(u'|')));
            QVERIFY(window.isNull());
        };
        const QString calendar = QDir(storage.path()).filePath(QStringLiteral("KQ_Base/KQ_JJR.TXT"));

        // The first save offers the shipped years; No leaves an empty calendar
        // and the question is not asked again.
        save(false);
        QCOMPARE(prompter.questions, QStringList{ShippedHolidaysQuestion()});
        QFile empty(calendar);
        QVERIFY(empty.open(QIODevice::ReadOnly));
        QCOMPARE(empty.readAll(), Header());
        empty.close();
        // The empty file now exists, so this save asks nothing and the calendar stays empty.
        save(true);
        QVERIFY(prompter.questions.isEmpty());
        QVERIFY(session.holidays->IsEmpty());

        // Yes, for an organisation without a calendar, puts them all in.
        QVERIFY(QFile::remove(calendar));
        save(true);
        QCOMPARE(prompter.questions, QStringList{ShippedHolidaysQuestion()});
        QCOMPARE(session.holidays->Size(), ShippedHolidays().Size());
        // Loaded again from the session's data directory as the save left it, the file holds every
        // shipped day.
        const Result<HolidayCalendar> stored = LoadHolidayCalendar(session.dataDir);
        QVERIFY(stored.ok());
        QCOMPARE(stored->Size(), ShippedHolidays().Size());

        // The window opens from a button of the system definition.
        QPointer<ui::SysDefWindow> sysdef = new ui::SysDefWindow(session, nullptr);
        sysdef->show();
        QPushButton *button = sysdef->findChild<QPushButton *>(QStringLiteral("Command3"));
        QVERIFY(button && button->isEnabled());
        QCOMPARE(button->text(), QStringLiteral("节假日"));
        button->click();
        // Command3 opens the holiday window as a child named ZELK_JR, on the clock's year 2025
        // with that year's shipped days.
        ui::HolidaysWindow *holidays = sysdef->findChild<ui::HolidaysWindow *>(QStringLiteral("ZELK_JR"));
        QVERIFY(holidays && holidays->isVisible());
        QCOMPARE(holidays->ShownYear(), 2025);
        QCOMPARE(holidays->Grid()->rowCount(), static_cast<int>(ShippedHolidays().EntriesOf(2025).size()));
        holidays->close();
        // Deleting the system definition window also deletes the holiday window, its child.
        delete sysdef;
    }
};

KQ_WINDOW_TEST_MAIN(HolidaysWindowTest)
#include "test_holidays_window.moc"
