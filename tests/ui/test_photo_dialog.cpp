// The file dialog that picks a staff photo: pictures only, details in Chinese.
#include "platform/prompter/QtPrompter.h"
#include "support/TempDir.h"
#include "ui/staff/StaffPhotoFrame.h"

#include <QAbstractItemModel>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace kq;

class TestPhotoDialog final : public QObject
{
    Q_OBJECT

private:
    // Runs `look` on the open dialog once its list holds `rows` entries,
    // then picks `pick` in it; the dialog is closed after a few seconds
    // whatever happens, so a fault never hangs the test.
    static QString Open(const QString &directory, const QString &pick, int rows,
                        const std::function<void(QAbstractItemModel *, const QModelIndex &)> &look)
    {
        // Started before the dialog opens. Once 60000 ms have passed, any visible dialog is
        // rejected instead of accepted.
        QElapsedTimer clock;
        clock.start();
        // The timer fires inside the modal dialog's own event loop, because OpenFileName does not
        // return until the dialog closes. Every 50 ms it looks for the dialog.
        QTimer poll;
        poll.setInterval(50);
        bool looked = false;
        QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
            QFileDialog *dialog = nullptr;
            // The last visible QFileDialog among the top-level widgets is the one acted on. Until
            // one shows, a tick does nothing.
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                    dialog = d;
            }
            if (!dialog)
                return;
            if (clock.elapsed() > 60000) {
                dialog->reject();
                return;
            }
            if (!looked) {
                auto *files = dialog->findChild<QFileSystemModel *>();
                if (!files)
                    return;
                const QModelIndex folder = files->index(directory);
                // Asks the file system model to list the folder now. Ticks keep returning early
                // until at least `rows` entries have arrived.
                if (files->canFetchMore(folder))
                    files->fetchMore(folder);
                if (files->rowCount(folder) < rows)
                    return;
                // Set before `look` runs, so the rows are read only once while the accept below
                // repeats on later ticks.
                looked = true;
                // What the view shows: through the dialog's proxy when it has one.
                QAbstractItemModel *proxy = dialog->proxyModel();
                // Going through the proxy at the folder's mapped index means the rows the proxy
                // hides are not seen.
                if (proxy)
                    look(proxy, static_cast<QAbstractProxyModel *>(proxy)->mapFromSource(folder));
                else
                    look(files, folder);
                // The file is selected before the accept, so the path returned is that file.
                dialog->selectFile(pick);
            }
            // Again at every tick until the dialog has gone.
            static_cast<QDialog *>(dialog)->accept();
        });
        // Started before the blocking call, because the dialog exists only while OpenFileName
        // runs.
        poll.start();
        platform::QtPrompter prompter;
        return prompter.OpenFileName(QStringLiteral("选择照片"), directory, ui::PictureFileFilter());
    }

private Q_SLOTS:
    void listsPicturesWithChineseDetails()
    {
        test::TempDir dir;
        // Sizes of 500 and 3000 bytes give one size shown in bytes and one in kilobytes.
        dir.write(QStringLiteral("a.bmp"), QByteArray(500, 'x'));
        dir.write(QStringLiteral("b.JPG"), QByteArray(3000, 'x'));
        dir.write(QStringLiteral("notes.txt"), "not a picture");
        QStringList names;
        QStringList sizes;
        QStringList types;
        QStringList dates;
        // Waits for two entries, one for each picture in the folder.
        const QString chosen = Open(dir.path(), dir.file(QStringLiteral("a.bmp")), 2,
                                    [&](QAbstractItemModel *model, const QModelIndex &folder) {
                                        for (int row = 0; row < model->rowCount(folder); ++row) {
                                            names.append(model->index(row, 0, folder).data().toString());
                                            sizes.append(model->index(row, 1, folder).data().toString());
                                            types.append(model->index(row, 2, folder).data().toString());
                                            dates.append(model->index(row, 3, folder).data().toString());
                                        }
                                    });
        QCOMPARE(chosen, dir.file(QStringLiteral("a.bmp")));
        QVERIFY2(!names.contains(QStringLiteral("notes.txt")), "only pictures are listed");
        QVERIFY(names.contains(QStringLiteral("a.bmp")));
        QVERIFY2(names.contains(QStringLiteral("b.JPG")), "whatever the letter case of the extension");
        // Size, type and date are read from the same row as the name a.bmp.
        const qsizetype a = names.indexOf(QStringLiteral("a.bmp"));
        // Under a kilobyte, the size column gives the byte count followed by 字节.
        QCOMPARE(sizes[a], QStringLiteral("500 字节"));
        QCOMPARE(types[a], QStringLiteral("BMP 文件"));
        // Year first, as a Chinese date is written.
        QVERIFY2(
            dates[a].startsWith(
                QString::number(QFileInfo(dir.file(QStringLiteral("a.bmp"))).lastModified().date().year()) +
                u'/'),
            qPrintable(dates[a]));
        // The 3000-byte picture is sized in kB.
        QVERIFY(sizes[names.indexOf(QStringLiteral("b.JPG"))].endsWith(QStringLiteral(" kB")));
    }
};

// QTEST_MAIN supplies the application object that the dialog needs and runs each private slot as a
// test.
QTEST_MAIN(TestPhotoDialog)
#include "test_photo_dialog.moc"
