/*
 * Drives the staff editor window through adding, browsing, modifying, deleting and leaving, and
 * through refusals, a card paste, photos, the mend of an interrupted add, layout scaling and the
 * work-password gate. The Fixture puts a fake clock, prompter and serial link into a Session over
 * a temporary data directory. It opens the window under a plain widget as main menu and finds the
 * window's controls by object name. Tests type into boxes, click buttons 1 to 4 (used as add,
 * modify, delete and exit) or move the scroll bar. They then check the prompter's recorded
 * warnings, questions and beeps and the bytes of RD_XX.DAT and KQ_JL.DAT.
 */
#include "core/ports/Prompter.h"
#include "core/records/Bytes.h"
#include "core/records/Codepage.h"
#include "core/records/FieldCatalogue.h"
#include "core/records/Staff.h"
#include "core/records/Text.h"
#include "core/shell/Session.h"
#include "core/staff/Photo.h"
#include "core/staff/StaffForm.h"
#include "core/staff/StaffRegister.h"
#include "support/DiskFull.h"
#include "support/Fakes.h"
#include "support/TempDir.h"
#include "support/WindowTestMain.h"
#include "ui/common/Twips.h"
#include "ui/staff/StaffPhotoFrame.h"
#include "ui/staff/StaffWindow.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QtTest>

#include <tuple>

using namespace kq;

class TestStaffWindow final : public QObject
{
    Q_OBJECT

private:
    // Owns everything the window is given through the Session; the destructor deletes the window
    // before these members are destroyed, since it holds pointers into them.
    struct Fixture
    {
        test::TempDir dir;
        test::FakeClock clock;
        test::FakePrompter prompter;
        Session session;
        QWidget mainMenu;
        QPointer<ui::StaffWindow> window;
        // Set by the serial-link factory when the window asks for a link; it stays null if no link
        // is made.
        test::FakeSerialLink *reader = nullptr;

        Fixture()
        {
            session.dataDir = dir.path();
            session.clock = &clock;
            session.prompter = &prompter;
            // The factory hands ownership of the link to the caller but keeps a raw pointer, so
            // tests can feed bytes into it.
            session.makeSerialLink = [this] {
                auto link = std::make_unique<test::FakeSerialLink>();
                reader = link.get();
                return std::unique_ptr<SerialLink>(std::move(link));
            };
        }
        // window.data() is null if the window has already deleted itself, and deleting null does
        // nothing.
        ~Fixture() { delete window.data(); }
        void Open()
        {
            // Opened as a child of the main menu, which the tests expect to be disabled while the
            // window is open.
            window = new ui::StaffWindow(session, &mainMenu);
            window->show();
        }
        QLineEdit *Box(int i) const
        {
            // Boxes are named Text1_0 upward, so Box(8) looks up Text1_8; an unknown index returns
            // null.
            return window->findChild<QLineEdit *>(QStringLiteral("Text1_%1").arg(i));
        }
        QPushButton *Button(int i) const
        {
            return window->findChild<QPushButton *>(QStringLiteral("Command%1").arg(i));
        }
        QScrollBar *Scroll() const { return window->findChild<QScrollBar *>(QStringLiteral("HScroll1")); }
        ui::StaffPhotoFrame *Photo() const
        {
            return window->findChild<ui::StaffPhotoFrame *>(QStringLiteral("ygxp"));
        }
        QLabel *Invalid() const { return window->findChild<QLabel *>(QStringLiteral("Label4")); }
        void Type(int box, const QString &text) const
        {
            // Cleared and focused first, so the new text replaces what the box held and the key
            // events reach it.
            Box(box)->clear();
            Box(box)->setFocus();
            // Key events carry Latin-1 only; other text is put in directly.
            bool latin = true;
            // Any character at or above 128 sends the whole text through setText: "7级" is set
            // directly, while "1001" is typed key by key.
            for (const QChar c : text)
                latin = latin && c.unicode() < 128;
            if (latin)
                QTest::keyClicks(Box(box), text);
            else
                Box(box)->setText(text);
        }
        void Click(int button) const { QTest::mouseClick(Button(button), Qt::LeftButton); }
        StaffRecord Staff(int n) const
        {
            // Record n starts at (n - 1) * 122, so Staff(1) is the header at bytes 0 to 121 and
            // Staff(2) the first member at 122 to 243.
            return StaffRecord::FromBytes(dir.read(QStringLiteral("RD_XX.DAT")).mid((n - 1) * 122, 122));
        }
        // Where the window keeps a member's photo.
        QString PhotoFile(const QString &number) const { return staff::PhotoPathIn(dir.path(), number); }
        QByteArray PhotoBytes(const QString &number) const
        {
            QFile f(PhotoFile(number));
            // An absent or unreadable photo gives an empty array.
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }
        // Writes the member through StaffRegister without the window, with a seniority date filled
        // so the add is not refused for a missing date.
        void AddMember(const QString &name, const QString &number) const
        {
            staff::StaffRegister reg(dir.path());
            QVERIFY(reg.Open());
            staff::StaffForm f;
            f[staff::NameBox] = name;
            f[staff::StaffNumberBox] = number;
            f[staff::SeniorityDateBox] = QStringLiteral("2001-2-3");
            QCOMPARE(reg.Add(f).outcome, staff::EditOutcome::Written);
        }
    };

    static bool Closed(const QPointer<ui::StaffWindow> &w)
    {
        // Flushes deferred deletes first, so a window that called deleteLater is gone and the
        // QPointer reads null; a window that is only hidden also counts as closed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return w.isNull() || !w->isVisible();
    }

private Q_SLOTS:
    void addBrowseModifyDeleteAndLeave()
    {
        Fixture f;
        f.Open();
        // The main menu stays disabled while the editor is open and is enabled again on exit.
        QVERIFY(!f.mainMenu.isEnabled());
        QCOMPARE(f.window->objectName(), QStringLiteral("ZELK_05"));
        // A fresh form shows 0 in box 11, the wage grade box.
        QCOMPARE(f.Box(11)->text(), QStringLiteral("0"));

        f.Box(0)->setText(QStringLiteral("张三"));
        f.Type(8, QStringLiteral("1001"));
        f.Type(6, QStringLiteral("13900000000"));
        // Enter in the contact box while the seniority box is empty fills it with the fake clock's
        // date, without leading zeros, and moves focus to it.
        QTest::keyClick(f.Box(6), Qt::Key_Return);
        QCOMPARE(f.Box(7)->text(), QStringLiteral("2023-3-10"));
        QCOMPARE(f.window->focusWidget(), f.Box(7));
        QCOMPARE(f.Box(6)->text(), QStringLiteral("13900000000"));
        // The non-ASCII text goes in by setText; the record keeps grade 7.
        f.Type(11, QStringLiteral("7级"));
        f.Click(1);
        QVERIFY(f.prompter.warnings.isEmpty());
        QCOMPARE(StripSpaces(f.Staff(2).name), QStringLiteral("张三"));
        QCOMPARE(f.Staff(2).wageGrade, 7);
        // With one member the header's record number is 2: the header plus one record.
        QCOMPARE(f.Staff(1).recordNo, 2);
        QVERIFY(f.Box(0)->text().isEmpty());
        // Positions 1 to N show members and N + 1 is the empty new-entry position, here 2; after
        // an add the window stays there, with the form cleared and focus on the name.
        QCOMPARE(f.Scroll()->maximum(), 2);
        QCOMPARE(f.Scroll()->value(), 2);
        QCOMPARE(f.window->focusWidget(), f.Box(0));

        // Enter with a filled seniority box only moves on.
        f.Box(0)->setText(QStringLiteral("李四"));
        f.Type(7, QStringLiteral("2001/5/6"));
        f.Box(6)->setFocus();
        QTest::keyClick(f.Box(6), Qt::Key_Return);
        QCOMPARE(f.Box(7)->text(), QStringLiteral("2001/5/6"));
        f.Type(8, QStringLiteral("1002"));
        f.Click(1);
        QCOMPARE(StripSpaces(f.Staff(3).staffNumber), QStringLiteral("1002"));

        f.Scroll()->setValue(1);
        QCOMPARE(StripSpaces(f.Box(0)->text()), QStringLiteral("张三"));
        // Browsing fills the box with the record's stored text, padding spaces included, which is
        // why other comparisons strip them.
        QCOMPARE(f.Box(0)->text(), QStringLiteral("张三    ")); // the space fill shows
        f.Type(3, QStringLiteral("110101"));
        // Modify rewrites record 2 in place, and the box then shows the stored value.
        f.Click(2);
        QCOMPARE(StripSpaces(f.Staff(2).idNumber), QStringLiteral("110101"));
        QCOMPARE(StripSpaces(f.Box(3)->text()), QStringLiteral("110101"));

        // The queued yes answers the delete question.
        f.prompter.answers = {true};
        f.Click(3); // delete 张三: the next live record shows
        QCOMPARE(f.Scroll()->value(), 2);
        QCOMPARE(StripSpaces(f.Box(8)->text()), QStringLiteral("1002"));
        f.Scroll()->setValue(1); // backwards onto the deleted record
        // No live record lies before position 1, so the scroll bar snaps forward to the next live
        // one.
        QCOMPARE(f.Scroll()->value(), 2);
        QCOMPARE(StripSpaces(f.Box(0)->text()), QStringLiteral("李四"));

        // Exit compacts the file: the deleted record is dropped, leaving the header and one
        // member, and the header's count back at 2.
        f.Click(4);
        QVERIFY(Closed(f.window));
        QVERIFY(f.mainMenu.isEnabled());
        const QByteArray staff = f.dir.read(QStringLiteral("RD_XX.DAT"));
        QCOMPARE(staff.size(), 2 * 122);
        QCOMPARE(f.Staff(1).recordNo, 2);
        QCOMPARE(StripSpaces(f.Staff(2).name), QStringLiteral("李四"));
        QCOMPARE(f.Staff(2).recordNo, 2);
        const QByteArray att = f.dir.read(QStringLiteral("KQ_JL.DAT"));
        // The attendance file is compacted in step: its second 3500-byte record starts with the
        // remaining staff number, padded to ten bytes.
        QCOMPARE(att.size(), 2 * 3500);
        QCOMPARE(att.mid(3500, 10), QByteArray("1002      "));
        // The compaction's working file is gone once it finishes.
        QVERIFY(!f.dir.exists(QStringLiteral("RD_XX.tem")));
    }

    void refusalsShowTheirMessagesOrBeep()
    {
        Fixture f;
        f.AddMember(QStringLiteral("甲"), QStringLiteral("1001"));
        f.Open();
        // With one member the new-entry position is 2.
        f.Scroll()->setValue(2); // the new-entry position
        f.Click(1);
        f.Box(0)->setText(QStringLiteral("乙"));
        f.Click(1);
        f.Type(8, QStringLiteral(" 1001"));
        f.Click(1);
        // Empty form, then name only, then a number with a leading space but no date: each add
        // stops at its first missing piece, so the warnings come in this order.
        QCOMPARE(f.prompter.warnings,
                 (QStringList{staff::kMsgNameRequired, staff::kMsgNumberRequired, staff::kMsgAddBadDate}));
        f.Type(7, QStringLiteral("2003年9月1日"));
        // With the date filled, this add is refused with a beep alone and no fourth warning.
        f.Click(1);
        QCOMPARE(f.prompter.beeps, 1);
        QCOMPARE(f.prompter.warnings.size(), 3);
        f.Click(2);
        // Modify on the new-entry position tells the user to add instead.
        QCOMPARE(f.prompter.warnings.last(), staff::kMsgUseAdd);
        f.Click(3);
        // Delete there has no record to remove and only beeps; no question is asked and the files
        // keep their size.
        QCOMPARE(f.prompter.beeps, 2);
        QCOMPARE(f.Staff(1).recordNo, 2);
        QCOMPARE(f.dir.read(QStringLiteral("RD_XX.DAT")).size(), 2 * 122);
    }

    void cardPasteOnTheStaffNumberBox()
    {
        Fixture f;
        // Port 3 makes the window open COM3 as soon as it is shown.
        f.session.sysParam.readerPort = 3;
        f.Open();
        QVERIFY(f.reader);
        QVERIFY(f.reader->IsOpen());
        QCOMPARE(f.reader->openedDevice, QStringLiteral("COM3"));
        // Two frames are queued before any click.
        f.reader->Feed(QByteArray::fromHex("020A000000FFFF"));
        f.reader->Feed(QByteArray::fromHex("020A00000186A0FF"));
        QTest::mousePress(f.Box(7), Qt::LeftButton);
        QVERIFY2(f.Box(7)->text().isEmpty(), "other boxes take no card");
        QTest::mousePress(f.Box(8), Qt::LeftButton);
        // A press on the staff number box pastes the waiting card's number.
        QCOMPARE(f.Box(8)->text(), QStringLiteral("100000"));
        QTest::mousePress(f.Box(8), Qt::LeftButton);
        QVERIFY2(f.Box(8)->text().isEmpty(), "a click without a waiting card empties the box");
        f.Click(4);
        QVERIFY(Closed(f.window));
    }

    // An add stopped between its records and the header: the editor offers
    // the repair's mend; on yes it goes on with every member, on no it
    // refuses as before and writes nothing.
    void headerLeftByAnInterruptedAdd_data()
    {
        // Four runs: yes or no to the mend, each with and without the password gate in front of
        // the window.
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("gate");
        QTest::newRow("yes") << true << false;
        QTest::newRow("no") << false << false;
        QTest::newRow("yes behind the password gate") << true << true;
        QTest::newRow("no behind the password gate") << false << true;
    }
    void headerLeftByAnInterruptedAdd()
    {
        QFETCH(bool, yes);
        QFETCH(bool, gate);
        Fixture f;
        f.AddMember(QStringLiteral("甲"), QStringLiteral("1001"));
        f.AddMember(QStringLiteral("乙"), QStringLiteral("1002"));
        f.AddMember(QStringLiteral("丙"), QStringLiteral("1003"));
        QByteArray staff = f.dir.read(QStringLiteral("RD_XX.DAT"));
        // Stamps a 2 into the header at byte 120 while three members, four records in all, stay on
        // disk: the state an add leaves when stopped before its header write.
        PutI16(staff, 120, 2);
        f.dir.write(QStringLiteral("RD_XX.DAT"), staff);
        // Kept to show that neither answer touches the attendance file.
        const QByteArray attendance = f.dir.read(QStringLiteral("KQ_JL.DAT"));
        f.prompter.answers = {yes};
        // A work password with the Staff menu state puts the gate in front of the window.
        if (gate) {
            f.session.menuState = MenuState::Staff;
            f.session.sysParam.workPassword = QStringLiteral("Abc");
        }
        f.Open();
        if (gate) {
            // The mend writes: nothing is asked before the work password.
            QVERIFY(f.prompter.questions.isEmpty());
            QVERIFY(f.prompter.warnings.isEmpty());
            QLineEdit *entry = nullptr;
            // The gate is a top-level widget named ZELK_00; only a visible one is taken.
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w->objectName() == QStringLiteral("ZELK_00") && w->isVisible())
                    entry = w->findChild<QLineEdit *>(QStringLiteral("Text0"));
            }
            QVERIFY(entry);
            QTest::keyClicks(entry, QStringLiteral("Abc"));
            QTest::keyClick(entry, Qt::Key_Return);
        }
        // Exactly one question in every run, and it names the repair command.
        QCOMPARE(f.prompter.questions.size(), 1);
        QVERIFY2(f.prompter.questions.constFirst().contains(QStringLiteral("kqctl repair --apply")),
                 qPrintable(f.prompter.questions.constFirst()));
        QCOMPARE(f.dir.read(QStringLiteral("KQ_JL.DAT")), attendance);
        const QStringList copies =
            QDir(f.dir.path()).entryList({QStringLiteral("RD_XX.DAT.repair-*")}, QDir::Files);
        // On no: one warning naming the problem and the repair command, the staff file byte for
        // byte as damaged, and no backup copy.
        if (!yes) {
            QCOMPARE(f.prompter.warnings.size(), 1);
            QVERIFY(f.prompter.warnings.constFirst().contains(QStringLiteral("header_below_pairs")));
            QVERIFY(f.prompter.warnings.constFirst().contains(QStringLiteral("kqctl repair")));
            QCOMPARE(f.dir.read(QStringLiteral("RD_XX.DAT")), staff);
            QVERIFY(copies.isEmpty());
            return;
        }
        QVERIFY2(f.prompter.warnings.isEmpty(), qPrintable(f.prompter.warnings.join(u'\n')));
        // On yes the damaged file is first copied to one RD_XX.DAT.repair-* file, then the header
        // counts all four records, so the new-entry position is 4.
        QCOMPARE(copies.size(), 1);
        QCOMPARE(f.dir.read(copies.constFirst()), staff);
        QCOMPARE(f.Staff(1).recordNo, 4);
        QCOMPARE(f.Scroll()->maximum(), 4);
        // The editor adds after the last member, overwriting none.
        f.Box(0)->setText(QStringLiteral("丁"));
        f.Type(8, QStringLiteral("1004"));
        f.Type(7, QStringLiteral("2001-2-3"));
        // The add lands in record 5, and record 4 still holds 1003.
        f.Click(1);
        QVERIFY2(f.prompter.warnings.isEmpty(), qPrintable(f.prompter.warnings.join(u'\n')));
        QCOMPARE(f.Staff(1).recordNo, 5);
        QCOMPARE(StripSpaces(f.Staff(4).staffNumber), QStringLiteral("1003"));
        QCOMPARE(StripSpaces(f.Staff(5).staffNumber), QStringLiteral("1004"));
    }

    void photos()
    {
        // GIF and JPEG reading come from Qt's image plugins; the test stops here if either is
        // missing.
        QVERIFY(QImageReader::supportedImageFormats().contains("gif"));
        QVERIFY(QImageReader::supportedImageFormats().contains("jpeg"));
        Fixture f;
        f.AddMember(QStringLiteral("甲"), QStringLiteral("1001"));
        test::TempDir pictures;
        QImage jpeg(60, 80, QImage::Format_RGB32);
        jpeg.fill(QColor(200, 40, 40));
        QVERIFY(jpeg.save(pictures.file(QStringLiteral("a.jpg")), "JPEG"));
        // 5 by 40 pixels, which the window refuses as too small, without a beep.
        QImage tiny(5, 40, QImage::Format_RGB32);
        tiny.fill(Qt::green);
        QVERIFY(tiny.save(pictures.file(QStringLiteral("tiny.png")), "PNG"));
        // Not an image, to reach the refusal that beeps and shows the invalid notice.
        pictures.write(QStringLiteral("notes.txt"), "not a picture\n");

        f.Open();
        QVERIFY(f.Photo()->IsEmpty());
        const int frameHeight = f.Photo()->height();
        f.prompter.fileNames = {pictures.file(QStringLiteral("a.jpg"))};
        // Double-clicking the frame asks the prompter for a file name; the JPEG is stored as a BMP
        // under the member's photo path and keeps its 60 by 80 size.
        QTest::mouseDClick(f.Photo(), Qt::LeftButton);
        const QByteArray saved = f.PhotoBytes(QStringLiteral("1001"));
        QVERIFY(saved.startsWith("BM"));
        QCOMPARE(ui::LoadPicture(f.PhotoFile(QStringLiteral("1001"))).size(), QSize(60, 80));
        QVERIFY(!f.Photo()->IsEmpty());
        QCOMPARE(f.Photo()->height(), frameHeight);
        QCOMPARE(f.Photo()->PictureRect().height(), f.Photo()->contentsRect().height());
        // The picture fills the content height and keeps its proportions: with a content height of
        // 160 the width is qRound(60 * 160 / 80) = 120, while the frame's own height stays the
        // same.
        QCOMPARE(f.Photo()->PictureRect().width(), qRound(60.0 * f.Photo()->contentsRect().height() / 80));

        // Too small a picture and a cancelled dialog change nothing.
        f.prompter.fileNames = {pictures.file(QStringLiteral("tiny.png"))};
        QTest::mouseDClick(f.Photo(), Qt::LeftButton);
        QTest::mouseDClick(f.Photo(), Qt::LeftButton);
        QCOMPARE(f.PhotoBytes(QStringLiteral("1001")), saved);
        QVERIFY(!f.Photo()->IsEmpty());
        QCOMPARE(f.prompter.beeps, 0);

        f.prompter.fileNames = {pictures.file(QStringLiteral("notes.txt"))};
        QTest::mouseDClick(f.Photo(), Qt::LeftButton);
        QCOMPARE(f.prompter.beeps, 1);
        QVERIFY(f.Photo()->IsEmpty());
        // Label4 is the invalid-picture notice; the stored file is left as it was.
        QVERIFY(f.Invalid()->isVisible());
        QCOMPARE(f.PhotoBytes(QStringLiteral("1001")), saved);

        f.Scroll()->setValue(2); // new-entry position: the notice stays
        QVERIFY(f.Invalid()->isVisible());
        // With the number box empty there is no member to file a photo under: the double click
        // beeps and the notice goes.
        f.Box(8)->clear();
        QTest::mouseDClick(f.Photo(), Qt::LeftButton);
        QCOMPARE(f.prompter.beeps, 2);
        QVERIFY(!f.Invalid()->isVisible());

        f.Scroll()->setValue(1);
        QVERIFY2(!f.Photo()->IsEmpty(), "the saved photo shows again");
        // The prompter records each filter string the window passed to the file dialog.
        QVERIFY(f.prompter.fileFilters.size() >= 1);
        QVERIFY2(f.prompter.fileFilters.constLast().startsWith(QStringLiteral("图片文件 (")),
                 "the dialog lists pictures first");
        QVERIFY(f.prompter.fileFilters.constLast().contains(QStringLiteral("*.jpg")));
        QVERIFY(f.prompter.fileFilters.constLast().contains(QStringLiteral("*.bmp")));
        QVERIFY(f.prompter.fileFilters.constLast().endsWith(QStringLiteral(";;所有文件 (*)")));
        // Overwrites the stored photo with a BMP signature and junk; moving away and back makes
        // the window load it again.
        QFile damaged(f.PhotoFile(QStringLiteral("1001")));
        QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write("BM damaged");
        damaged.close();
        f.Scroll()->setValue(2);
        f.Scroll()->setValue(1);
        QVERIFY2(f.Photo()->IsEmpty(), "a damaged photo file leaves the frame empty");
        // The record itself still loads beside the empty frame.
        QCOMPARE(StripSpaces(f.Box(8)->text()), QStringLiteral("1001"));
    }

    // A photo the disk cannot take whole: the window says so, the stored
    // photo stays as it was and shows, and no part of the new one is left.
    void photoOnAFullDisk()
    {
        Fixture f;
        f.AddMember(QStringLiteral("甲"), QStringLiteral("1001"));
        test::TempDir pictures;
        QImage small(20, 20, QImage::Format_RGB32);
        small.fill(Qt::blue);
        QVERIFY(small.save(pictures.file(QStringLiteral("small.png")), "PNG"));
        QImage large(60, 80, QImage::Format_RGB32); // 14 kB as a BMP
        large.fill(Qt::red);
        QVERIFY(large.save(pictures.file(QStringLiteral("large.png")), "PNG"));
        f.Open();
        f.prompter.fileNames = {pictures.file(QStringLiteral("small.png"))};
        QTest::mouseDClick(f.Photo(), Qt::LeftButton);
        const QByteArray stored = f.PhotoBytes(QStringLiteral("1001"));
        QVERIFY(stored.startsWith("BM"));
        // The listing includes hidden files, so a temporary file left by the failed save would
        // show up in the comparison below.
        const QStringList files = QDir(staff::PhotoDirIn(f.dir.path())).entryList(QDir::Files | QDir::Hidden);

        f.prompter.fileNames = {pictures.file(QStringLiteral("large.png"))};
        {
            // While this object lives the disk counts as full at 4096 bytes, below what the large
            // BMP needs.
            test::DiskFullAt full(4096);
            QTest::mouseDClick(f.Photo(), Qt::LeftButton);
        }
        QCOMPARE(f.PhotoBytes(QStringLiteral("1001")), stored);
        QCOMPARE(QDir(staff::PhotoDirIn(f.dir.path())).entryList(QDir::Files | QDir::Hidden), files);
        QCOMPARE(f.prompter.warnings.size(), 1);
        QVERIFY2(f.prompter.warnings.constFirst().startsWith(QStringLiteral("照片未能保存：")),
                 qPrintable(f.prompter.warnings.constFirst()));
        // The warning names the photo path that could not be written.
        QVERIFY(f.prompter.warnings.constFirst().contains(f.PhotoFile(QStringLiteral("1001"))));
        QVERIFY2(!f.Invalid()->isVisible(), "the picture itself is sound");
        QVERIFY2(!f.Photo()->IsEmpty(), "the stored photo shows");
        // Square, because the picture still shown is the stored 20 by 20 one.
        QCOMPARE(f.Photo()->PictureRect().width(), f.Photo()->PictureRect().height());
    }

    void photoOfANumberThatNamesAPath()
    {
        Fixture f;
        // A staff number with a parent-directory step in it.
        f.AddMember(QStringLiteral("甲"), QStringLiteral("../x"));
        test::TempDir pictures;
        QImage img(20, 20, QImage::Format_RGB32);
        img.fill(Qt::blue);
        QVERIFY(img.save(pictures.file(QStringLiteral("p.bmp")), "BMP"));
        // ../x lies in the shared temporary folder, where anything may
        // already stand under that name: what counts is that the photo
        // leaves it as it was.
        const QString outside = QDir(f.dir.path()).filePath(QStringLiteral("../x"));
        // Records whether the path outside the data directory exists, with its size and
        // modification time, so the test can show the photo left it untouched.
        const auto Snapshot = [&outside] {
            const QFileInfo info(outside);
            return std::make_tuple(info.exists(), info.size(), info.lastModified());
        };
        const auto before = Snapshot();
        f.Open();
        f.prompter.fileNames = {pictures.file(QStringLiteral("p.bmp"))};
        QTest::mouseDClick(f.Photo(), Qt::LeftButton);
        QVERIFY(QFileInfo(f.PhotoFile(QStringLiteral("../x"))).isFile());
        // The slash is replaced, so the photo stays in the photo folder as .._x.
        QCOMPARE(QFileInfo(f.PhotoFile(QStringLiteral("../x"))).fileName(), QStringLiteral(".._x"));
        QVERIFY(Snapshot() == before);
    }

    // Staff numbers that name the data directory's own files: a photo
    // chosen for such a member once replaced the holiday calendar, another
    // the data lock. The photo goes to the photo folder and shows; the
    // files stay as they were.
    void photoOfANumberThatNamesADataFile()
    {
        Fixture f;
        const QByteArray calendar = "2024-10-1 off 国庆节\n";
        f.dir.write(QStringLiteral("KQ_JJR.TXT"), calendar);
        // Staff numbers equal to the holiday calendar's and the data lock's file names.
        f.AddMember(QStringLiteral("甲"), QStringLiteral("KQ_JJR.TXT"));
        f.AddMember(QStringLiteral("乙"), QStringLiteral("kq-data.lock"));
        test::TempDir pictures;
        QImage img(20, 20, QImage::Format_RGB32);
        img.fill(Qt::blue);
        QVERIFY(img.save(pictures.file(QStringLiteral("p.bmp")), "BMP"));
        f.Open();
        // Read after Open, so the comparison is against the lock as the open window left it.
        const QByteArray lock = f.dir.read(QStringLiteral("kq-data.lock"));
        // Positions 1 and 2 are the two members; each is given the same picture.
        for (const int position : {1, 2}) {
            f.Scroll()->setValue(position);
            f.prompter.fileNames = {pictures.file(QStringLiteral("p.bmp"))};
            QTest::mouseDClick(f.Photo(), Qt::LeftButton);
            QVERIFY2(!f.Photo()->IsEmpty(), "the photo shows");
        }
        QCOMPARE(f.dir.read(QStringLiteral("KQ_JJR.TXT")), calendar);
        QCOMPARE(f.dir.read(QStringLiteral("kq-data.lock")), lock);
        QVERIFY(f.PhotoBytes(QStringLiteral("KQ_JJR.TXT")).startsWith("BM"));
        QVERIFY(f.PhotoBytes(QStringLiteral("kq-data.lock")).startsWith("BM"));
        QCOMPARE(f.prompter.warnings.size(), 0);
    }

    // An organisation's photos from before lie beside the data files under
    // the bare staff number: they still show.
    void photoKeptBesideTheDataFilesShows()
    {
        Fixture f;
        f.AddMember(QStringLiteral("甲"), QStringLiteral("1001"));
        QImage img(30, 40, QImage::Format_RGB32);
        img.fill(Qt::red);
        // Written as a BMP under the bare staff number in the data directory itself, not in the
        // photo folder.
        QVERIFY(img.save(f.dir.file(QStringLiteral("1001")), "BMP"));
        f.Open();
        QVERIFY2(!f.Photo()->IsEmpty(), "the old photo shows");
    }

    // The load passes over deleted records as browsing does: the deleted
    // member is not shown, and "修改" cannot bring them back.
    void loadShowsTheFirstLiveRecord()
    {
        Fixture f;
        f.AddMember(QStringLiteral("甲"), QStringLiteral("1001"));
        f.AddMember(QStringLiteral("乙"), QStringLiteral("1002"));
        // Deleted before the window opens, leaving record 2 marked.
        QVERIFY(staff::DeleteStaffNumber(f.dir.path(), QStringLiteral("1001")));
        f.Open();
        QCOMPARE(StripSpaces(f.Box(8)->text()), QStringLiteral("1002"));
        QCOMPARE(f.Scroll()->value(), 2);
        // Modify writes the member shown, 1002 in record 3, and leaves record 2 marked "***".
        f.Click(2);
        QCOMPARE(StripSpaces(f.Staff(2).staffNumber), QStringLiteral("***"));
        QCOMPARE(StripSpaces(f.Staff(3).name), QStringLiteral("乙"));

        // "***" is refused by a modification as by an add.
        const QByteArray before = f.dir.read(QStringLiteral("RD_XX.DAT"));
        // "***" is the marker a deleted record carries, and a number equal to it is refused.
        f.Type(8, QStringLiteral("***"));
        f.Click(2);
        QCOMPARE(f.prompter.beeps, 1);
        QCOMPARE(f.dir.read(QStringLiteral("RD_XX.DAT")), before);
    }

    void eachBoxShowsAndWritesItsCataloguesField()
    {
        Fixture f;
        f.AddMember(QStringLiteral("甲"), QStringLiteral("1001"));
        f.Open();
        // A distinct text in every box, written with "修改" and read back by field.
        for (const StaffField &field : kStaffFields) {
            // Fields without a box have box < 0 and are skipped.
            if (field.box < 0)
                continue;
            QLineEdit *box = f.Box(field.box);
            QVERIFY(box);
            // The box's accessible name and its caption label both equal the catalogue caption,
            // once the label is stripped of the required-field "*", spaces and the full-width
            // colon.
            QCOMPARE(box->accessibleName(), field.Caption());
            // The caption beside the box names the same field.
            const QLabel *caption = f.window->findChild<QLabel *>(QStringLiteral("Label1_%1").arg(field.box));
            QVERIFY(caption);
            QString shown = caption->text();
            shown.remove(u'*').remove(u' ').remove(u'：');
            QCOMPARE(shown, field.Caption());
            // The staff number is left alone so the modify still targets member 1001, as Key()
            // confirms below.
            if (field.box == staff::StaffNumberBox)
                continue;
            // Text fields get "f" plus the box index and the seniority box a valid date; number
            // fields get 40 plus the box index, so box 11 gets "51".
            const QString text = field.kind == FieldKind::Text ? (field.box == staff::SeniorityDateBox
                                                                      ? QStringLiteral("2002-3-4")
                                                                      : QStringLiteral("f%1").arg(field.box))
                                                               : QStringLiteral("%1").arg(40 + field.box);
            f.Type(field.box, text);
        }
        f.Click(2);
        const StaffRecord written = f.Staff(2);
        for (const StaffField &field : kStaffFields) {
            if (field.box < 0 || field.box == staff::StaffNumberBox)
                continue;
            if (field.kind == FieldKind::Text) {
                const QString expected = field.box == staff::SeniorityDateBox
                                             ? QStringLiteral("2002-3-4")
                                             : QStringLiteral("f%1").arg(field.box);
                // Read back through the catalogue's member pointers, so a box wired to another
                // field shows up as a mismatch.
                QCOMPARE(StripSpaces(written.*(field.text)), expected);
            } else {
                QCOMPARE(static_cast<int>(written.*(field.number)), 40 + field.box);
            }
        }
        QCOMPARE(written.Key(), QStringLiteral("1001"));
    }

    void deleteAsksFirstWithNoAsTheDefault()
    {
        Fixture f;
        f.AddMember(QStringLiteral("甲"), QStringLiteral("1001"));
        f.Open();
        const QByteArray before =
            f.dir.read(QStringLiteral("RD_XX.DAT")) + f.dir.read(QStringLiteral("KQ_JL.DAT"));
        f.Click(3); // answered "否"
        // The question names the action and the member, and No is the preset default.
        QCOMPARE(f.prompter.questions.size(), 1);
        QVERIFY(f.prompter.questions[0].contains(QStringLiteral("删除")));
        QVERIFY(f.prompter.questions[0].contains(QStringLiteral("1001")));
        QVERIFY(f.prompter.presets[0] == Prompter::Default::No);
        // Neither file changes on that answer.
        QCOMPARE(f.dir.read(QStringLiteral("RD_XX.DAT")) + f.dir.read(QStringLiteral("KQ_JL.DAT")), before);
        QCOMPARE(StripSpaces(f.Box(8)->text()), QStringLiteral("1001"));

        f.prompter.answers = {true};
        f.Click(3);
        QCOMPARE(StripSpaces(f.Staff(2).staffNumber), QStringLiteral("***"));
        // With the only member deleted, the window moves to the new-entry position 2.
        QCOMPARE(f.Scroll()->value(), 2);
        // On the new-entry position there is nothing to ask about: a beep.
        f.Click(3);
        QCOMPARE(f.prompter.questions.size(), 2);
        QCOMPARE(f.prompter.beeps, 1);
    }

    void backPastADeletedRecord()
    {
        Fixture f;
        // Three members at positions 1 to 3.
        for (const char *n : {"1001", "1002", "1003"})
            f.AddMember(QStringLiteral("甲"), QString::fromLatin1(n));
        f.Open();
        f.Scroll()->setValue(2);
        f.prompter.answers = {true};
        // Deletes 1002 at position 2; the window moves on to 1003.
        f.Click(3);
        QCOMPARE(StripSpaces(f.Box(8)->text()), QStringLiteral("1003"));
        // Stepping back from 3 skips the deleted position 2 and lands on 1.
        f.Scroll()->triggerAction(QAbstractSlider::SliderSingleStepSub); // "◄"
        QCOMPARE(f.Scroll()->value(), 1);
        QCOMPARE(StripSpaces(f.Box(8)->text()), QStringLiteral("1001"));
        f.Scroll()->triggerAction(QAbstractSlider::SliderSingleStepAdd); // "►" passes it towards the end
        QCOMPARE(f.Scroll()->value(), 3);
        QCOMPARE(StripSpaces(f.Box(8)->text()), QStringLiteral("1003"));
    }

    void closingFromTheWindowManagerRunsTheExit()
    {
        Fixture f;
        f.AddMember(QStringLiteral("甲"), QStringLiteral("1001"));
        f.AddMember(QStringLiteral("乙"), QStringLiteral("1002"));
        f.Open();
        f.prompter.answers = {true};
        f.Click(3);
        // close() from outside runs the same exit as button 4: compaction leaves the header plus
        // 1002, and the menu is enabled again.
        QVERIFY(f.window->close());
        QVERIFY(Closed(f.window));
        QVERIFY(f.mainMenu.isEnabled());
        QCOMPARE(f.dir.read(QStringLiteral("RD_XX.DAT")).size(), 2 * 122);
        QCOMPARE(f.Staff(1).recordNo, 2);
        QCOMPARE(StripSpaces(f.Staff(2).staffNumber), QStringLiteral("1002"));
        QCOMPARE(f.dir.read(QStringLiteral("KQ_JL.DAT")).size(), 2 * 3500);
    }

    // A name of five characters and an identity number of eighteen come back
    // whole; a text that does not fit is announced before it is saved.
    void wholeTextsAndTheWarningBeforeACut()
    {
        Fixture f;
        f.Open();
        // Five characters in the name, 18 in the identity number, 13 digits in the contact box.
        f.Box(0)->setText(QStringLiteral("欧阳明华丽"));
        f.Type(3, QStringLiteral("11010119900101123X"));
        f.Type(6, QStringLiteral("1390000000012"));
        f.Type(7, QStringLiteral("2001-2-3"));
        f.Type(8, QStringLiteral("1001"));
        f.Click(1);
        // Only the contact box warns, naming its 12-byte limit; the name raises no warning, though
        // the record's name field keeps four characters.
        QCOMPARE(f.prompter.warnings.size(), 1);
        QVERIFY(f.prompter.warnings[0].contains(QStringLiteral("“联系方式”只能存 12 个字节")));
        QVERIFY(!f.prompter.warnings[0].contains(QStringLiteral("姓名")));
        QCOMPARE(f.Staff(2).name, QStringLiteral("欧阳明华"));
        f.Scroll()->setValue(1);
        // Browsing back brings the whole name and identity number, while the contact shows the 12
        // digits that were stored.
        QCOMPARE(f.Box(0)->text(), QStringLiteral("欧阳明华丽"));
        QCOMPARE(f.Box(3)->text(), QStringLiteral("11010119900101123X"));
        QCOMPARE(f.Box(6)->text(), QStringLiteral("139000000001"));
        // A modify with nothing changed raises no new warning, and the name stays whole.
        f.Click(2);
        QCOMPARE(f.prompter.warnings.size(), 1);
        QCOMPARE(f.Box(0)->text(), QStringLiteral("欧阳明华丽"));
    }

    // The raised look: each white copy lies one step above its caption,
    // under it, in its font, and starts where the caption's text does after
    // the "*" of a required field; in full screen too.
    void whiteCopiesLieUnderTheirCaptions_data()
    {
        QTest::addColumn<bool>("fullScreen");
        QTest::newRow("normal") << false;
        QTest::newRow("full screen") << true;
    }
    void whiteCopiesLieUnderTheirCaptions()
    {
        QFETCH(bool, fullScreen);
        Fixture f;
        f.session.fullScreenMode = fullScreen;
        f.Open();
        // Only full screen makes the window wider than 700 pixels.
        QCOMPARE(f.window->width() > 700, fullScreen);
        const QObjectList children = f.window->children();
        int copies = 0;
        // Captions are Label1_0 to Label1_11; for each one, every other label with the caption's
        // text minus a leading "*" and a white style sheet counts as its copy.
        for (int i = 0; i < 12; ++i) {
            auto *caption = f.window->findChild<QLabel *>(QStringLiteral("Label1_%1").arg(i));
            QVERIFY(caption);
            const bool required = caption->text().startsWith(u'*');
            const QString own = required ? caption->text().mid(1) : caption->text();
            for (QLabel *copy : f.window->findChildren<QLabel *>()) {
                if (copy == caption || copy->text() != own ||
                    !copy->styleSheet().contains(QStringLiteral("white")))
                    continue;
                ++copies;
                QCOMPARE(copy->font(), caption->font());
                // A required caption's text starts after its "*", so the copy is shifted right by
                // that glyph's advance.
                const int skip = required ? QFontMetrics(caption->font()).horizontalAdvance(QChar(u'*')) : 0;
                QCOMPARE(copy->x(), caption->x() + skip);
                const int lift = caption->y() - copy->y();
                QVERIFY2(lift >= 1 && lift <= 2, qPrintable(QString::number(lift)));
                QCOMPARE(copy->height(), caption->height());
                // Sibling order decides painting: an earlier child is drawn first, underneath.
                QVERIFY2(children.indexOf(copy) < children.indexOf(caption),
                         "the copy lies under its caption");
            }
        }
        // Eight copies are found over the twelve captions.
        QCOMPARE(copies, 8);
    }

    // The frame keeps its size and place whatever it showed; in full screen
    // the "照片" caption and the scroll bar's arrows grow with the window.
    void photoFrameAndScrollBarScale_data()
    {
        QTest::addColumn<bool>("fullScreen");
        QTest::newRow("normal") << false;
        QTest::newRow("full screen") << true;
    }
    void photoFrameAndScrollBarScale()
    {
        QFETCH(bool, fullScreen);
        Fixture f;
        f.session.fullScreenMode = fullScreen;
        f.AddMember(QStringLiteral("甲"), QStringLiteral("1001"));
        f.AddMember(QStringLiteral("乙"), QStringLiteral("1002"));
        QImage wide(200, 50, QImage::Format_RGB32);
        wide.fill(Qt::red);
        // A wide picture under the bare number, to show the frame does not take the picture's
        // shape.
        QVERIFY(wide.save(f.dir.file(QStringLiteral("1001")), "BMP"));
        f.Open();
        const QSize designSize = ui::TwipSize(10185, 7635);
        // In full screen, sx and sy are the window's width and height over the design size; in
        // normal mode both are 1.
        const double sx = fullScreen ? f.window->width() / double(designSize.width()) : 1.0;
        const double sy = fullScreen ? f.window->height() / double(designSize.height()) : 1.0;
        // The frame's designed rectangle in twips, converted to pixels by TwipRect.
        const QRect design = ui::TwipRect(2310, 1515, 1785, 2145);
        QVERIFY(!f.Photo()->IsEmpty());
        const QRect withPhoto = f.Photo()->geometry();
        // Position 2 is member 1002 with no photo and position 3 the new-entry one; the frame
        // keeps its geometry on both.
        f.Scroll()->setValue(2);
        QVERIFY(f.Photo()->IsEmpty());
        QCOMPARE(f.Photo()->geometry(), withPhoto);
        f.Scroll()->setValue(3);
        QCOMPARE(f.Photo()->geometry(), withPhoto);
        QCOMPARE(f.Photo()->geometry(), QRect(qRound(design.x() * sx), qRound(design.y() * sy),
                                              qRound(design.width() * sx), qRound(design.height() * sy)));

        QLabel *caption = f.Photo()->Caption();
        QVERIFY(caption->isVisible());
        // The caption's 10.5-point font scales by sx.
        QCOMPARE(caption->font().pointSizeF(), 10.5 * sx);

        QScrollBar *bar = f.Scroll();
        // A style option built by hand, so the style can report the left arrow's rectangle as it
        // would for this bar.
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = Qt::Horizontal;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->value();
        option.sliderValue = bar->value();
        option.singleStep = 1;
        option.pageStep = 1;
        const QRect arrow =
            bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSubLine, bar);
        // The arrow is as wide as the bar is high, and the bar's height is 300 twips scaled by sy.
        QCOMPARE(arrow.width(), bar->height());
        QCOMPARE(bar->height(), qRound(ui::Twips(300) * sy));
    }

    void passwordGate()
    {
        Fixture f;
        f.AddMember(QStringLiteral("甲"), QStringLiteral("1001"));
        // The Staff menu state plus a work password puts the gate in front of a disabled window.
        f.session.menuState = MenuState::Staff;
        f.session.sysParam.workPassword = QStringLiteral("Abc");
        f.Open();
        QVERIFY(!f.window->isEnabled());
        QWidget *gate = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QStringLiteral("ZELK_00") && w->isVisible())
                gate = w;
        }
        QVERIFY(gate);
        auto *entry = gate->findChild<QLineEdit *>(QStringLiteral("Text0"));
        QVERIFY(entry);
        // Backing out closes the window without a compaction.
        f.Click(3);
        // Enter on the empty password box backs out and closes the editor.
        QTest::keyClick(entry, Qt::Key_Return);
        QVERIFY(Closed(f.window));
        QVERIFY(f.mainMenu.isEnabled());
        QCOMPARE(StripSpaces(f.Staff(2).staffNumber), QStringLiteral("1001"));
        // Record 2 still holds 1001 and the file keeps its two records.
        QCOMPARE(f.dir.read(QStringLiteral("RD_XX.DAT")).size(), 2 * 122);
    }

    void rightPasswordEnablesTheWindow()
    {
        Fixture f;
        f.session.menuState = MenuState::Staff;
        f.session.sysParam.workPassword = QStringLiteral("Abc");
        f.Open();
        QWidget *gate = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QStringLiteral("ZELK_00") && w->isVisible())
                gate = w;
        }
        QVERIFY(gate);
        auto *entry = gate->findChild<QLineEdit *>(QStringLiteral("Text0"));
        QTest::keyClicks(entry, QStringLiteral("Abc"));
        // The right password enables the editor, while the main menu stays disabled as for any
        // open editor.
        QTest::keyClick(entry, Qt::Key_Return);
        QVERIFY(f.window->isEnabled());
        QVERIFY(!f.mainMenu.isEnabled());
    }
};

KQ_WINDOW_TEST_MAIN(TestStaffWindow)
#include "test_staff_window.moc"
