#include "support/WindowTestMain.h"
#include "ui/common/FirstFrame.h"

#include <QTest>
#include <QWidget>

#include <memory>

using namespace kq;

namespace {

class CountingWindow final : public QWidget
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

} // namespace

class FirstFrameTest final : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void waitsForTheFirstPaintedFrame()
    {
        CountingWindow window;
        window.resize(200, 100);
        int calls = 0;
        int paintsAtCall = -1;
        ui::AfterFirstFrame(&window, [&] {
            ++calls;
            paintsAtCall = window.paints;
        });
        // Made but never shown: nothing to see yet.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(calls, 0);

        window.show();
        QTRY_COMPARE(calls, 1);
        QVERIFY2(paintsAtCall >= 1, "called before the window painted");

        // Once only: shown again, the window does not call again. A second
        // watch on the window already on the screen is called at once, after
        // whatever the first would have done for the new expose.
        window.hide();
        window.show();
        bool second = false;
        ui::AfterFirstFrame(&window, [&] { second = true; });
        QTRY_VERIFY(second);
        QCOMPARE(calls, 1);
    }

    void aChildWatchesItsWindow()
    {
        QWidget window;
        window.resize(200, 100);
        auto *child = new QWidget(&window);
        bool called = false;
        ui::AfterFirstFrame(child, [&] { called = true; });
        QCoreApplication::processEvents();
        QVERIFY(!called);
        window.show();
        QTRY_VERIFY(called);
    }

    void aWindowGoneBeforeItsFrameCallsNothing()
    {
        bool called = false;
        {
            auto window = std::make_unique<QWidget>();
            ui::AfterFirstFrame(window.get(), [&] { called = true; });
        }
        QCoreApplication::processEvents();
        QCOMPARE(called, false);
    }
};

KQ_WINDOW_TEST_MAIN(FirstFrameTest)
#include "test_first_frame.moc"
