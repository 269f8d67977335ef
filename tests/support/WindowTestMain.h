#pragma once

// The main() of a window test: QTEST_MAIN, then a check that every window the
// test made is gone once the test object is. A parentless widget nobody
// deletes is not seen by LeakSanitizer (the event queue still names it), so
// a window a test or our code forgot to delete is caught here instead.

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <QWidget>

#include <cstdio>

namespace kq::test {

// Reports the parentless windows still alive; true when there is one. Owned
// windows (a combo box's popup) go with their owner and are not counted.
inline bool WindowsLeftOver()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    bool any = false;
    const auto windows = QApplication::topLevelWidgets();
    for (const QWidget *w : windows) {
        if (w->parentWidget() != nullptr)
            continue;
        std::fprintf(stderr, "FAIL!  : window left over after the tests: %s \"%s\"\n",
                     w->metaObject()->className(), qPrintable(w->objectName()));
        any = true;
    }
    return any;
}

} // namespace kq::test

#define KQ_WINDOW_TEST_MAIN(TestObject)                                                                      \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                                   \
        QTEST_MAIN_SETUP()                                                                                   \
        int failed = 0;                                                                                      \
        {                                                                                                    \
            TestObject tc;                                                                                   \
            QTEST_SET_MAIN_SOURCE_PATH                                                                       \
            failed = QTest::qExec(&tc, argc, argv);                                                          \
        }                                                                                                    \
        return kq::test::WindowsLeftOver() ? 1 : failed;                                                     \
    }
