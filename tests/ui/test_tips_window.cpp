/*
 * Drives the tips window through its public Open entry point against a temporary program directory
 * and fake settings, reading what it shows through the object names of its label and buttons. Each
 * test builds a fresh Fixture whose session points at that directory and those settings, so a tips
 * file written into the directory before Open is the one the window loads. The cases cover cycling
 * through lines, a missing or empty file, the start-up setting that keeps the window away, closing
 * by OK or Escape, and the tips file installed with the program.
 */
#include "core/shell/Session.h"
#include "support/Fakes.h"
#include "support/TempDir.h"
#include "support/WindowTestMain.h"
#include "ui/shell/TipsWindow.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace kq;

class TipsWindowTest final : public QObject
{
    Q_OBJECT
private:
    // Owns everything one test needs; the session is pointed at the fixture's own directory and
    // settings in the constructor, so they live exactly as long as the session that uses them.
    struct Fixture
    {
        test::TempDir dir;
        test::FakeSettings settings;
        Session session;
        // QPointer turns null once the window is deleted, which is how the tests tell that it
        // closed.
        QPointer<ui::TipsWindow> window;

        Fixture()
        {
            session.programDir = dir.path();
            session.settings = &settings;
        }
        // Deleting a null QPointer does nothing, so a test that already closed or deleted the
        // window still ends without a second delete.
        ~Fixture() { delete window; }
        bool Open()
        {
            // Open returns null when the window is not to be shown, and Open() then reports false.
            window = ui::TipsWindow::Open(session, nullptr);
            return !window.isNull();
        }
        QString Shown() const { return window->findChild<QLabel *>(QStringLiteral("lblTipText"))->text(); }
        void Next() const
        {
            QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("cmdNextTip")), Qt::LeftButton);
        }
    };

private Q_SLOTS:
    void cyclesThroughTheLines()
    {
        Fixture f;
        f.dir.write(QStringLiteral("Vo_sm.TXT"), "\xB5\xDA\xD2\xBB\r\n\r\nthird\r\n");
        QVERIFY(f.Open());
        QCOMPARE(f.window->windowTitle(), QStringLiteral("使用说明"));
        QStringList shown{f.Shown()};
        // Four clicks after the first tip give five texts in all; with three lines, the fourth and
        // fifth wrap back to the first and second.
        for (int i = 0; i < 4; ++i) {
            f.Next();
            shown.append(f.Shown());
        }
        // The blank middle line stays as an empty tip, and the CR LF endings do not appear in any
        // shown text.
        QCOMPARE(shown, (QStringList{QStringLiteral("第一"), QString(), QStringLiteral("third"),
                                     QStringLiteral("第一"), QString()}));
    }

    void emptyAndMissingFiles()
    {
        Fixture f;
        QVERIFY(f.Open());
        // With no tips file the label shows a message naming the file, and Next keeps showing it.
        QVERIFY(f.Shown().startsWith(QStringLiteral("文件 Vo_sm.TXT 没有被找到吗? ")));
        f.Next();
        QVERIFY(f.Shown().startsWith(QStringLiteral("文件 Vo_sm.TXT")));
        // Deleting leaves the QPointer null, so the second Open builds a new window that reads the
        // empty file just written.
        delete f.window;

        f.dir.write(QStringLiteral("Vo_sm.TXT"), QByteArray());
        QVERIFY(f.Open());
        QCOMPARE(f.Shown(), QString());
        f.Next();
        QCOMPARE(f.Shown(), QString());
    }

    // Only the value "0" keeps the window from opening; an absent key, "1" and a non-number all
    // let it open.
    void theSettingKeepsItAway_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("shown");
        QTest::newRow("absent") << QString() << true;
        QTest::newRow("0") << QStringLiteral("0") << false;
        QTest::newRow("1") << QStringLiteral("1") << true;
        QTest::newRow("not a number") << QStringLiteral("yes") << true;
    }

    void theSettingKeepsItAway()
    {
        QFETCH(QString, value);
        QFETCH(bool, shown);
        Fixture f;
        if (!value.isNull())
            f.settings.SetValue(QStringLiteral("Options"), QStringLiteral("在启动时显示提示"), value);
        QCOMPARE(f.Open(), shown);
    }

    void okAndEscapeClose()
    {
        Fixture f;
        QVERIFY(f.Open());
        QTest::mouseClick(f.window->findChild<QPushButton *>(QStringLiteral("cmdOK")), Qt::LeftButton);
        // The window is expected to go away through deferred deletion, so posted deletions are
        // flushed before the QPointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(f.window.isNull());
        QVERIFY(f.Open());
        QTest::keyClick(f.window, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(f.window.isNull());
    }

    void ourOwnTipsFile()
    {
        // The tips file the build installs beside the program.
        const QString resources = qEnvironmentVariable("KQ_RESOURCES");
        if (resources.isEmpty())
            QSKIP("KQ_RESOURCES is not set");
        const std::optional<QStringList> tips = LoadTips(resources);
        QVERIFY(tips.has_value());
        QVERIFY(tips->size() >= 10);
        for (const QString &tip : *tips) {
            QVERIFY(!tip.trimmed().isEmpty());
            // U+FFFD marks bytes that did not decode, and a leftover CR means a CR LF ending was
            // not stripped.
            QVERIFY2(!tip.contains(QChar(0xFFFD)) && !tip.contains(u'\r'), qPrintable(tip));
        }
        QVERIFY(tips->first().contains(QStringLiteral("系统定义")));
    }
};

KQ_WINDOW_TEST_MAIN(TipsWindowTest)
#include "test_tips_window.moc"
