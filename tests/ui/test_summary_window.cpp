/*
 * Drives the attendance summary window end to end against real data files written into a temporary
 * folder, with a fake clock, prompter, print target and settings plugged into the Session, so
 * every dialog answer can be queued and every warning and printed document inspected. Each test
 * builds a Fixture, writes staff records and March statuses with MakeData, opens the window under
 * a plain widget standing for the main menu, and then works the widgets by their object names.
 * Figures on screen, on paper and in exports are checked against what the core computes on its own
 * through Expected, so the window and Expected must agree on cutoff day, rest-day rule and the
 * last day counted. PDF output is painted for real and read back with pdftotext when that tool is
 * installed; screenshots are saved only when KQ_SHOTS names a folder.
 */
#include "backup/Backup.h"
#include "core/journal/Journal.h"
#include "core/records/Attendance.h"
#include "core/records/Calendar.h"
#include "core/records/Holidays.h"
#include "core/records/Remarks.h"
#include "core/records/Staff.h"
#include "core/records/Text.h"
#include "core/register/ClosedMonths.h"
#include "core/shell/ProgramTitle.h"
#include "core/shell/Session.h"
#include "core/summary/Detail.h"
#include "core/summary/DetailSheet.h"
#include "core/summary/Summary.h"
#include "core/summary/SummaryCsv.h"
#include "core/summary/SummarySheet.h"
#include "platform/printing/PagePainter.h"
#include "support/Fakes.h"
#include "support/TempDir.h"
#include "support/WindowTestMain.h"
#include "ui/summary/RowScrollBar.h"
#include "ui/summary/SummaryWindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QtTest>

#include <cmath>

using namespace kq;

namespace {
// Today is Wednesday 20 March 2024; with cutoff 31 month 3 is the calendar
// March, under way.
const QDate kToday(2024, 3, 20);
// The month under test; MakeData writes statuses only under month 3, so any other month holds no
// punches at all.
constexpr AttendanceMonth kMarch{3, 2024};

// Zero-pads to two digits, so 7 gives 员工07, and searching the PDF text for 员工01 cannot also match
// 员工10 or 员工11; numbers from 100 up would get three digits.
QString Name(int n)
{
    return QStringLiteral("员工%1").arg(n, 2, 10, QLatin1Char('0'));
}

// A status word that differs from member to member and day to day: on
// time, late in the morning, early departures, a missing arrival, nothing,
// a day absent, and work at the weekend for every fourth member.
std::int32_t WordFor(int member, int day)
{
    // The weekend test comes first: on weekend days only members divisible by four get a word, so
    // member 4 works its weekends and member 5 has them empty.
    const int weekday = WeekdayOf(QDate(2024, 3, day));
    if (weekday == 0 || weekday == 6)
        return member % 4 == 0 ? 85 : 0;
    // Each member has one special day, member % 28 + 1: member 1 gets day 2, member 13 day 14,
    // member 0 day 1. Because the weekend test runs first, a special day on a weekend gives way to
    // the weekend rule.
    if (day == member % 28 + 1)
        return 768;
    // Other working days cycle by (member * 3 + day) % 7, shifting three places per member so
    // neighbours differ on the same day. Member 1 on day 4 gives 7 % 7 = 0 and the zero word;
    // residues 4, 5 and 6 all take the default.
    switch ((member * 3 + day) % 7) {
    case 0:
        return 0;
    case 1:
        return 86;
    case 2:
        return 1 | 8 | 16 | 64;
    case 3:
        return 84;
    default:
        return 85;
    }
}

// Pages of a PDF as text.
QString PdfPage(const QString &pdf, int page)
{
    // Runs pdftotext on one page only, with -f and -l set to the same number; -layout keeps a
    // member's figures on the name's line, and the output name - sends the text to standard
    // output.
    QProcess p;
    p.start(QStringLiteral("pdftotext"),
            {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page),
             QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // Gives an empty string when the process does not finish within 60 seconds, which also covers
    // a process that never started, so the callers' contains checks then fail.
    if (!p.waitForFinished(60000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

// Each private slot is one test and builds its own Fixture, so no files, fakes or windows carry
// over from one test to the next.
class TestSummaryWindow final : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the temporary folder goes last, after the session
    // and the fakes; the window exists only after Open.
    struct Fixture
    {
        test::TempDir dir;
        // Starts at 10:00 on kToday; tests that need another instant set clock.now before Open or
        // before choosing a department again.
        test::FakeClock clock{QDateTime(kToday, QTime(10, 0))};
        test::FakePrompter prompter;
        test::FakePrintTarget printer;
        test::FakeSettings settings;
        Session session;
        QWidget mainMenu;
        QPointer<ui::SummaryWindow> window;

        Fixture()
        {
            // All data files live in the temporary folder, and every dialog, print job and setting
            // goes through the fakes held here.
            session.dataDir = dir.path();
            session.clock = &clock;
            session.prompter = &prompter;
            session.printTarget = &printer;
            session.settings = &settings;
            // Cutoff 31 makes each attendance month the calendar month. Expected passes the same
            // 31 and RestDayRule(600), so changing either value here needs the same change there.
            session.sysParam.cutoffDay = 31;
            session.sysParam.restDays = 600;
            session.orgName = QStringLiteral("示范单位");
            session.userSerial = QStringLiteral("0042");
        }
        // Deletes the window before any member is destroyed, while the session and the fakes still
        // exist; the QPointer reads null when a test has already deleted the window, and deleting
        // null does nothing.
        ~Fixture() { delete window.data(); }

        // `office` members in 办公室 (records 2 ...), two in 车间, one deleted
        // member of 办公室 in between and one of 仓库.
        void MakeData(int office)
        {
            // Records are numbered from 2. With office = 10: records 2-4 hold members 1-3, 5 the
            // deleted office entry, 6 车间甲, 7-13 members 4-10, 14 车间乙, 15 the deleted 仓库 entry.
            // With fewer than three office members, record 5 and 车间甲 are not written.
            StaffFile staff(dir.path());
            AttendanceFile attendance(dir.path());
            RemarksFile remarks(dir.path());
            // A failing QVERIFY here returns from MakeData only; the failure is recorded, but the
            // calling test carries on with incomplete data.
            QVERIFY(staff.Open() && attendance.Open() && remarks.Open());
            int n = 2;
            // Writes one staff record and its attendance at record n, then advances n; member only
            // picks the WordFor pattern, so the deleted entries carry punches as well.
            const auto add = [&](const QString &number, const QString &name, const QString &department,
                                 int member) {
                StaffRecord s;
                s.staffNumber = number;
                s.name = name;
                s.department = department;
                // The record number is stored in 16 bits, so n has to stay below 32768.
                s.recordNo = static_cast<std::int16_t>(n);
                QVERIFY(staff.Write(n, s).ok());
                AttendanceRecord a;
                a.SetStaffKey(number);
                for (int day = 1; day <= 31; ++day)
                    a.SetStatusWord(day, 3, WordFor(member, day));
                QVERIFY(attendance.Write(n, a).ok());
                ++n;
            };
            for (int m = 1; m <= office; ++m) {
                add(QString::number(1000 + m), Name(m), QStringLiteral("办公室"), m);
                if (m == 3) {
                    // The *** staff number gives the deleted office entry the comment above names,
                    // placed between office members 3 and 4.
                    add(QStringLiteral("***"), QStringLiteral("离职"), QStringLiteral("办公室"), 0);
                    // The spaced department name is expected to merge with 车间: one list item, and
                    // both 车间甲 and 车间乙 in the workshop summary.
                    add(QStringLiteral("3001"), QStringLiteral("车间甲"), QStringLiteral(" 车 间"), 90);
                }
            }
            add(QStringLiteral("3002"), QStringLiteral("车间乙"), QStringLiteral("车间"), 91);
            add(QStringLiteral("***"), QStringLiteral("已删"), QStringLiteral("仓库"), 92);
            // add leaves n one past the last record written, so the header gets n - 1: 15 for
            // MakeData(10).
            QVERIFY(staff.WriteHeader(n - 1).ok());
        }

        void Open()
        {
            // The window is parented to mainMenu, which stays disabled while the window is open;
            // showing it gives real geometry for sizes and popups.
            window = new ui::SummaryWindow(session, &mainMenu);
            window->show();
        }
        // Looks a child up by object name and gives null when none matches, so callers that
        // dereference the result count on the name existing.
        template <typename T> T *Find(const QString &name) const { return window->findChild<T *>(name); }
        QString Box(const QString &name) const
        {
            auto *box = Find<QLineEdit>(name);
            return box ? box->text() : QStringLiteral("<none>");
        }
        // The bar's value v puts member v - 1 (0-based) in display row 1.
        QScrollBar *Scroll() const { return Find<QScrollBar>(QStringLiteral("HScroll1")); }
        void Choose(const QString &combo, const QString &item) const
        {
            auto *list = Find<QComboBox>(combo);
            // Fails the check when the item is absent. Otherwise it sets the index and emits
            // activated by hand, because setCurrentIndex emits only currentIndexChanged, and
            // activated is what a user's pick sends.
            const int i = list->findText(item);
            QVERIFY2(i >= 0, qPrintable(item));
            list->setCurrentIndex(i);
            Q_EMIT list->activated(i);
        }
        void Click(const QString &button) const
        {
            // A real mouse click, so a disabled or hidden button does not fire.
            QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton);
        }
        // What the core gives for the department, counted up to today.
        DepartmentSummary Expected(const QString &department, AttendanceMonth month,
                                   const QDate &today = kToday) const
        {
            // Reopens the files read-only and runs the core summary apart from the window; if a
            // file fails to open, the summary is empty and the later comparisons expose it.
            StaffFile staff(dir.path());
            AttendanceFile attendance(dir.path());
            RemarksFile remarks(dir.path());
            if (!staff.OpenReadOnly() || !attendance.OpenReadOnly() || !remarks.OpenReadOnly())
                return {};
            const auto records = ReadStaffRecords(staff, staff.LastRecordNo());
            // today is the last day counted; beforeTheDayIsOverTodayCountsNothing passes the day
            // before to match a window that is not yet counting today.
            return SummariseDepartment(department, records, staff.LastRecordNo(), attendance, remarks, month,
                                       31, RestDayRule(600), today);
        }
        // Display row r (1 to 7) against member `member` of the summary (0
        // based), or empty when there is none.
        void CheckRow(int r, const DepartmentSummary &summary, qsizetype member) const
        {
            // The member index may lie past the last member when rows run out; such a row must
            // show an empty name and six empty boxes.
            const bool exists = member >= 0 && member < static_cast<qsizetype>(summary.rows.size());
            const SummaryRow *row = exists ? &summary.rows[static_cast<size_t>(member)] : nullptr;
            // Names sit in Text<row>_0, while figures sit in Text<column>_<row>, so row 3's late
            // count is in Text2_3.
            QCOMPARE(Box(QStringLiteral("Text%1_0").arg(r)), row ? NormalizeSpaces(row->name) : QString());
            // A row whose totals are absent must show no figures at all, not zeros.
            const MonthTotals t = row && row->totals ? *row->totals : MonthTotals{};
            const bool counted = row && row->totals;
            // The six columns are normal, late, early, vacancy, absence and the rate in its screen
            // form.
            const QString want[] = {NumberText(t.normal),  NumberText(t.late),    NumberText(t.early),
                                    NumberText(t.vacancy), NumberText(t.absence), RateText(t)};
            for (int c = 0; c < 6; ++c)
                QCOMPARE(Box(QStringLiteral("Text%1_%2").arg(c + 1).arg(r)), counted ? want[c] : QString());
        }
    };

    // Saves a grab only when KQ_SHOTS names a folder; if the variable is unset, nothing happens.
    static void Shot(QWidget *w, const QString &name)
    {
        const QString dir = qEnvironmentVariable("KQ_SHOTS");
        if (!dir.isEmpty())
            w->grab().save(QDir(dir).filePath(name));
    }

private Q_SLOTS:
    void loadsListsAndEmptyRows()
    {
        // Opens with no department chosen; the data holds 10 office members, two workshop entries
        // and two deleted entries.
        Fixture f;
        f.MakeData(10);
        f.Open();
        auto *departments = f.Find<QComboBox>(QStringLiteral("Combo1"));
        // Departments are listed in the order of their first record.
        QCOMPARE(departments->count(), 3);
        QCOMPARE(departments->itemText(0), QStringLiteral("办公室"));
        QCOMPARE(departments->itemText(1), QStringLiteral("车间")); // spaces do not make another
        QCOMPARE(departments->itemText(2), QStringLiteral("仓库")); // listed though all deleted
        QCOMPARE(departments->currentText(), QString());
        QCOMPARE(departments->placeholderText(), QStringLiteral(" 部门清单"));
        auto *months = f.Find<QComboBox>(QStringLiteral("Combo2"));
        // Month items carry no year; the placeholder and the tooltip give the year and the date
        // range of the month under way.
        QCOMPARE(months->count(), 12);
        QCOMPARE(months->itemText(10), QStringLiteral("11(十一)"));
        QCOMPARE(months->placeholderText(), QStringLiteral("2024年3月份"));
        QCOMPARE(months->toolTip(), QStringLiteral("2024-3-1 至 2024-3-31"));
        // With no department chosen the range reaches 15, the last record number MakeData(10)
        // writes.
        QCOMPARE(f.Scroll()->maximum(), 2 + 10 + 2 + 1);
        // A page step of six moves seven visible rows so that the last one stays in view.
        QCOMPARE(f.Scroll()->pageStep(), 6);
        QCOMPARE(f.Box(QStringLiteral("Text1_0")), QString());
        QCOMPARE(f.Box(QStringLiteral("Text8_0")), QStringLiteral("部门月计"));
        QCOMPARE(f.Box(QStringLiteral("Text8_1")), QString());
        QCOMPARE(f.Find<QLabel>(QStringLiteral("Label3"))->text(), QStringLiteral("示范单位"));
        QCOMPARE(f.Find<QLineEdit>(QStringLiteral("Text3_1"))->toolTip(),
                 QStringLiteral("半天考勤为一个计算单位"));
        QCOMPARE(f.Find<QLineEdit>(QStringLiteral("Text6_1"))->toolTip(),
                 QStringLiteral("半天考勤为一个计算单位"));
        QCOMPARE(f.Find<QLineEdit>(QStringLiteral("Text6_5"))->toolTip(), QStringLiteral("半天缺勤=4次迟到"));
        // The main menu stays disabled while the window is open and is enabled again only once
        // Command1 is clicked.
        QVERIFY(!f.mainMenu.isEnabled());
        f.Click(QStringLiteral("Command1"));
        QVERIFY(f.mainMenu.isEnabled());
    }

    void departmentMonthScrollAndTotals()
    {
        Fixture f;
        // 45 members give more rows than the seven on screen, so the bar has a real range.
        f.MakeData(45);
        f.Open();
        f.Choose(QStringLiteral("Combo1"), QStringLiteral("办公室"));
        const DepartmentSummary office = f.Expected(QStringLiteral("办公室"), kMarch);
        QCOMPARE(office.rows.size(), size_t(45));
        // The bar stops where the last member reaches the last row.
        QCOMPARE(f.Scroll()->maximum(), 45 - 6);
        // The bar starts at 1, not 0, so row r shows member r - 1 (0-based).
        QCOMPARE(f.Scroll()->value(), 1);
        for (int r = 1; r <= 7; ++r)
            f.CheckRow(r, office, r - 1);

        // The totals row holds the department's totals, the rate in the
        // screen's form, and an empty last box.
        const MonthTotals &t = office.totals;
        QCOMPARE(f.Box(QStringLiteral("Text8_1")), NumberText(t.normal));
        QCOMPARE(f.Box(QStringLiteral("Text8_2")), NumberText(t.late));
        QCOMPARE(f.Box(QStringLiteral("Text8_3")), NumberText(t.early));
        QCOMPARE(f.Box(QStringLiteral("Text8_4")), NumberText(t.vacancy));
        QCOMPARE(f.Box(QStringLiteral("Text8_5")), NumberText(t.absence));
        QCOMPARE(f.Box(QStringLiteral("Text8_6")), RateText(t));
        QCOMPARE(f.Box(QStringLiteral("Text8_7")), QString());
        // Every office row must carry totals here, since the loop dereferences each one, and their
        // sum must equal the department totals exactly.
        MonthTotals sum;
        for (const SummaryRow &row : office.rows)
            sum += *row.totals;
        QCOMPARE(sum, t);
        // Days after today are not counted: twenty days of March, 14 of
        // them working days, give every member 56 places.
        const MonthTotals &first = *office.rows[0].totals;
        QCOMPARE(first.normal + first.late + first.early + first.vacancy + 2 * first.absence, 56.0);

        // The large step moves by six: the last row stays in view.
        f.Scroll()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        // From 1, one page step gives 7, so row 1 shows index 6 (员工07) and row 7 shows index 12.
        QCOMPARE(f.Scroll()->value(), 7);
        for (int r = 1; r <= 7; ++r)
            f.CheckRow(r, office, 7 + r - 2);
        f.Scroll()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        // After the second step the value is 13, and row 1 holds index 12, which is 员工13.
        QCOMPARE(f.Box(QStringLiteral("Text1_0")), Name(13));
        // At the end the last member is in the last row, and no row is empty.
        f.Scroll()->setValue(45);
        // setValue(45) is clamped to the maximum 39; row 7 then shows index 39 + 7 - 2 = 44, the
        // 45th member.
        QCOMPARE(f.Scroll()->value(), 39);
        for (int r = 1; r <= 7; ++r)
            f.CheckRow(r, office, 39 + r - 2);
        QCOMPARE(f.Box(QStringLiteral("Text7_0")), Name(45));
        QVERIFY(!f.Box(QStringLiteral("Text6_7")).isEmpty());
        Shot(f.window, QStringLiteral("summary_window.png"));

        // A month that has ended is counted whole; the scroll goes back to 1.
        f.Choose(QStringLiteral("Combo2"), QStringLiteral("2(二月)"));
        // Browser() exposes the month the window counts. February comes before kToday's month, so
        // its year stays 2024.
        QCOMPARE(f.window->Browser().Month(), (AttendanceMonth{2, 2024}));
        QCOMPARE(f.Scroll()->value(), 1);
        const DepartmentSummary february = f.Expected(QStringLiteral("办公室"), AttendanceMonth{2, 2024});
        f.CheckRow(1, february, 0);
        // No data in February: 21 working days of vacancies.
        QCOMPARE(f.Box(QStringLiteral("Text4_1")), QStringLiteral("84"));
        // With nothing recorded the rate is 0%; the row's screen form carries the percent sign,
        // unlike the totals of the empty department below.
        QCOMPARE(f.Box(QStringLiteral("Text6_1")), QStringLiteral("0%"));
        // April has not come this year: last year's April.
        f.Choose(QStringLiteral("Combo2"), QStringLiteral("4(四月)"));
        QCOMPARE(f.window->Browser().Month(), (AttendanceMonth{4, 2023}));

        // After the pick the index reads -1, so the shown text is the placeholder with its year.
        QCOMPARE(f.Find<QComboBox>(QStringLiteral("Combo2"))->placeholderText(),
                 QStringLiteral("2023年4月份"));
        QCOMPARE(f.Find<QComboBox>(QStringLiteral("Combo2"))->currentIndex(), -1);

        // The department whose members are all deleted shows empty rows and
        // a zero scroll range.
        f.Choose(QStringLiteral("Combo1"), QStringLiteral("仓库"));
        // Deleted entries are left out, so 仓库 has no members. The maximum is then 1, not 0, and
        // its totals rate reads 0 without a percent sign.
        QCOMPARE(f.window->Browser().MemberCount(), 0);
        QCOMPARE(f.Scroll()->maximum(), 1);
        QCOMPARE(f.Box(QStringLiteral("Text1_0")), QString());
        QCOMPARE(f.Box(QStringLiteral("Text8_6")), QStringLiteral("0"));
    }

    void fullScreen()
    {
        Fixture f;
        f.MakeData(8);
        f.session.fullScreenMode = true;
        f.Open();
        f.Choose(QStringLiteral("Combo1"), QStringLiteral("办公室"));
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        // The size is checked only when the screen is wider than the window or already equals it;
        // where the window cannot grow, the test just opens it and saves a shot.
        if (screen.width() > f.window->width() || f.window->size() == screen) {
            QCOMPARE(f.window->size(), screen);
            QCOMPARE(f.Box(QStringLiteral("Text1_0")), Name(1));
        }
        Shot(f.window, QStringLiteral("summary_window_full.png"));
    }

    void printsTheSheetOfTheDepartment()
    {
        Fixture f;
        f.MakeData(45);
        f.Open();
        // Before a department is chosen: a warning and no paper.
        f.Click(QStringLiteral("Command2"));
        QCOMPARE(f.prompter.warnings, QStringList{QStringLiteral("请先选择部门。")});
        // The prompter records titles too, so the warning must carry ProgramTitle().
        QCOMPARE(f.prompter.titles, QStringList{ProgramTitle()});
        QVERIFY(f.printer.documents.empty());

        f.Choose(QStringLiteral("Combo1"), QStringLiteral("办公室"));
        f.Click(QStringLiteral("Command2"));
        QCOMPARE(f.printer.documents.size(), size_t(1));
        QCOMPARE(f.prompter.warnings.size(), 1);
        const PrintDocument &sheet = f.printer.documents[0];
        // 45 members at 20 per page give (45 - 1) / 20 + 1 = 3 pages.
        QCOMPARE(sheet.pages.size(), size_t(3));

        // The real painting path, into a PDF.
        const QString pdf = f.dir.file(QStringLiteral("sheet.pdf"));
        // Paints the captured document into a real A4 PDF through QPrinter; PaintDocument reports
        // whether the painting succeeded.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::A4));
        QVERIFY(platform::PaintDocument(printer, sheet));
        // Every text fits its box at its own size: nothing on the paper is
        // set smaller to fit, a rate no more than a name.
        for (const PrintPage &page : sheet.pages) {
            for (const PageText &t : page.texts) {
                QFont font = platform::PageFont(t.points);
                font.setBold(t.bold);
                const double width = QFontMetricsF(font, &printer).horizontalAdvance(t.text);
                // Box widths are in 1/1440 inch, so width times dots per inch over 1440 gives
                // device units: at 600 dpi a width of 2880 allows 1200 units.
                QVERIFY2(width <= t.width * printer.resolution() / 1440.0, qPrintable(t.text));
            }
        }
        QCOMPARE(sheet.title, QStringLiteral("考勤汇总 办公室 2024年3月"));
        // Without pdftotext, QSKIP ends the test here, so the failed and cancelled print checks
        // below are skipped too.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext is not installed");
        const DepartmentSummary office = f.Expected(QStringLiteral("办公室"), kMarch);
        for (int page = 1; page <= 3; ++page) {
            const QString text = PdfPage(pdf, page);
            QVERIFY2(text.contains(QStringLiteral("示范单位 (User No: 0042)")), qPrintable(text));
            QVERIFY(text.contains(QStringLiteral("部门：办公室")));
            // The print date is kToday from the fake clock, written without leading zeros.
            QVERIFY(text.contains(QStringLiteral("2024-3-20")));
            QVERIFY(text.contains(QStringLiteral("执行主管签字：")));
            QVERIFY(text.contains(QStringLiteral("系数")));
            QVERIFY(text.contains(QStringLiteral("2024-3-1 至 2024-3-31")));
            // pdftotext runs the page number's figures into the hanzi.
            QVERIFY(QString(text).remove(u' ').contains(QStringLiteral("第%1页共3页").arg(page)));
            // The department totals print only on the last page.
            QCOMPARE(text.contains(QStringLiteral("部门月计")), page == 3);
            for (int n = 1; n <= 45; ++n) {
                // Member n belongs on page (n - 1) / 20 + 1: 员工20 on page 1, 员工21 on page 2, 员工45
                // on page 3, and on no other page.
                const bool here = (n - 1) / 20 + 1 == page;
                QCOMPARE(text.contains(Name(n)), here);
                if (!here)
                    continue;
                // The member's line holds the counts and the rate.
                const qsizetype at = text.indexOf(Name(n));
                // Takes the text from the name to the end of its line and collapses the layout
                // spaces, so the columns compare as words separated by single spaces.
                const QString line = text.mid(at, text.indexOf(u'\n', at) - at).simplified();
                const MonthTotals &t = *office.rows[static_cast<size_t>(n - 1)].totals;
                // The paper uses SheetRateText, not the screen's RateText.
                const QString want = QStringList{Name(n),
                                                 NumberText(t.normal),
                                                 NumberText(t.late),
                                                 NumberText(t.early),
                                                 NumberText(t.vacancy),
                                                 NumberText(t.absence),
                                                 SheetRateText(t)}
                                         .join(u' ');
                QCOMPARE(line, want);
            }
        }
        const QString shots = qEnvironmentVariable("KQ_SHOTS");
        if (!shots.isEmpty())
            QProcess::execute(QStringLiteral("pdftoppm"),
                              {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), pdf,
                               QDir(shots).filePath(QStringLiteral("sheet"))});

        // A failed job is said so, never taken as printed; a cancel is quiet.
        f.printer.outcome = PrintTarget::Outcome::Failed;
        f.Click(QStringLiteral("Command2"));
        QCOMPARE(f.prompter.warnings.size(), 2);
        // A failed job adds one warning beginning 打印失败.
        QVERIFY(f.prompter.warnings.last().startsWith(QStringLiteral("打印失败")));
        f.printer.outcome = PrintTarget::Outcome::Cancelled;
        f.Click(QStringLiteral("Command2"));
        QCOMPARE(f.prompter.warnings.size(), 2);
        // All three clicks made after the department was chosen reached the fake print target,
        // whatever the job's outcome.
        QCOMPARE(f.printer.documents.size(), size_t(3));
    }

    // "明细表": the same buttons print the daily detail on A4 landscape and
    // export it.
    void printsAndExportsTheDetail()
    {
        Fixture f;
        f.MakeData(45);
        {
            // Attaches two remarks in the files before the window opens; the block ends these file
            // objects first.
            AttendanceFile attendance(f.dir.path());
            RemarksFile remarks(f.dir.path());
            QVERIFY(attendance.Open() && remarks.Open());
            // Appends the text to the remarks file and stores the returned pointer on that day of
            // month 3 in the member's record.
            const auto remark = [&](int record, int day, const QString &text) {
                const auto pointer = remarks.Append(text);
                QVERIFY(pointer.ok());
                AttendanceRecord a = attendance.Read(record);
                a.SetRemarkPointer(day, 3, *pointer);
                QVERIFY(attendance.Write(record, a).ok());
            };
            // Record 2 is office member 1; record 40 is member 37, since from member 4 on, office
            // member m sits at record m + 3.
            remark(2, 4, QStringLiteral("@上午外出办事"));
            remark(40, 12, QStringLiteral("病假"));
        }
        f.Open();
        f.Choose(QStringLiteral("Combo1"), QStringLiteral("办公室"));
        // Option1_0 selects the summary and is checked at first; Option1_1 turns Command2 and
        // Command3 to the detail.
        auto *summaryChoice = f.Find<QRadioButton>(QStringLiteral("Option1_0"));
        auto *detailChoice = f.Find<QRadioButton>(QStringLiteral("Option1_1"));
        QVERIFY(summaryChoice && detailChoice);
        QVERIFY(summaryChoice->isChecked());
        QCOMPARE(detailChoice->text(), QStringLiteral("明细表"));
        QTest::mouseClick(detailChoice, Qt::LeftButton);
        QVERIFY(detailChoice->isChecked());
        f.Click(QStringLiteral("Command2"));
        QCOMPARE(f.printer.documents.size(), size_t(1));
        const PrintDocument &sheet = f.printer.documents[0];
        QVERIFY(sheet.landscape);
        QCOMPARE(sheet.title, QStringLiteral("考勤明细 办公室 2024年3月"));
        // The 45 members fill two detail pages.
        QCOMPARE(sheet.pages.size(), size_t(2));

        const QString pdf = f.dir.file(QStringLiteral("detail.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::A4));
        // The printer is set to landscape to match sheet.landscape.
        printer.setPageOrientation(QPageLayout::Landscape);
        QVERIFY(platform::PaintDocument(printer, sheet));
        // Every mark, count and name fits its box at its own size: nothing
        // is set smaller to fit.
        for (const PrintPage &page : sheet.pages) {
            for (const PageText &t : page.texts) {
                QFont font = platform::PageFont(t.points);
                font.setBold(t.bold);
                const double width = QFontMetricsF(font, &printer).horizontalAdvance(t.text);
                QVERIFY2(width <= t.width * printer.resolution() / 1440.0, qPrintable(t.text));
            }
        }
        const QString shots = qEnvironmentVariable("KQ_SHOTS");
        if (!shots.isEmpty())
            QProcess::execute(QStringLiteral("pdftoppm"),
                              {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("100"), pdf,
                               QDir(shots).filePath(QStringLiteral("detail"))});

        // The export of the same, with the remarks in the CSV's last column.
        f.Click(QStringLiteral("Command3"));
        // No answer is queued, so this first export counts as cancelled; only its suggested name
        // is checked, ending in 明细 rather than 汇总.
        QVERIFY(f.prompter.saveSuggestions.last().endsWith(QStringLiteral("办公室_2024年3月明细.xlsx")));
        // Each queued pair is a file name and a chosen filter; with an empty filter the extension
        // decides, so detail.csv is written as CSV.
        f.prompter.saveNames.emplace_back(f.dir.file(QStringLiteral("detail.csv")), QString());
        f.Click(QStringLiteral("Command3"));
        const QByteArray bytes = f.dir.read(QStringLiteral("detail.csv"));
        // The CSV begins with the UTF-8 byte order mark, which is stripped before decoding.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QString csv = QString::fromUtf8(bytes.mid(3));
        QVERIFY2(csv.startsWith(QStringLiteral("部门,职工工号,名称,3-1,3-2,")), qPrintable(csv.left(80)));
        QVERIFY(csv.contains(QStringLiteral("3-4 @上午外出办事")));
        // Lines end in CRLF: one header, one per member and one more, 47 in all.
        QCOMPARE(csv.count(QStringLiteral("\r\n")), qsizetype(1 + 45 + 1));
        f.prompter.saveNames.emplace_back(f.dir.file(QStringLiteral("detail.xlsx")), QString());
        f.Click(QStringLiteral("Command3"));
        // An xlsx file is a zip archive, so its bytes start with PK.
        QVERIFY(f.dir.read(QStringLiteral("detail.xlsx")).startsWith("PK"));
        QVERIFY(f.prompter.notes.last().startsWith(QStringLiteral("考勤明细表已导出到：")));
        QVERIFY(f.prompter.warnings.isEmpty());

        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext is not installed");
        for (int page = 1; page <= 2; ++page) {
            const QString text = PdfPage(pdf, page);
            QVERIFY2(text.contains(QStringLiteral("示范单位 考勤明细表")), qPrintable(text));
            QVERIFY(text.contains(QStringLiteral("部门：办公室")));
            QVERIFY(text.contains(QStringLiteral("2024-3-1 至 2024-3-31")));
            QVERIFY(text.contains(QStringLiteral("执行主管签字：")));
            QVERIFY(text.contains(QStringLiteral("迟 迟到")));
            QVERIFY(QString(text).remove(u' ').contains(QStringLiteral("第%1页共2页").arg(page)));
            QCOMPARE(text.contains(QStringLiteral("部门月计")), page == 2);
            // The remark text appears only on the last page, together with the totals, although
            // member 1's row is on page 1.
            QCOMPARE(text.contains(QStringLiteral("@上午外出办事")), page == 2);
            // A member's row: the staff number, then the name (a remark
            // names the member the other way round).
            for (int n = 1; n <= 45; ++n)
                QCOMPARE(
                    text.contains(QRegularExpression(QStringLiteral("%1\\s+%2").arg(1000 + n).arg(Name(n)))),
                    (n - 1) / kDetailRowsPerPage + 1 == page);
        }
    }

    void exportsWorkbookAndCsv()
    {
        Fixture f;
        f.MakeData(5);
        f.Open();
        // Exporting before a department is chosen warns and never opens the save dialog.
        f.Click(QStringLiteral("Command3"));
        QCOMPARE(f.prompter.warnings, QStringList{QStringLiteral("请先选择部门。")});
        QVERIFY(f.prompter.saveSuggestions.isEmpty());

        f.Choose(QStringLiteral("Combo1"), QStringLiteral("车间"));
        // Cancelled: nothing written.
        f.Click(QStringLiteral("Command3"));
        // No name is queued, so the dialog counts as cancelled and nothing is written; its
        // suggestion and filters are still recorded.
        QCOMPARE(f.prompter.saveSuggestions.size(), 1);
        QVERIFY(f.prompter.saveSuggestions[0].endsWith(QStringLiteral("车间_2024年3月汇总.xlsx")));
        QVERIFY(f.prompter.saveFilters[0].contains(QStringLiteral("*.xlsx")));
        QVERIFY(f.prompter.saveFilters[0].contains(QStringLiteral("*.csv")));

        // The name has no extension and the CSV filter is chosen, so the file is written as
        // out.csv.
        f.prompter.saveNames.emplace_back(f.dir.file(QStringLiteral("out")),
                                          QStringLiteral("CSV 文件 (*.csv)"));
        f.Click(QStringLiteral("Command3"));
        const DepartmentSummary workshop = f.Expected(QStringLiteral("车间"), kMarch);
        QCOMPARE(workshop.rows.size(), size_t(2));
        // Byte for byte equal to the core's CSV for that one department.
        QCOMPARE(f.dir.read(QStringLiteral("out.csv")), SummaryCsv({workshop}));

        f.prompter.saveNames.emplace_back(f.dir.file(QStringLiteral("book.xlsx")), QString());
        f.Click(QStringLiteral("Command3"));
        QVERIFY(f.dir.read(QStringLiteral("book.xlsx")).startsWith("PK"));
        // Still only the first warning: both exports succeeded.
        QCOMPARE(f.prompter.warnings.size(), 1);

        // A folder that does not exist: a warning, nothing claimed.
        f.prompter.saveNames.emplace_back(f.dir.file(QStringLiteral("none/book.xlsx")), QString());
        f.Click(QStringLiteral("Command3"));
        QCOMPARE(f.prompter.warnings.size(), 2);
        QVERIFY(f.prompter.warnings.last().contains(QStringLiteral("无法写入")));
        // The failed write must not create the missing folder.
        QVERIFY(!f.dir.exists(QStringLiteral("none")));
    }

    void theThumbIsTheShareOfTheMembersShown()
    {
        Fixture f;
        f.MakeData(45);
        f.Open();
        f.Choose(QStringLiteral("Combo1"), QStringLiteral("办公室"));
        // The cast relies on HScroll1 being a ui::RowScrollBar.
        auto *bar = static_cast<ui::RowScrollBar *>(f.Scroll());
        const double share = double(bar->ThumbRect().width()) / bar->GrooveRect().width();
        // Seven rows out of 45 members give a share of about 0.156; two pixels of slack cover
        // rounding.
        QVERIFY2(std::abs(share - 7.0 / 45) <= 2.0 / bar->GrooveRect().width(),
                 qPrintable(QString::number(share)));
        // Seven members or fewer: all are shown, the thumb fills the groove.
        f.Choose(QStringLiteral("Combo1"), QStringLiteral("车间"));
        QCOMPARE(bar->maximum(), 1);
        QCOMPARE(bar->ThumbRect().width(), bar->GrooveRect().width());
    }

    void theMonthListShowsTheYearAndEveryItemWhole()
    {
        Fixture f;
        f.MakeData(2);
        // Moved to 30 December before Open, so the month under way is 12 and the placeholder has a
        // two-digit month.
        f.clock.now = QDateTime(QDate(2024, 12, 30), QTime(10, 0));
        f.Open();
        auto *months = f.Find<QComboBox>(QStringLiteral("Combo2"));
        QCOMPARE(months->placeholderText(), QStringLiteral("2024年12月份"));
        // Fills a style option as for the non-editable combo and asks the style for the rect of
        // its text field.
        QStyleOptionComboBox option;
        option.initFrom(months);
        option.editable = false;
        const QRect field = months->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                            QStyle::SC_ComboBoxEditField, months);
        // The placeholder and all twelve items must each fit that field at the combo's own font.
        QStringList texts{months->placeholderText()};
        for (int i = 0; i < months->count(); ++i)
            texts.append(months->itemText(i));
        for (const QString &text : texts)
            QVERIFY2(months->fontMetrics().horizontalAdvance(text) <= field.width(), qPrintable(text));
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

    void beforeTheDayIsOverTodayCountsNothing()
    {
        // Every member's today is empty at 5:34: no vacancies before it happens.
        Fixture f;
        f.MakeData(3);
        // The punch times and grace reach only the window; Expected takes no times, so it is given
        // the last day to count instead.
        f.session.sysParam.morningOn = QStringLiteral("8:00");
        f.session.sysParam.morningOff = QStringLiteral("12:00");
        f.session.sysParam.afternoonOn = QStringLiteral("14:00");
        f.session.sysParam.afternoonOff = QStringLiteral("18:00");
        f.session.sysParam.graceMinutes = -10;
        // 5:34 is before the first punch time of 8:00, so the screen must match a count that stops
        // at yesterday.
        f.clock.now = QDateTime(kToday, QTime(5, 34));
        f.Open();
        f.Choose(QStringLiteral("Combo1"), QStringLiteral("办公室"));
        const DepartmentSummary yesterday = f.Expected(QStringLiteral("办公室"), kMarch, kToday.addDays(-1));
        for (int r = 1; r <= 3; ++r)
            f.CheckRow(r, yesterday, r - 1);
        // Printing must use the same cut: the last page must carry the totals rate counted up to
        // yesterday.
        f.Click(QStringLiteral("Command2"));
        QCOMPARE(f.printer.documents.size(), size_t(1));
        bool found = false;
        for (const PageText &t : f.printer.documents[0].pages.back().texts)
            found = found || t.text == SheetRateText(yesterday.totals);
        QVERIFY(found);
        // After the last punch window today's empty slots are vacancies.
        f.clock.now = QDateTime(kToday, QTime(18, 11));
        // Choosing the department again makes the window count with the new time.
        f.Choose(QStringLiteral("Combo1"), QStringLiteral("办公室"));
        f.CheckRow(1, f.Expected(QStringLiteral("办公室"), kMarch, kToday), 0);
    }

    void aCalendarThatCannotBeReadCountsNothing()
    {
        Fixture f;
        f.MakeData(5);
        // Writes a holiday calendar whose third line holds an impossible date, 2024-03-40.
        QFile calendar(HolidayCalendarPath(f.dir.path()));
        QVERIFY(calendar.open(QIODevice::WriteOnly));
        calendar.write("# 节假日\n2024-03-08 off\n2024-03-40 off 坏\n");
        calendar.close();
        f.Open();
        const QString line = HolidayCalendarPath(f.dir.path()) + QStringLiteral(":3:");
        QCOMPARE(f.prompter.warnings.size(), 1);
        QVERIFY2(f.prompter.warnings[0].contains(line), qPrintable(f.prompter.warnings[0]));
        // The window then lists no departments.
        QCOMPARE(f.Find<QComboBox>(QStringLiteral("Combo1"))->count(), 0);
        // Neither paper nor a file comes from it, each time with the reason.
        f.Click(QStringLiteral("Command2"));
        f.Click(QStringLiteral("Command3"));
        QVERIFY(f.printer.documents.empty());
        QVERIFY(f.prompter.saveSuggestions.isEmpty());
        // Print and export each repeat the very same warning, three in all, and neither one
        // reaches the printer or the save dialog.
        QCOMPARE(f.prompter.warnings, QStringList(3, f.prompter.warnings[0]));
    }

    void exportSaysWhereItWroteAndStartsThereNextTime()
    {
        Fixture f;
        f.MakeData(3);
        // A home of the test's own, with its Documents folder.
        const QByteArray home = qgetenv("HOME");
        const QByteArray config = qgetenv("XDG_CONFIG_HOME");
        QVERIFY(QDir().mkpath(f.dir.file(QStringLiteral("home/Documents"))));
        qputenv("HOME", f.dir.file(QStringLiteral("home")).toUtf8());
        qputenv("XDG_CONFIG_HOME", f.dir.file(QStringLiteral("home/.config")).toUtf8());
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", home);
            qputenv("XDG_CONFIG_HOME", config);
        });
        f.Open();
        f.Choose(QStringLiteral("Combo1"), QStringLiteral("办公室"));
        // Documents must resolve into the test home, or the checks below would compare against the
        // real one.
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QCOMPARE(documents, f.dir.file(QStringLiteral("home/Documents")));
        f.Click(QStringLiteral("Command3"));
        QCOMPARE(f.prompter.saveSuggestions.size(), 1);
        // With no export yet, the suggestion lies in Documents.
        QCOMPARE(QFileInfo(f.prompter.saveSuggestions[0]).absolutePath(), documents);

        QVERIFY(QDir().mkpath(f.dir.file(QStringLiteral("reports"))));
        const QString written = f.dir.file(QStringLiteral("reports/march.csv"));
        f.prompter.saveNames.emplace_back(written, QString());
        f.Click(QStringLiteral("Command3"));
        QVERIFY(f.dir.exists(QStringLiteral("reports/march.csv")));
        QCOMPARE(f.prompter.notes.size(), 1);
        // The note gives the written path with native separators.
        QVERIFY2(f.prompter.notes[0].contains(QDir::toNativeSeparators(written)),
                 qPrintable(f.prompter.notes[0]));
        QVERIFY(f.prompter.warnings.isEmpty());

        // The next export starts in that folder, also in a window opened anew.
        f.Click(QStringLiteral("Command3"));
        QCOMPARE(QFileInfo(f.prompter.saveSuggestions.last()).absolutePath(),
                 f.dir.file(QStringLiteral("reports")));
        // Deleting through the QPointer nulls it; Open then builds a fresh window on the same
        // session and fake settings.
        delete f.window.data();
        f.Open();
        f.Choose(QStringLiteral("Combo1"), QStringLiteral("办公室"));
        f.Click(QStringLiteral("Command3"));
        QCOMPARE(QFileInfo(f.prompter.saveSuggestions.last()).absolutePath(),
                 f.dir.file(QStringLiteral("reports")));
        // A folder since removed: back to Documents.
        QVERIFY(QDir(f.dir.file(QStringLiteral("reports"))).removeRecursively());
        // With the folder gone, the suggestion falls back to Documents.
        f.Click(QStringLiteral("Command3"));
        QCOMPARE(QFileInfo(f.prompter.saveSuggestions.last()).absolutePath(), documents);
        QCOMPARE(f.prompter.notes.size(), 1); // cancelled dialogs say nothing
    }

    // The office closes February once it has signed it, after the window
    // named who has days nobody explained; reopening asks a reason. The
    // month under way is refused.
    void closesAndReopensTheMonthShown()
    {
        Fixture f;
        test::TempDir program;
        // Gives the backup made at month close a folder of its own.
        f.session.programDir = program.path();
        f.MakeData(3);
        f.Open();
        auto *button = f.Find<QPushButton>(QStringLiteral("CloseMonth"));
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("月 结"));
        const AttendanceMonth february{2, 2024};
        // Reads February's close record from the data folder; it is empty while the month is open.
        const auto closed = [&f, february] { return reg::CloseOf(f.dir.path(), february); };

        // March is under way, so the close is refused with a warning naming its last day, and no
        // question is asked.
        f.Click(QStringLiteral("CloseMonth"));
        QCOMPARE(f.prompter.warnings.size(), 1);
        QVERIFY2(f.prompter.warnings.last().contains(QStringLiteral("2024-03-31")),
                 qPrintable(f.prompter.warnings.last()));
        QVERIFY(f.prompter.questions.isEmpty());

        // February holds no punches: every member's working days are vacant
        // and unexplained. Asked with No first, nothing is closed.
        f.Choose(QStringLiteral("Combo2"), QStringLiteral("2(二月)"));
        // Queued answers feed the question dialog; false answers No.
        f.prompter.answers = {false};
        f.Click(QStringLiteral("CloseMonth"));
        QCOMPARE(f.prompter.questions.size(), 1);
        const QString question = f.prompter.questions.last();
        // The question names members with unexplained days by name and staff number, across
        // departments, since 车间乙 is named too.
        QVERIFY2(question.contains(QStringLiteral("员工01（1001，")) &&
                     question.contains(QStringLiteral("车间乙")),
                 qPrintable(question));
        QVERIFY(question.contains(QStringLiteral("仍要月结2024年2月")));
        QCOMPARE(f.prompter.presets.back(), Prompter::Default::No);
        QVERIFY(!closed());

        f.prompter.answers = {true};
        f.Click(QStringLiteral("CloseMonth"));
        const std::optional<reg::ClosedMonth> close = closed();
        QVERIFY(close.has_value());
        // The close is stamped with the fake clock's time.
        QCOMPARE(close->at, f.clock.Now());
        QCOMPARE(button->text(), QStringLiteral("反月结"));
        // The organisation label gains the close mark; after reopening it is orgName alone again.
        QVERIFY(f.Find<QLabel>(QStringLiteral("Label3"))->text().endsWith(reg::ClosedMark(*close)));
        // Exactly one backup, tagged MonthClose, and the note gives its path.
        const std::vector<backup::Listed> backups = backup::ListBackups(backup::BackupDirOf(program.path()));
        QCOMPARE(backups.size(), size_t{1});
        QCOMPARE(backups.front().reason, backup::Reason::MonthClose);
        QVERIFY2(f.prompter.notes.last().contains(QDir::toNativeSeparators(backups.front().path)),
                 qPrintable(f.prompter.notes.last()));
        QCOMPARE(f.prompter.warnings.size(), 1);
        Shot(f.window, QStringLiteral("summary_closed.png"));

        // The signed sheet, as printed, quotes the close.
        f.Choose(QStringLiteral("Combo1"), QStringLiteral("办公室"));
        f.Click(QStringLiteral("Command2"));
        QCOMPARE(f.printer.documents.size(), size_t(1));
        const QString pdf = f.dir.file(QStringLiteral("closed.pdf"));
        {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            printer.setPageSize(QPageSize(QPageSize::A4));
            QVERIFY(platform::PaintDocument(printer, f.printer.documents[0]));
        }
        if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
            const QString text = PdfPage(pdf, 1);
            // The PDF must quote the close date and the first eight characters of the close hash.
            QVERIFY2(text.contains(
                         QStringLiteral("已月结 %1").arg(close->at.toString(QStringLiteral("yyyy-MM-dd")))) &&
                         text.contains(close->hash.left(8)),
                     qPrintable(text));
        }
        if (const QString shots = qEnvironmentVariable("KQ_SHOTS"); !shots.isEmpty())
            QProcess::execute(QStringLiteral("pdftoppm"),
                              {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), pdf,
                               QDir(shots).filePath(QStringLiteral("closed-sheet"))});

        // Reopening without a reason (the box cancelled) changes nothing.
        f.Click(QStringLiteral("CloseMonth"));
        // With no text queued the reason box counts as cancelled; its prompt quotes the close
        // mark, and the month stays closed.
        QVERIFY(f.prompter.textQuestions.last().contains(reg::ClosedMark(*close)));
        QVERIFY(closed());
        // The reason is stored trimmed, as the journal check below shows.
        f.prompter.texts = {QStringLiteral("  补录出差 ")};
        f.Click(QStringLiteral("CloseMonth"));
        QVERIFY(!closed());
        QCOMPARE(button->text(), QStringLiteral("月 结"));
        QCOMPARE(f.Find<QLabel>(QStringLiteral("Label3"))->text(), f.session.orgName);

        QStringList whats;
        journal::Line last;
        // Collects each journal line's change name; last ends as the final line read.
        journal::Read(f.dir.path(), [&](const journal::Line &line) {
            whats.append(line.change.what);
            last = line;
            return true;
        });
        // Two changes only, the close and the reopen; the cancelled attempts left no line.
        QCOMPARE(whats, (QStringList{QStringLiteral("month_close"), QStringLiteral("month_reopen")}));
        QCOMPARE(last.change.reason, QStringLiteral("补录出差"));
        // The journal records the window's place name, 汇总打印.
        QCOMPARE(last.who.place, QStringLiteral("汇总打印"));
    }

    void passwordGateKeepsTheWindowDisabled()
    {
        Fixture f;
        f.MakeData(2);
        // The summary menu state plus a work password make the window open disabled, with a
        // visible top-level widget named ZELK_00.
        f.session.menuState = MenuState::Summary;
        f.session.sysParam.workPassword = QStringLiteral("Abc");
        f.Open();
        QVERIFY(!f.window->isEnabled());
        bool gate = false;
        for (QWidget *w : QApplication::topLevelWidgets())
            gate = gate || (w->objectName() == QStringLiteral("ZELK_00") && w->isVisible());
        QVERIFY(gate);
    }
};

// The class is declared in this .cpp file, so the moc output included below supplies the
// meta-object code its Q_OBJECT needs.
KQ_WINDOW_TEST_MAIN(TestSummaryWindow)
#include "test_summary_window.moc"
