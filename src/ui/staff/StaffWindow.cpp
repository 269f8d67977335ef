/*
 * The staff record editor: it builds the boxes, captions, scroll bar, buttons and photo frame at
 * design twips, then Load scales them, puts up the password gate when the session asks for it, and
 * opens the register. The first record is shown only once the gate lets the user in. The scroll
 * bar's value is the register position that Browse moves to. Add, Modify and Delete go through the
 * register, and Report turns their results into warnings or beeps. Leave compacts the register,
 * while Release only closes it and re-enables the main menu; m_released makes each of them run at
 * most once.
 */
#include "ui/staff/StaffWindow.h"

#include "core/adopt/Adoption.h"
#include "core/ports/Clock.h"
#include "core/ports/Prompter.h"
#include "core/records/Calendar.h"
#include "core/records/FieldCatalogue.h"
#include "core/records/Text.h"
#include "core/register/Repair.h"
#include "core/shell/Installation.h"
#include "core/shell/ProgramTitle.h"
#include "core/shell/Session.h"
#include "core/staff/Photo.h"
#include "ui/common/Fonts.h"
#include "ui/common/Twips.h"
#include "ui/common/WindowScaling.h"
#include "ui/shell/PasswordGate.h"
#include "ui/staff/StaffBackground.h"
#include "ui/staff/StaffPhotoFrame.h"
#include "ui/staff/StaffScrollBar.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>

namespace kq::ui {

namespace {
// These match the divisors StaffBackground paints with, so the panels line up with the controls.
constexpr double kDesignWidth = 10185;
constexpr double kDesignHeight = 7635;

const QColor kDarkBlue(0, 0, 192);

// Twip positions of a caption and its box. A required box gets a cyan background, and its caption
// starts with "*"; darkCaption paints the caption dark blue; raised adds the white copy under the
// caption.
struct BoxPlace
{
    const char16_t *caption;
    double captionX, x, y, width;
    bool required, darkCaption, raised;
};
// Where Text1(0) .. Text1(11) stand, with the caption as the form shows it;
// which field each box edits is the catalogue's.
constexpr BoxPlace kBoxes[staff::BoxCount] = {
    {u"*姓    名", 4800, 5900, 1250, 3600, true, true, true},
    {u"民    族", 4800, 5900, 1850, 1500, false, false, true},
    {u"性 别", 7650, 8400, 1850, 1100, false, false, false},
    {u"身份证号", 4800, 5900, 2450, 3600, false, false, true},
    {u"文化程度", 4800, 5900, 3050, 3600, false, false, true},
    {u"从事专业", 4800, 5900, 3650, 3600, false, false, true},
    {u"联系方式", 4800, 5900, 4250, 3600, false, false, true},
    {u"*工龄起计", 4800, 5900, 4850, 3600, true, true, true},
    {u"*职工工号", 4800, 5900, 5450, 3600, true, true, true},
    {u" 所在部门", 600, 1750, 4200, 2400, false, true, false},
    {u"聘任岗位", 600, 1750, 4800, 2400, false, false, false},
    {u"工资级别：", 600, 1750, 5400, 2400, false, false, false},
};
// Captions stand 60 twips lower than their box and are 60 shorter.
constexpr double kBoxHeight = 360;
constexpr double kPhotoCaptionPoints = 10.5;

QString Text(const char16_t *s)
{
    return QString::fromUtf16(s);
}

QString ApplicationTitle()
{
    return ProgramTitle();
}
} // namespace

StaffWindow::StaffWindow(Session &session, QWidget *mainMenu)
    : FunctionWindow(mainMenu), m_session(session), m_register(session.dataDir, QStringLiteral("职工登记")),
      m_reader(session)
{
    setObjectName(QStringLiteral("ZELK_05"));
    setWindowTitle(QStringLiteral("员工记录"));
    resize(TwipSize(kDesignWidth, kDesignHeight));
    CentreOnScreen(this);
    // Only the controls are built here; scaling, the gate and opening the register wait for Load.
    BuildControls();
}

StaffWindow::~StaffWindow()
{
    // Closes the register and the reader and re-enables the menu unless Leave or Release already
    // did.
    Release();
}

void StaffWindow::BuildControls()
{
    m_background = new StaffBackground(this);
    // Created first, so the background is the lowest child; Load lowers it again after scaling.
    m_background->setGeometry(rect());

    QList<QLabel *> copies;
    for (const StaffField &field : kStaffFields) {
        // A field with no box (box < 0) gets no control. The box number picks its place in kBoxes
        // and its object name.
        if (field.box < 0)
            continue;
        const int i = field.box;
        const BoxPlace &b = kBoxes[i];
        const QString caption = Text(b.caption);
        QLabel *copy = nullptr;
        if (b.raised) {
            // A white copy just above the caption gives it its raised look;
            // it is put in place under its caption by PlaceWhiteCopies.
            copy = new QLabel(b.required ? caption.mid(1) : caption, this);
            copy->setFont(SongFont(10));
            copy->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        }
        auto *label = new QLabel(caption, this);
        label->setObjectName(QStringLiteral("Label1_%1").arg(i));
        label->setFont(SongFont(10));
        label->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                 .arg(b.darkCaption ? kDarkBlue.name() : QStringLiteral("black")));
        label->setGeometry(TwipRect(b.captionX, b.y + 60, 1100, kBoxHeight - 60));
        m_captions.append(label);
        if (copy) {
            copies.append(copy);
            m_whiteCopies.append({copy, label, b.required});
        }

        auto *box = new QLineEdit(this);
        box->setObjectName(QStringLiteral("Text1_%1").arg(i));
        box->setAccessibleName(field.Caption());
        box->setFont(SongFont(12));
        box->setStyleSheet(
            QStringLiteral("QLineEdit { color: blue; background: %1; }")
                .arg(b.required ? QStringLiteral("rgb(192,255,255)") : QStringLiteral("white")));
        box->setGeometry(TwipRect(b.x, b.y, b.width, kBoxHeight));
        // The filter catches Return and Enter in every box and mouse presses in the staff number
        // box.
        box->installEventFilter(this);
        m_boxes.append(box);
    }
    // The white copies take the numbers after the captions.
    for (QLabel *copy : copies) {
        // Copies are numbered after all captions: with N captions, the first copy becomes
        // Label1_N.
        copy->setObjectName(QStringLiteral("Label1_%1").arg(m_captions.size()));
        m_captions.append(copy);
    }

    auto *browseCaption = new QLabel(QStringLiteral("记录浏览"), this);
    browseCaption->setObjectName(QStringLiteral("Label1_20"));
    browseCaption->setFont(SongFont(10));
    browseCaption->setStyleSheet(QStringLiteral("background: transparent;"));
    browseCaption->setGeometry(TwipRect(600, 6620, 1100, 300));
    m_captions.append(browseCaption);

    m_scroll = new QScrollBar(Qt::Horizontal, this);
    m_scroll->setObjectName(QStringLiteral("HScroll1"));
    m_scroll->setGeometry(TwipRect(1750, 6600, 3300, 300));
    // A range of 1..1 until ShowRegister sets the real end.
    m_scroll->setRange(1, 1);
    m_scroll->setSingleStep(1);
    m_scroll->setPageStep(1);
    connect(m_scroll, &QScrollBar::valueChanged, this, &StaffWindow::Browse);

    const char16_t *captions[] = {u"新增", u"修改", u"删除", u"退 出"};
    // The member-function pointers pair with the captions by index.
    void (StaffWindow::*handlers[])() = {&StaffWindow::AddClicked, &StaffWindow::ModifyClicked,
                                         &StaffWindow::DeleteClicked, &StaffWindow::ExitClicked};
    for (int i = 0; i < 4; ++i) {
        auto *button = new QPushButton(Text(captions[i]), this);
        button->setObjectName(QStringLiteral("Command%1").arg(i + 1));
        button->setFont(SongFont(10));
        button->setGeometry(TwipRect(5400 + i * 1130, 6520, 1000, 450));
        connect(button, &QPushButton::clicked, this, handlers[i]);
        m_buttons.append(button);
    }

    // The scroll bar's current height, already set from its twip rect, becomes the style's design
    // height; the scroll bar is the style's parent.
    m_scroll->setStyle(new ScaledScrollBarStyle(m_scroll->height(), m_scroll));

    m_photo = new StaffPhotoFrame(this);
    m_photo->setGeometry(TwipRect(2310, 1515, 1785, 2145));
    connect(m_photo, &StaffPhotoFrame::doubleClicked, this, &StaffWindow::ChoosePhoto);

    m_invalidPhoto = new QLabel(QStringLiteral("无效图片"), this);
    m_invalidPhoto->setObjectName(QStringLiteral("Label4"));
    m_invalidPhoto->setFont(SongFont(12, true));
    m_invalidPhoto->setStyleSheet(QStringLiteral("color: red; background: transparent;"));
    m_invalidPhoto->setGeometry(TwipRect(2600, 3750, 1300, 300));
    m_invalidPhoto->hide();

    m_loader = new QLabel(this);
    m_loader->setObjectName(QStringLiteral("ls"));
    m_loader->hide();

    for (QLineEdit *box : m_boxes)
        m_focusOrder.append(box);
    for (QPushButton *button : m_buttons)
        m_focusOrder.append(button);
    m_focusOrder.append(m_scroll);
    // Tab runs boxes, then buttons, then the scroll bar; EnterPressed steps through the same list.
    for (qsizetype i = 0; i + 1 < m_focusOrder.size(); ++i)
        setTabOrder(m_focusOrder[i], m_focusOrder[i + 1]);
}

void StaffWindow::Load()
{
    // Each control is paired with its font size in points; the scroll bar and the photo frame get
    // 0.
    QList<ScaledControl> scaled;
    for (QLineEdit *box : m_boxes)
        scaled.append({box, 12});
    for (QLabel *label : m_captions)
        scaled.append({label, 10});
    scaled.append({m_scroll, 0});
    for (QPushButton *button : m_buttons)
        scaled.append({button, 10});
    scaled.append({m_photo, 0});
    scaled.append({m_photo->Caption(), kPhotoCaptionPoints});
    const WindowScale scale =
        ScaleFunctionWindow(this, m_session, TwipSize(kDesignWidth, kDesignHeight), scaled);
    // The white copies are placed after scaling with the vertical factor, or with 1 when no
    // scaling was applied.
    PlaceWhiteCopies(scale.apply ? scale.y : 1.0);
    m_background->setGeometry(rect());
    m_background->lower();

    // The main menu stays disabled while this window is open; Release enables it again.
    DisableMainMenu();
    PasswordGate *gate = nullptr;
    if (m_session.menuState == MenuState::Staff) {
        gate = PasswordGate::Open(m_session, this, Menu());
        // Backing out releases without compacting, then closes; the Release in closeEvent then
        // does nothing.
        connect(gate, &PasswordGate::backedOut, this, [this] {
            Release();
            close();
        });
    }

    // A failed stamp is only warned about; loading goes on.
    if (Status s = adopt::StampBeforeWriting(m_session); !s)
        m_session.prompter->Warn(s.error(), ApplicationTitle());
    m_register.SetCutAnnouncer(
        [this](const QString &warning) { m_session.prompter->Warn(warning, ApplicationTitle()); });
    bool mendAfterGate = false;
    // When opening fails behind a gate, with a register error and a mend on offer, the mend waits
    // for the password; every other failure gets OpenRegister at once.
    if (const Status opened = m_register.Open(); !opened) {
        // The header an interrupted add left behind is offered mended rather
        // than leaving the office without a staff editor; the mend writes,
        // so behind the password gate it waits for the password.
        if (gate && opened.code().as<reg::RegisterError>() && reg::OfferableMend(m_session.dataDir))
            mendAfterGate = true;
        else
            OpenRegister();
    }
    // Nothing of a member shows before the password: behind the gate the
    // first member's name, identity number and contact would be read by
    // whoever passes. A refused gate leaves the form empty.
    const auto show = [this, mendAfterGate] {
        if (mendAfterGate)
            OpenRegister();
        ShowRegister();
    };
    if (gate)
        connect(gate, &PasswordGate::accepted, this, show);
    else
        show();
    // The reader opens whether or not a gate is waiting.
    m_reader.Open();
    m_boxes[staff::NameBox]->setFocus();
}

bool StaffWindow::OpenRegister()
{
    // OpenOfferingMend is handed a callback that retries m_register.Open.
    const Status opened = reg::OpenOfferingMend(
        m_session.dataDir, m_session.prompter.get(), [this] { return m_register.Open(); },
        ApplicationTitle());
    if (!opened)
        m_session.prompter->Warn(opened.error(), ApplicationTitle());
    return opened.ok();
}

void StaffWindow::ShowRegister()
{
    {
        // Blocked, so setting the range and value does not run Browse; the explicit call below
        // does the showing.
        const QSignalBlocker block(m_scroll);
        m_scroll->setRange(1, m_register.LastRecordNo());
        m_scroll->setValue(1);
    }
    // The first live record, as browsing would show it: a deleted record
    // shown here would come back to life with "修改".
    if (m_register.LastRecordNo() > 1)
        Browse(1);
    else
        ApplyShown(m_register.Show(2, Today()));
}

void StaffWindow::PlaceWhiteCopies(double scaleY)
{
    for (const WhiteCopy &c : m_whiteCopies) {
        c.copy->setFont(c.caption->font());
        // The copy's text starts where the caption's own does after the "*".
        const int skip = c.required ? QFontMetrics(c.caption->font()).horizontalAdvance(QChar(u'*')) : 0;
        // The copy sits 15 scaled twips higher, at least 1 pixel, so the raised look never
        // vanishes.
        const int lift = std::max(1, Twips(15 * scaleY));
        const QRect g = c.caption->geometry();
        c.copy->setGeometry(g.x() + skip, g.y() - lift, g.width() - skip, g.height());
        // The caption is painted over its copy.
        c.copy->stackUnder(c.caption);
    }
}

QDate StaffWindow::Today() const
{
    return m_session.clock->Now().date();
}

void StaffWindow::Browse(int position)
{
    staff::ShowResult shown;
    // BrowseTo may land on another position than the one asked for; the scroll bar follows it
    // without calling Browse again.
    const int landed = m_register.BrowseTo(position, Today(), &shown);
    // With no record number above 1 nothing is applied.
    if (m_register.LastRecordNo() <= 1)
        return;
    if (landed != m_scroll->value()) {
        const QSignalBlocker block(m_scroll);
        m_scroll->setValue(landed);
    }
    ApplyShown(shown);
}

void StaffWindow::ApplyShown(const staff::ShowResult &shown)
{
    // A result from -1 to 1 leaves the form and photo as they are.
    if (shown.result <= 1 && shown.result >= -1)
        return;
    // The photo is cleared first, so a record without a stored photo leaves the frame empty.
    m_photo->Clear();
    if (shown.formChanged)
        ShowForm(shown.form);
    if (!shown.repair)
        m_session.prompter->Warn(shown.repair.error(), ApplicationTitle());
    if (shown.showPhoto)
        ShowPhotoOf(shown.photoKey);
}

staff::StaffForm StaffWindow::Form() const
{
    staff::StaffForm form;
    for (int i = 0; i < staff::BoxCount; ++i)
        form[i] = m_boxes[i]->text();
    return form;
}

void StaffWindow::ShowForm(const staff::StaffForm &form)
{
    for (int i = 0; i < staff::BoxCount; ++i)
        m_boxes[i]->setText(form[i]);
}

void StaffWindow::MoveToNewEntry()
{
    // After an add the last record number is the new entry; the range is widened before moving to
    // it.
    const int last = m_register.LastRecordNo();
    {
        const QSignalBlocker block(m_scroll);
        m_scroll->setRange(1, last);
        m_scroll->setValue(last);
    }
    Browse(last);
}

bool StaffWindow::Report(const staff::EditResult &result)
{
    // Only Written counts as success: Message and Failed warn, Beep beeps, Silent does nothing.
    switch (result.outcome) {
    case staff::EditOutcome::Written:
        return true;
    case staff::EditOutcome::Message:
    case staff::EditOutcome::Failed:
        m_session.prompter->Warn(result.message, ApplicationTitle());
        return false;
    case staff::EditOutcome::Beep:
        m_session.prompter->Beep();
        return false;
    case staff::EditOutcome::Silent:
        return false;
    }
    return false;
}

void StaffWindow::AddClicked()
{
    const int before = m_register.LastRecordNo();
    const bool written = Report(m_register.Add(Form()));
    // A failed write may still have taken a record number: show where things stand.
    if (written || m_register.LastRecordNo() != before) {
        MoveToNewEntry();
        m_boxes[staff::NameBox]->setFocus();
    }
}

void StaffWindow::ModifyClicked()
{
    Report(m_register.Modify(Form()));
}

void StaffWindow::DeleteClicked()
{
    const int cursor = m_register.Cursor();
    // Only with the cursor on a record from 2 to the last is a confirmation asked, defaulting to
    // No; otherwise Delete runs and its result is reported.
    const bool onRecord = cursor >= 2 && cursor <= m_register.LastRecordNo();
    if (onRecord) {
        const staff::StaffForm shown = staff::FormOf(m_register.Current(), m_register.CurrentAttendance());
        const QString question = QStringLiteral("确实要删除职工“%1”（工号 %2）吗？   ")
                                     .arg(NormalizeSpaces(shown[staff::NameBox]), m_register.Current().Key());
        if (!m_session.prompter->Ask(question, ApplicationTitle(), Prompter::Default::No))
            return;
    }
    const staff::EditResult result = m_register.Delete();
    // A beeping delete beeps and moves to the last record.
    if (result.outcome == staff::EditOutcome::Beep) {
        Report(result);
        MoveToNewEntry();
        return;
    }
    if (!Report(result))
        return;
    // The next position, clamped to the maximum: at 5 of 5 it stays at 5.
    const int next = std::min(m_scroll->value() + 1, m_scroll->maximum());
    {
        const QSignalBlocker block(m_scroll);
        m_scroll->setValue(next);
    }
    Browse(next);
}

void StaffWindow::ExitClicked()
{
    Leave();
    close();
}

void StaffWindow::Leave()
{
    if (m_released)
        return;
    m_reader.Close();
    // The reader is closed before compaction; a failed compaction is only warned about.
    const Result<int> compacted = m_register.CompactAndClose(Today());
    if (!compacted)
        m_session.prompter->Warn(compacted.error(), ApplicationTitle());
    Release();
}

void StaffWindow::Release()
{
    if (m_released)
        return;
    // Set first, so any later call from closeEvent or the destructor returns at once.
    m_released = true;
    m_register.Close();
    m_reader.Close();
    EnableMainMenu();
}

void StaffWindow::closeEvent(QCloseEvent *event)
{
    // Closed by the window manager: the same exit as "退 出". Behind a gate
    // that has not let the user in yet, nothing is compacted.
    if (isEnabled())
        Leave();
    Release();
    event->accept();
}

bool StaffWindow::eventFilter(QObject *watched, QEvent *event)
{
    auto *box = qobject_cast<QLineEdit *>(watched);
    // Only events of this window's boxes are handled; everything else goes to the base filter.
    if (box && m_boxes.contains(box)) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                EnterPressed(box);
                // Returning true keeps the box itself from seeing Return or Enter.
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonPress && box == m_boxes[staff::StaffNumberBox]) {
            // A card waiting from the reader is pasted; without one the box empties.
            box->setText(StripSpaces(m_reader.Take()));
        }
    }
    return QWidget::eventFilter(watched, event);
}

void StaffWindow::EnterPressed(QLineEdit *box)
{
    // Enter in the contact box fills an empty seniority date with today's short date.
    if (box == m_boxes[staff::ContactBox] && StripSpaces(m_boxes[staff::SeniorityDateBox]->text()).isEmpty())
        m_boxes[staff::SeniorityDateBox]->setText(ShortDate(Today()));
    const qsizetype at = m_focusOrder.indexOf(box);
    // The modulo wraps from the last control, the scroll bar, back to the first box.
    m_focusOrder[(at + 1) % m_focusOrder.size()]->setFocus();
}

void StaffWindow::ChoosePhoto()
{
    m_invalidPhoto->hide();
    // The owner comes from the staff number box's text; an empty owner beeps and nothing opens.
    const QString owner = m_register.PhotoOwner(m_boxes[staff::StaffNumberBox]->text());
    if (owner.isEmpty()) {
        m_session.prompter->Beep();
        return;
    }
    const QString chosen =
        m_session.prompter->OpenFileName(QStringLiteral("选择照片"), m_session.dataDir, PictureFileFilter());
    if (chosen.isEmpty())
        return; // a cancelled dialog changes nothing
    const QImage picture = LoadPicture(chosen);
    // A picture that is too small is dropped silently; the frame keeps what it showed.
    if (!picture.isNull() && staff::PhotoTooSmall(picture.width(), picture.height()))
        return;
    if (!picture.isNull()) {
        const Result<QString> path = staff::PhotoPathForSaving(m_session.dataDir, owner);
        // A failure to get a path becomes a failed Status, so both failures take the warning
        // below.
        const Status saved = path ? SavePictureAsBmp(picture, *path) : Status::failure(path.error());
        if (!saved) {
            // A sound picture the disk did not take: the stored photo stays.
            m_session.prompter->Warn(QStringLiteral("照片未能保存：") + saved.error(), ApplicationTitle());
            m_photo->Clear();
            ShowPhotoOf(owner);
            return;
        }
        // m_loader, which stays hidden, keeps a pixmap of the picture now shown.
        m_loader->setPixmap(QPixmap::fromImage(picture));
        m_photo->ShowPicture(picture);
        return;
    }
    // A file that is no picture beeps, empties the frame and shows "无效图片" until the next
    // ChoosePhoto hides it.
    m_session.prompter->Beep();
    m_photo->Clear();
    m_invalidPhoto->show();
}

void StaffWindow::ShowPhotoOf(const QString &staffNumber)
{
    const QString path = staff::StoredPhotoPathIn(m_session.dataDir, staffNumber);
    // An empty path means no stored photo; the frame stays as it was.
    if (path.isEmpty())
        return;
    // A file that is no picture (damaged, or another file under the name)
    // leaves the frame empty.
    const QImage picture = LoadPicture(path);
    if (picture.isNull())
        return;
    m_loader->setPixmap(QPixmap::fromImage(picture));
    m_photo->ShowPicture(picture);
}

} // namespace kq::ui
