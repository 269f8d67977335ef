// The windows behind the work password show nothing of a member until the
// password is given: a passer-by reads no name, identity number, contact
// or staff number, and sees no photo, also after a wrong password.
#include "core/shell/Session.h"
#include "core/staff/StaffForm.h"
#include "core/staff/StaffRegister.h"
#include "support/Fakes.h"
#include "support/TempDir.h"
#include "support/TerminalData.h"
#include "support/WindowTestMain.h"
#include "ui/processing/ProcessingWindow.h"
#include "ui/staff/StaffPhotoFrame.h"
#include "ui/staff/StaffWindow.h"
#include "ui/summary/SummaryWindow.h"
#include "ui/sysdef/SysDefWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

using namespace kq;

namespace {

// Every text a window shows or holds ready to show.
QStringList TextsOf(const QWidget *window)
{
    QStringList texts;
    for (const QWidget *w : window->findChildren<QWidget *>()) {
        // Tooltips of every child count as well as their contents.
        texts.append(w->toolTip());
        // The first matching widget type decides which text is read.
        if (const auto *box = qobject_cast<const QLineEdit *>(w))
            texts.append(box->text());
        else if (const auto *label = qobject_cast<const QLabel *>(w))
            texts.append(label->text());
        else if (const auto *button = qobject_cast<const QAbstractButton *>(w))
            texts.append(button->text());
        else if (const auto *edit = qobject_cast<const QPlainTextEdit *>(w))
            texts.append(edit->toPlainText());
        else if (const auto *list = qobject_cast<const QComboBox *>(w)) {
            for (int i = 0; i < list->count(); ++i)
                texts.append(list->itemText(i));
        }
    }
    // Dropping empty strings leaves only real text to search.
    texts.removeAll(QString());
    return texts;
}

QWidget *OpenGate()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // The gate is found as a visible top-level widget named ZELK_00.
        if (w->objectName() == QStringLiteral("ZELK_00") && w->isVisible())
            return w;
    }
    return nullptr;
}

} // namespace

class NothingBeforePasswordTest final : public QObject
{
    Q_OBJECT
private:
    // One member whose every personal text is unlike anything else a window
    // shows, with a photo.
    struct Fixture
    {
        test::TempDir dir;
        // Fixed time, so each run sees the same date.
        test::FakeClock clock{QDateTime(QDate(2023, 3, 10), QTime(9, 30))};
        test::FakePrompter prompter;
        Session session;
        QWidget mainMenu;
        QPointer<QWidget> window;
        const QStringList personal = {QStringLiteral("欧阳明华"), QStringLiteral("110101199003071234"),
                                      QStringLiteral("13800138000"), QStringLiteral("73105")};

        Fixture()
        {
            session.dataDir = dir.path();
            session.sysParam = test::TerminalParams();
            session.sysParam.workPassword = QStringLiteral("Abc");
            session.sysParam.databaseName = QStringLiteral("KQ_Base");
            session.sysParam.storagePath = dir.path();
            session.sysParamPresent = 214;
            session.clock = &clock;
            session.prompter = &prompter;
            // Windows that make a serial link get a fake one and touch no device.
            session.makeSerialLink = [] { return std::unique_ptr<SerialLink>(new test::FakeSerialLink); };
            staff::StaffRegister reg(dir.path());
            // If the register cannot open, the fixture holds no member and no photo.
            if (!reg.Open())
                return;
            staff::StaffForm f;
            f[staff::NameBox] = personal[0];
            f[staff::IdNumberBox] = personal[1];
            f[staff::ContactBox] = personal[2];
            f[staff::StaffNumberBox] = personal[3];
            f[staff::SeniorityDateBox] = QStringLiteral("2001-2-3");
            f[staff::DepartmentBox] = QStringLiteral("办公室");
            (void)reg.Add(f);
            QImage photo(60, 80, QImage::Format_RGB32);
            photo.fill(Qt::darkCyan);
            // The photo is saved in the data directory under the staff number.
            photo.save(dir.file(personal[3]), "BMP");
        }
        // The window is deleted before mainMenu, its parent, is destroyed.
        ~Fixture() { delete window.data(); }

        // What the window shows of the member.
        QStringList Shown() const
        {
            QStringList found;
            // A personal text counts when it appears inside any shown text, so "73105" is found
            // within a longer label too.
            for (const QString &text : TextsOf(window)) {
                for (const QString &p : personal) {
                    if (text.contains(p))
                        found.append(p);
                }
            }
            if (const auto *photo = window->findChild<ui::StaffPhotoFrame *>())
                if (!photo->IsEmpty())
                    found.append(QStringLiteral("photo"));
            // Duplicates are removed and the list is sorted, so the comparison does not depend on
            // how many widgets show a value or in what order.
            found.removeDuplicates();
            found.sort();
            return found;
        }
    };

private Q_SLOTS:
    void nothingShowsUntilThePassword_data()
    {
        // Row names are the entry labels; each row builds one gated window.
        QTest::addColumn<MenuState>("caller");
        QTest::newRow("员工记录") << MenuState::Staff;
        QTest::newRow("考勤处理") << MenuState::Processing;
        QTest::newRow("汇总打印") << MenuState::Summary;
        QTest::newRow("系统定义") << MenuState::SysDef;
    }

    void nothingShowsUntilThePassword()
    {
        QFETCH(MenuState, caller);
        Fixture f;
        // The window is built with menuState already naming its entry, as when the menu opens it;
        // show then brings up the gate checked below.
        f.session.menuState = caller;
        switch (caller) {
        case MenuState::Staff:
            f.window = new ui::StaffWindow(f.session, &f.mainMenu);
            break;
        case MenuState::Processing:
            f.window = new ui::ProcessingWindow(f.session, &f.mainMenu);
            break;
        case MenuState::Summary:
            f.window = new ui::SummaryWindow(f.session, &f.mainMenu);
            break;
        // Covers SysDef.
        default:
            f.window = new ui::SysDefWindow(f.session, &f.mainMenu);
            break;
        }
        f.window->show();
        QWidget *gate = OpenGate();
        QVERIFY(gate);
        QCOMPARE(f.Shown(), QStringList());

        // A wrong password shows nothing either.
        auto *box = gate->findChild<QLineEdit *>(QStringLiteral("Text0"));
        // "abc" differs from "Abc" only in case and is refused, so the gate stays open.
        QTest::keyClicks(box, QStringLiteral("abc"));
        QTest::keyClick(box, Qt::Key_Return);
        QVERIFY(OpenGate());
        QCOMPARE(f.Shown(), QStringList());

        // The password opens the window as before; the staff editor then
        // shows its first member whole.
        box->clear();
        QTest::keyClicks(box, QStringLiteral("Abc"));
        QTest::keyClick(box, Qt::Key_Return);
        QVERIFY(f.window->isEnabled());
        // Only the staff editor shows a member after the password, with every personal text and
        // the photo.
        if (caller == MenuState::Staff) {
            QStringList all = f.personal;
            all.append(QStringLiteral("photo"));
            all.sort();
            QCOMPARE(f.Shown(), all);
        }
    }
};

KQ_WINDOW_TEST_MAIN(NothingBeforePasswordTest)
#include "test_nothing_before_password.moc"
