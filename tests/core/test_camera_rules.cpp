/*
 * Tests three terminal helpers: where the camera preview sits under full-screen scaling, which
 * camera is picked from a configured name or device id, and the file log with its size limit and
 * single older copy. The log test installs the file log, writes through Qt logging categories,
 * then uninstalls it and reads both files back from a temporary directory.
 */
#include "core/log/FileLog.h"
#include "core/log/Log.h"
#include "core/shell/Session.h"
#include "core/terminal/CameraPlace.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace kq;

TEST(PreviewOrigin, SitsAtItsDesignPlaceAndMovesWithAFullScreenLayout)
{
    struct Case
    {
        bool fullScreen;
        double scaleX;
        double scaleY;
        QPoint origin;
    };
    // Full-screen scales multiply the design origin (88, 121) and round to the nearest pixel: 88 ×
    // 1.883 = 165.70 gives 166, and 121 × 1.417 = 171.46 gives 171.
    const Case cases[] = {
        {false, 1.0, 1.0, {88, 121}}, {false, 2.0, 1.5, {88, 121}}, // scales apply only in full-screen mode
        {true, 1.0, 1.0, {88, 121}},  {true, 1.5, 1.25, {132, 151}}, {true, 1.883, 1.417, {166, 171}},
    };
    for (const Case &c : cases) {
        Session s;
        s.fullScreenMode = c.fullScreen;
        s.scaleX = c.scaleX;
        s.scaleY = c.scaleY;
        EXPECT_EQ(PreviewOrigin(s), c.origin) << c.fullScreen << " " << c.scaleX << " " << c.scaleY;
    }
}

TEST(ChooseCamera, TheNamedCameraElseTheFirst)
{
    const QStringList names{QStringLiteral("Integrated Camera"), QStringLiteral("USB Camera")};
    const QStringList ids{QStringLiteral("/dev/video0"), QStringLiteral("/dev/video2")};
    struct Case
    {
        const char16_t *choice;
        int index;
    };
    // A choice matches a camera name regardless of case and surrounding spaces, or a device id. An
    // empty or unmatched choice falls back to the first camera, and with no cameras the result is
    // -1.
    const Case cases[] = {
        {u"", 0},
        {u"USB Camera", 1},
        {u"  usb camera ", 1},
        {u"/dev/video2", 1},
        {u"Integrated Camera", 0},
        {u"Missing Camera", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChooseCamera(names, ids, QString::fromUtf16(c.choice)), c.index)
            << QString::fromUtf16(c.choice).toStdString();
    EXPECT_EQ(ChooseCamera({}, {}, QStringLiteral("USB Camera")), -1);
    EXPECT_EQ(ChooseCamera({}, {}, QString()), -1);
}

TEST(FileLog, WritesCategoryLinesAndKeepsOneOlderCopy)
{
    test::TempDir dir;
    const QString path = dir.file(QStringLiteral("kq.log"));
    const QString older = FileLog::OlderCopyOf(path);
    // Both the log and its older copy are expected to stay within the 400 bytes given here.
    FileLog::Install(path, 400);
    qCWarning(kqCamera) << "first line";
    ASSERT_TRUE(QFileInfo::exists(path));
    QFile first(path);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QByteArray text = first.readAll();
    first.close();
    EXPECT_TRUE(text.contains("warning kq.camera: first line")) << text.toStdString();
    EXPECT_TRUE(text.endsWith('\n'));
    // The older copy appears only once the log has rolled over.
    EXPECT_FALSE(QFileInfo::exists(older));

    for (int k = 0; k < 40; ++k)
        qCWarning(kqWindow) << "line" << k;
    // After Uninstall, messages no longer reach the file.
    FileLog::Uninstall();
    qCWarning(kqWindow) << "after uninstall";

    EXPECT_TRUE(QFileInfo::exists(older));
    EXPECT_LE(QFileInfo(path).size(), 400);
    EXPECT_LE(QFileInfo(older).size(), 400);
    QFile last(path);
    ASSERT_TRUE(last.open(QIODevice::ReadOnly));
    const QByteArray tail = last.readAll();
    EXPECT_TRUE(tail.contains("line 39"));
    EXPECT_FALSE(tail.contains("after uninstall"));
    // Only one older copy is kept: the first line has gone for good.
    QFile old(older);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_FALSE(old.readAll().contains("first line"));
    // The directory holds just the log and its one older copy.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}
