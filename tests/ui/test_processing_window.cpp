/*
 * Exercises the attendance processing window against a temporary data directory that holds two
 * staff records, with a fake clock, prompter and serial link set into the session. Each test
 * builds a Fixture, may change session fields, and only then calls Open, so the window sees those
 * fields when it is built. Tests look members up by number or card, read cell colours and
 * tooltips, and open the remark editor by double-clicking a cell. Stored remarks are checked as
 * raw bytes of KQ_BZ.DAT and as pointers read back out of KQ_JL.DAT.
 */
#include "core/processing/MonthView.h"
#include "core/records/Attendance.h"
#include "core/records/Codepage.h"
#include "core/records/Holidays.h"
#include "core/shell/ProgramTitle.h"
#include "core/shell/Session.h"
#include "support/Fakes.h"
#include "support/TempDir.h"
#include "support/TerminalData.h"
#include "support/WindowTestMain.h"
#include "ui/processing/ProcessingWindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolTip>
#include <QtEndian>
#include <QtTest>

using namespace kq;

class TestProcessingWindow final : public QObject
{
    Q_OBJECT

private:
    // Two members, cutoff 25, Saturdays and Sundays off, today Friday 10
    // March 2023: the month shown runs from Sunday 26 February (cell 0) to
    // 25 March, today in cell 12.
    struct Fixture
    {
        test::TempDir dir;
        // A fixed time, so which days count as past, today or still to come never depends on when
        // the test runs.
        test::FakeClock clock{QDateTime(QDate(2023, 3, 10), QTime(9, 30))};
        test::FakePrompter prompter;
        Session session;
        QWidget mainMenu;
        QPointer<ui::ProcessingWindow> window;
        // Set only by the makeSerialLink lambda below, when the window asks for a link.
        test::FakeSerialLink *reader = nullptr;

        Fixture()
        {
            test::AddStaff(dir.path(), 2, QStringLiteral("1001"), QStringLiteral("张三"));
            // Member 3 has number 100000, the one the card test reads from the reader.
            test::AddStaff(dir.path(), 3, QStringLiteral("100000"), QStringLiteral("李四"));
            AttendanceRecord a = test::ReadAttendance(dir.path(), 2);
            // Positions run one above the cell index: position 2 is cell 1 (27 February), and
            // position 14 is cell 13 (11 March).
            a.SetStatusWord(2, 3, 85);  // Monday 27 February: all on time
            a.SetStatusWord(3, 3, 86);  // Tuesday: late in the morning
            a.SetStatusWord(14, 3, 85); // 11 March: bits of an unknown year
            test::WriteAttendance(dir.path(), 2, a);
            session.dataDir = dir.path();
            session.sysParam = test::TerminalParams();
            session.clock = &clock;
            session.prompter = &prompter;
            // The lambda captures this, so the fixture must stay where it was built for as long as
            // the window can call it.
            session.makeSerialLink = [this] {
                auto link = std::make_unique<test::FakeSerialLink>();
                reader = link.get();
                return std::unique_ptr<SerialLink>(std::move(link));
            };
        }
        // window.data() is null when the window has already deleted itself, and deleting null does
        // nothing.
        ~Fixture() { delete window.data(); }
        void Open()
        {
            // Opening disables mainMenu, and leaving through the exit area enables it again.
            window = new ui::ProcessingWindow(session, &mainMenu);
            window->show();
        }
        // Cells are the labels Label3_0 to Label3_41. Cell 0 falls on a Sunday, and a Saturday
        // lands in cell 6.
        QLabel *Cell(int k) const { return window->findChild<QLabel *>(QStringLiteral("Label3_%1").arg(k)); }
        QLabel *Label(const QString &name) const { return window->findChild<QLabel *>(name); }
        QLineEdit *Number() const { return window->findChild<QLineEdit *>(QStringLiteral("Text1")); }
        QComboBox *Months() const { return window->findChild<QComboBox *>(QStringLiteral("Combo1")); }
        QPlainTextEdit *Editor() const
        {
            return window->findChild<QPlainTextEdit *>(QStringLiteral("Text2"));
        }
        // Clears the field first so each lookup types a whole number, then Return runs it.
        void LookUp(const QString &number) const
        {
            Number()->clear();
            QTest::keyClicks(Number(), number);
            QTest::keyClick(Number(), Qt::Key_Return);
        }
        QByteArray Remarks() const { return dir.read(QStringLiteral("KQ_BZ.DAT")); }
        QByteArray Attendance() const { return dir.read(QStringLiteral("KQ_JL.DAT")); }
        // The remark pointer of a day of month 3 of record n, from the file's bytes.
        qint32 Pointer(int n, int position) const
        {
            // For record 2, position 3, the read starts at 3500 + 1684 + 4 × (3 × 13 + 3) = 5352,
            // and the four bytes there are read as a little-endian integer.
            const QByteArray bytes = Attendance().mid((n - 1) * 3500 + 1684 + 4 * (position * 13 + 3), 4);
            // A file too short to hold the four bytes yields -1.
            return bytes.size() == 4 ? qFromLittleEndian<qint32>(bytes.constData()) : -1;
        }
    };

    static QColor Back(const QWidget *w) { return w->palette().color(QPalette::Window); }
    static QColor Fore(const QWidget *w) { return w->palette().color(QPalette::WindowText); }
    static QColor Base(const QWidget *w) { return w->palette().color(QPalette::Base); }

    static void Shot(QWidget *w, const QString &name)
    {
        // Saves a screenshot only when KQ_PROCESSING_SHOTS names a directory. Otherwise it does
        // nothing.
        const QString dir = qEnvironmentVariable("KQ_PROCESSING_SHOTS");
        if (!dir.isEmpty())
            w->grab().save(QDir(dir).filePath(name));
    }

private Q_SLOTS:
    void loadsTheBareCalendarOfTodaysMonth()
    {
        Fixture f;
        f.Open();
        QCOMPARE(f.window->objectName(), QStringLiteral("ZELK_03"));
        QVERIFY(!f.mainMenu.isEnabled());
        QCOMPARE(f.Label(QStringLiteral("Label2"))->text(), QStringLiteral("考勤数据处理"));
        // Twelve month items with none chosen, so the placeholder shows.
        QCOMPARE(f.Months()->count(), 12);
        QCOMPARE(f.Months()->itemText(10), QStringLiteral("11(十一)"));
        QCOMPARE(f.Months()->currentText(), QString());
        QCOMPARE(f.Months()->placeholderText(), QStringLiteral("考勤月份"));
        QCOMPARE(f.Number()->maxLength(), 11);
        QVERIFY(f.Label(QStringLiteral("Label1"))->text().contains(QStringLiteral("＠＠全天")));
        QVERIFY(f.Editor()->isHidden());
        // 26 February .. 25 March laid out in run colours; the rest hidden.
        QCOMPARE(f.Cell(0)->text(), QStringLiteral("26"));
        QCOMPARE(Back(f.Cell(0)), QColor(250, 200, 100)); // Sunday, first run
        QCOMPARE(f.Cell(3)->text(), QStringLiteral("1"));
        QCOMPARE(Back(f.Cell(3)), QColor(100, 250, 150)); // Wednesday, second run
        QCOMPARE(f.Cell(27)->text(), QStringLiteral("25"));
        QVERIFY(f.Cell(27)->isVisibleTo(f.window));
        QVERIFY(!f.Cell(28)->isVisibleTo(f.window));
        // With no member chosen, a day's tooltip is only the caption.
        QCOMPARE(f.Cell(5)->toolTip(), QStringLiteral("出勤状态："));
        QCOMPARE(f.prompter.beeps, 0);
        Shot(f.window, QStringLiteral("processing-load.png"));
    }

    void lookupWithInnerSpacesColoursTheDaysUpToToday()
    {
        Fixture f;
        f.Open();
        const QColor runColour = Back(f.Cell(13));
        // The inner space is dropped, so "10 01" finds member 1001 and the field turns green.
        f.LookUp(QStringLiteral("10 01"));
        QCOMPARE(Base(f.Number()), QColor(180, 240, 110));
        QCOMPARE(f.Label(QStringLiteral("Label2"))->text(), QStringLiteral("张三 3月出勤状态"));
        QCOMPARE(Back(f.Cell(1)), QColor(0, 220, 0));
        QCOMPARE(Fore(f.Cell(1)), QColor(255, 255, 255));
        QCOMPARE(f.Cell(1)->toolTip(), QStringLiteral("正常"));
        // Cell 2 is 28 February, coloured from status word 86 at position 3.
        QCOMPARE(Back(f.Cell(2)), QColor(50, 115, 50));
        QCOMPARE(f.Cell(2)->toolTip(), QStringLiteral("上午迟到/"));
        QCOMPARE(Back(f.Cell(4)), QColor(0, 0, 200));     // Thursday 2 March: no punch
        QCOMPARE(Back(f.Cell(6)), QColor(128, 128, 200)); // Saturday: greyed
        QCOMPARE(Fore(f.Cell(6)), QColor(128, 250, 128));
        QCOMPARE(f.Cell(6)->toolTip(), QStringLiteral("休息日"));
        // Today at half past nine: the arrival's window has closed without
        // a punch, the three punches still ahead show as made on time.
        QCOMPARE(Back(f.Cell(12)), QColor(0, 165, 50));
        QVERIFY2(f.Cell(12)->toolTip().startsWith(QStringLiteral("上午上班空缺/\n今天尚未结束")),
                 qPrintable(f.Cell(12)->toolTip()));
        // Tomorrow has no status yet, whatever its slot holds, and says so.
        QCOMPARE(Back(f.Cell(13)), runColour);
        QCOMPARE(f.Cell(13)->toolTip(), QStringLiteral("尚未到来"));
        QCOMPARE(f.prompter.beeps, 0);
        Shot(f.window, QStringLiteral("processing-member.png"));
    }

    void lookupByCard()
    {
        Fixture f;
        f.session.sysParam.readerPort = 1;
        f.Open();
        QVERIFY(f.reader && f.reader->open);
        // The fed bytes become a pending card number and stay there until the number field is
        // clicked.
        f.reader->Feed(QByteArray::fromHex("020a00000186a0"));
        QCOMPARE(f.window->PendingCardNumber(), QStringLiteral("100000"));
        // The click moves the pending number into the field and looks it up, which selects record
        // 3.
        QTest::mouseClick(f.Number(), Qt::LeftButton);
        QCOMPARE(f.Number()->text(), QStringLiteral("100000"));
        QVERIFY(f.window->PendingCardNumber().isEmpty());
        QCOMPARE(f.Label(QStringLiteral("Label2"))->text(), QStringLiteral("李四 3月出勤状态"));
        QCOMPARE(f.window->Desk().RecordNo(), 3);
        // Without a card waiting a click changes nothing.
        QTest::mouseClick(f.Number(), Qt::LeftButton);
        QCOMPARE(f.Number()->text(), QStringLiteral("100000"));
    }

    void anUnknownNumberKeepsThePreviousMember()
    {
        Fixture f;
        f.Open();
        f.LookUp(QStringLiteral("1001"));
        const QColor before = Back(f.Cell(2));
        // A number with no record beeps once, turns the field red and clears it, while 张三 stays
        // shown.
        f.LookUp(QStringLiteral("9999"));
        QCOMPARE(f.prompter.beeps, 1);
        QCOMPARE(Base(f.Number()), QColor(180, 110, 110));
        QVERIFY(f.Number()->text().isEmpty());
        QCOMPARE(f.Label(QStringLiteral("Label2"))->text(), QStringLiteral("张三 3月出勤状态"));
        QCOMPARE(Back(f.Cell(2)), before);
        // Another month redraws that member under that member's name.
        f.Months()->activated(1);
        QCOMPARE(f.Label(QStringLiteral("Label2"))->text(), QStringLiteral("张三 2月出勤状态"));
        QCOMPARE(f.prompter.beeps, 1);
    }

    void aMonthChosenBeforeAnyMember()
    {
        Fixture f;
        f.Open();
        // With no member chosen, picking a month beeps once but still lays out that month's
        // calendar.
        f.Months()->activated(3); // "4(四月)": April 2022, 26 March (a Saturday) to 25 April
        QCOMPARE(f.prompter.beeps, 1);
        QCOMPARE(f.Label(QStringLiteral("Label2"))->text(), QStringLiteral("4月份考勤状态"));
        QVERIFY(!f.Cell(5)->isVisibleTo(f.window));
        // 26 March 2022 falls in cell 6, so cells 0 to 5 are hidden. 26 March plus 30 days is 25
        // April, in cell 36.
        QCOMPARE(f.Cell(6)->text(), QStringLiteral("26"));
        QCOMPARE(f.Cell(36)->text(), QStringLiteral("25"));
        QVERIFY(f.Cell(36)->isVisibleTo(f.window));
        QVERIFY(!f.Cell(37)->isVisibleTo(f.window));
    }

    void doubleClickTypeEnterStoresTheRemark()
    {
        Fixture f;
        f.Open();
        f.LookUp(QStringLiteral("1001"));
        // Cell 2 (28 February) opens the editor filled with the day and its status.
        QTest::mouseDClick(f.Cell(2), Qt::LeftButton);
        QVERIFY(f.Editor()->isVisible());
        QVERIFY(f.Editor()->isEnabled());
        QCOMPARE(f.Editor()->toPlainText(), QStringLiteral("28日备注:(上午迟到/) "));
        Shot(f.window, QStringLiteral("processing-editor.png"));

        // Typed text: key events for the ASCII, the hanzi as an input method puts them.
        f.Editor()->clear();
        QTest::keyClicks(f.Editor(), QStringLiteral("  @"));
        f.Editor()->insertPlainText(QStringLiteral("上\n 补卡"));
        // Leading blanks and the line break are dropped, so the stored remark reads "@上 补卡", eight
        // bytes in the file.
        QTest::keyClick(f.Editor(), Qt::Key_Return);
        QVERIFY(f.Editor()->isHidden());
        QVERIFY(f.Editor()->toPlainText().isEmpty());
        QCOMPARE(f.Remarks(), QByteArray("@\xc9\xcf \xb2\xb9\xbf\xa8"));
        // Record 2's pointer for position 3 becomes 105, and record 3's stays 0.
        QCOMPARE(f.Pointer(2, 3), 105);
        QCOMPARE(f.Pointer(3, 3), 0);

        // The correction opens read-only; the cell keeps its colour.
        QTest::mouseDClick(f.Cell(2), Qt::LeftButton);
        QVERIFY(f.Editor()->isVisible());
        QVERIFY(f.Editor()->isReadOnly());
        QCOMPARE(f.Editor()->toPlainText(), QStringLiteral("@上 补卡"));
        QCOMPARE(Back(f.Cell(2)), QColor(50, 115, 50));
        // Who changed the day, and how, is the editor's tooltip.
        const QString history = f.Editor()->toolTip();
        QVERIFY2(history.startsWith(QStringLiteral("这一天的更改：\n")) &&
                     history.endsWith(QStringLiteral("考勤处理  备注：（无） → “@上 补卡”")),
                 qPrintable(history));
        QToolTip::showText(f.Editor()->mapToGlobal(QPoint(10, 10)), history, f.Editor());
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->inherits("QTipLabel") && w->isVisible())
                Shot(w, QStringLiteral("processing-history.png"));
        }
        QToolTip::hideText();
        // Typing into it changes nothing, and says why.
        QTest::keyClicks(f.Editor(), QStringLiteral("ab"));
        QTest::keyClick(f.Editor(), Qt::Key_Return);
        QCOMPARE(f.Editor()->toPlainText(), QStringLiteral("@上 补卡"));
        QVERIFY(f.Editor()->isVisible());
        QCOMPARE(f.Label(QStringLiteral("Label7"))->text(), kLockedRemarkReason);
        QVERIFY(f.Label(QStringLiteral("Label7"))->isVisible());
        QCOMPARE(f.Remarks(), QByteArray("@\xc9\xcf \xb2\xb9\xbf\xa8"));

        // Another day refills and re-enables it; Esc stores nothing.
        QTest::mouseDClick(f.Cell(8), Qt::LeftButton);
        QVERIFY(!f.Editor()->isReadOnly());
        // Cell 8 is 6 March, five cells after 1 March in cell 3.
        QCOMPARE(f.Editor()->toPlainText(), QStringLiteral("6日备注:(全天空缺) "));
        QTest::keyClicks(f.Editor(), QStringLiteral("x"));
        QTest::keyClick(f.Editor(), Qt::Key_Escape);
        QVERIFY(f.Editor()->isHidden());
        // Escape leaves the remark file at eight bytes and the pointer for position 9 at 0.
        QCOMPARE(f.Remarks().size(), 8);
        QCOMPARE(f.Pointer(2, 9), 0);
    }

    void theEditorNamesWhoseDayItWritesTo()
    {
        Fixture f;
        f.Open();
        f.LookUp(QStringLiteral("1001"));
        QTest::mouseDClick(f.Cell(5), Qt::LeftButton); // Friday 3 March
        QLabel *caption = f.Label(QStringLiteral("Label7"));
        QVERIFY(caption->isVisible());
        QCOMPARE(caption->text(), QStringLiteral("写入：张三（1001） 2023年3月3日 的备注"));
        QCOMPARE(f.Editor()->toPlainText(), QStringLiteral("3日备注:(全天空缺) "));
        // Another member shown meanwhile: the editor still says, and
        // writes to, the day it was opened for.
        f.LookUp(QStringLiteral("100000"));
        QCOMPARE(f.Label(QStringLiteral("Label2"))->text(), QStringLiteral("李四 3月出勤状态"));
        QCOMPARE(caption->text(), QStringLiteral("写入：张三（1001） 2023年3月3日 的备注"));
        f.Editor()->setFocus();
        QTest::keyClick(f.Editor(), Qt::Key_Return);
        QVERIFY(caption->isHidden());
        // Position 6 of record 2 receives a pointer, and record 3 is left at 0.
        QVERIFY(f.Pointer(2, 6) > 0);
        QCOMPARE(f.Pointer(3, 6), 0);
    }

    void theLegendTellsTheColoursApart()
    {
        Fixture f;
        f.Open();
        const std::vector<LegendEntry> legend = MonthLegend();
        // Each of the eight entries has a swatch Label8_k and a meaning Label9_k, in the legend's
        // order.
        QCOMPARE(legend.size(), size_t(8));
        const QRect note = f.Label(QStringLiteral("Label1"))->geometry();
        for (size_t k = 0; k < legend.size(); ++k) {
            QLabel *swatch = f.Label(QStringLiteral("Label8_%1").arg(k));
            QLabel *meaning = f.Label(QStringLiteral("Label9_%1").arg(k));
            QVERIFY(swatch && meaning);
            QVERIFY(swatch->isVisible() && meaning->isVisible());
            const Rgb back = legend[k].back;
            QCOMPARE(Back(swatch), QColor(back.r, back.g, back.b));
            QCOMPARE(meaning->text(), legend[k].meaning);
            // In the window's own Song face, whole, inside the window and
            // clear of the note and the exit.
            QCOMPARE(meaning->font().families(), f.Label(QStringLiteral("Label1"))->font().families());
            // Each meaning must fit its label without being clipped.
            QVERIFY2(meaning->fontMetrics().horizontalAdvance(meaning->text()) <= meaning->width(),
                     qPrintable(meaning->text()));
            QVERIFY(f.window->rect().contains(meaning->geometry()));
            QVERIFY(!meaning->geometry().intersects(note) && !swatch->geometry().intersects(note));
            QVERIFY(!meaning->geometry().intersects(
                f.window->findChild<QWidget *>(QStringLiteral("Image2"))->geometry()));
        }
        // The three greens that are hard to tell apart are named apart.
        QCOMPARE(Back(f.Label(QStringLiteral("Label8_0"))), QColor(0, 220, 0));
        QCOMPARE(Back(f.Label(QStringLiteral("Label8_1"))), QColor(50, 115, 50));
        QCOMPARE(Back(f.Label(QStringLiteral("Label8_2"))), QColor(0, 165, 50));
        Shot(f.window, QStringLiteral("processing-legend.png"));
    }

    void theMonthListShowsEveryItemWhole()
    {
        Fixture f;
        f.Open();
        QComboBox *months = f.Months();
        QStyleOptionComboBox option;
        option.initFrom(months);
        option.editable = false;
        // The edit field is what a closed combo shows, and each month's text must fit its width.
        const QRect field = months->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                            QStyle::SC_ComboBoxEditField, months);
        for (int i = 0; i < months->count(); ++i)
            QVERIFY2(months->fontMetrics().horizontalAdvance(months->itemText(i)) <= field.width(),
                     qPrintable(months->itemText(i)));
        // The open list is as wide as its widest item.
        months->showPopup();
        QAbstractItemView *list = months->view();
        QVERIFY(list->isVisible());
        QVERIFY2(
            list->sizeHintForColumn(0) <= list->viewport()->width(),
            qPrintable(
                QStringLiteral("%1 > %2").arg(list->sizeHintForColumn(0)).arg(list->viewport()->width())));
        months->hidePopup();
    }

    void aCalendarThatCannotBeReadIsRefusedWithItsLine()
    {
        Fixture f;
        // The calendar's second line cannot be read, so the warning names the path followed by
        // ":2:".
        QFile calendar(HolidayCalendarPath(f.dir.path()));
        QVERIFY(calendar.open(QIODevice::WriteOnly));
        calendar.write("2023-03-08 off 假日\nbad line\n");
        calendar.close();
        f.Open();
        QCOMPARE(f.prompter.warnings.size(), 1);
        QVERIFY2(f.prompter.warnings[0].contains(HolidayCalendarPath(f.dir.path()) + QStringLiteral(":2:")),
                 qPrintable(f.prompter.warnings[0]));
        // A lookup reads the calendar again and repeats the same warning, while cell 1 keeps the
        // bare tooltip.
        f.LookUp(QStringLiteral("1001"));
        QCOMPARE(f.prompter.warnings.size(), 2);
        QCOMPARE(f.prompter.warnings[1], f.prompter.warnings[0]);
        QCOMPARE(f.Cell(1)->toolTip(), QStringLiteral("出勤状态："));
    }

    void theEditorTakesNinetyNineCharacters()
    {
        Fixture f;
        f.Open();
        f.LookUp(QStringLiteral("1001"));
        QTest::mouseDClick(f.Cell(9), Qt::LeftButton);
        // setPlainText with 120 characters leaves 99 in the editor.
        f.Editor()->setPlainText(QString(120, u'假'));
        QCOMPARE(f.Editor()->toPlainText(), QString(99, u'假'));
        QTest::keyClick(f.Editor(), Qt::Key_Return);
        // The 99 characters are stored as 198 bytes, and the pointer for position 10 becomes 199.
        QCOMPARE(f.Remarks().size(), 198);
        QCOMPARE(f.Pointer(2, 10), 199);
        QVERIFY(f.prompter.warnings.isEmpty());
    }

    void withNobodyChosenTheEditorStoresNothing()
    {
        Fixture f;
        f.Open();
        const QByteArray attendance = f.Attendance();
        // Cell 1 opens the editor while no member is chosen.
        QTest::mouseDClick(f.Cell(1), Qt::LeftButton);
        QCOMPARE(f.Editor()->toPlainText(), QStringLiteral("27日备注:(全天空缺) "));
        // With no member chosen, a key press hides the editor and leaves its text as it was.
        QTest::keyClick(f.Editor(), Qt::Key_A);
        QVERIFY(f.Editor()->isHidden());
        QCOMPARE(f.Editor()->toPlainText(), QStringLiteral("27日备注:(全天空缺) "));
        // A member chosen meanwhile does not receive that editor's text.
        QTest::mouseDClick(f.Cell(1), Qt::LeftButton);
        // A member chosen while the editor is open does not receive its text, and neither file
        // changes.
        f.LookUp(QStringLiteral("1001"));
        QTest::keyClick(f.Editor(), Qt::Key_Return);
        QVERIFY(f.Editor()->isHidden());
        QCOMPARE(f.Attendance(), attendance);
        QVERIFY(f.Remarks().isEmpty());
    }

    void aDataDirectoryThatCannotBeOpenedIsReported()
    {
        Fixture f;
        // A directory two levels below a missing folder cannot be opened.
        f.session.dataDir = f.dir.file(QStringLiteral("missing/deeper"));
        f.Open();
        QCOMPARE(f.prompter.warnings.size(), 1);
        // The one warning is shown under the program title.
        QCOMPARE(f.prompter.titles, QStringList{ProgramTitle()});
        // Nothing can be looked up or written, and nothing breaks.
        f.LookUp(QStringLiteral("1001"));
        QTest::mouseDClick(f.Cell(3), Qt::LeftButton);
        QVERIFY(f.Editor()->isHidden());
        QVERIFY(!QDir(f.session.dataDir).exists());
    }

    void theExitAreaLeaves()
    {
        Fixture f;
        f.Open();
        QWidget *exit = f.window->findChild<QWidget *>(QStringLiteral("Image2"));
        QVERIFY(exit);
        // Clicking the exit area closes the window through a deferred delete, flushed here, and
        // enables mainMenu again.
        QTest::mouseClick(exit, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(f.window.isNull());
        QVERIFY(f.mainMenu.isEnabled());
    }

    void fullScreenScalesTheWindowAndItsCells()
    {
        Fixture f;
        f.session.fullScreenMode = true;
        f.Open();
        const QSize screen = f.window->screen()->geometry().size();
        // Full screen sizes the window to its screen and stores a scale factor above one in the
        // session.
        QCOMPARE(f.window->size(), screen);
        QVERIFY(f.session.layoutScaled);
        QVERIFY(f.session.scaleX > 1.0);
        const QRect cell = f.Cell(0)->geometry();
        // Cell width and the 20-point cell font both grow by scaleX.
        QVERIFY(cell.width() > 32 * f.session.scaleX - 2);
        QCOMPARE(f.Cell(0)->font().pointSizeF(), 20 * f.session.scaleX);
        // The last cell stays inside the window and above the editor.
        const QRect last = f.Cell(41)->geometry();
        QVERIFY(f.window->rect().contains(last));
        QVERIFY(last.bottom() < f.Editor()->geometry().top());
        f.LookUp(QStringLiteral("1001"));
        QTest::mouseDClick(f.Cell(2), Qt::LeftButton);
        Shot(f.window, QStringLiteral("processing-fullscreen.png"));
    }
};

KQ_WINDOW_TEST_MAIN(TestProcessingWindow)
#include "test_processing_window.moc"
