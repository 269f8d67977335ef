/*
 * Sets up the system definition: four frames of labelled boxes (work parameters, attendance times,
 * coefficients, panel notice) and a row of buttons, built once in the constructor. Load scales
 * them to the screen, disables the main menu, opens the password gate when the session is in the
 * SysDef menu state, and fills the boxes from SysDefFormFor. Save passes every box text, the
 * camera choice and the notice to SaveSystemDefinition; a refusal puts the cursor in the faulty
 * box, a success enables the whole main menu, offers the shipped holidays and closes. closeEvent
 * re-enables the main menu however the window is left. Holidays, backup and restore work only once
 * the system is defined; restore re-reads the calendar and notice afterwards.
 */
#include "ui/sysdef/SysDefWindow.h"

#include "backup/BackupDesk.h"
#include "core/ports/Prompter.h"
#include "core/shell/Session.h"
#include "core/shell/Startup.h"
#include "core/sysdef/HolidayEditor.h"
#include "ui/common/Fonts.h"
#include "ui/common/Twips.h"
#include "ui/common/WindowScaling.h"
#include "ui/shell/MainMenu.h"
#include "ui/shell/PasswordGate.h"
#include "ui/shell/TipsWindow.h"
#include "ui/sysdef/HolidaysWindow.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTextDocument>

#include <cmath>

namespace kq::ui {

namespace {

constexpr double kWidth = 10095;
constexpr double kHeight = 7545;
constexpr double kFontPoints = 9;

// Image1: the window's heading picture.
class HeadingPicture final : public QWidget
{
public:
    explicit HeadingPicture(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("Image1")); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The picture is drawn on a 60-unit grid scaled by height: a height of 90 px gives s = 1.5
        // and puts the cog's centre at (45, 45).
        const double s = height() / 60.0;
        // A cog: the system's settings.
        const QPointF c(30 * s, 30 * s);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(128, 64, 0));
        // Eight teeth, one every 45 degrees, each a rectangle above the centre in rotated
        // coordinates; save and restore undo each rotation.
        for (int k = 0; k < 8; ++k) {
            p.save();
            p.translate(c);
            p.rotate(45.0 * k);
            p.drawRect(QRectF(-4 * s, -26 * s, 8 * s, 10 * s));
            p.restore();
        }
        // The brown disc covers the teeth's inner ends; the grey disc makes the hole.
        p.drawEllipse(c, 19 * s, 19 * s);
        p.setBrush(QColor(224, 224, 224));
        p.drawEllipse(c, 8 * s, 8 * s);
        QFont f = HeiFont(18, true);
        f.setPixelSize(static_cast<int>(30 * s));
        p.setFont(f);
        const QRectF text(70 * s, 0, width() - 70 * s, height());
        p.setPen(QColor(255, 255, 255));
        // A white copy two units down and right, then the brown text over it, gives the heading a
        // shadow.
        p.drawText(text.translated(2 * s, 2 * s), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("系 统 定 义"));
        p.setPen(QColor(128, 64, 0));
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("系 统 定 义"));
    }
};

} // namespace

SysDefWindow::SysDefWindow(Session &session, QWidget *mainMenu)
    : FunctionWindow(mainMenu, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_session(session)
{
    setObjectName(QStringLiteral("ZELK_06"));
    setWindowTitle(QStringLiteral("系统定义"));
    setFont(SongFont(kFontPoints));
    setFixedSize(TwipSize(kWidth, kHeight));
    CentreOnScreen(this);

    m_picture = new HeadingPicture(this);
    m_picture->setGeometry(TwipRect(1152, 240, 4200, 900));
    BuildFrames();
}

QLabel *SysDefWindow::AddLabel(QWidget *parent, const QString &text, double left, double top)
{
    auto *label = new QLabel(text, parent);
    // Names follow creation order, Label6_0, Label6_1 and so on, so reordering AddLabel calls
    // renames the labels.
    label->setObjectName(QStringLiteral("Label6_%1").arg(m_labels.size()));
    // The caption sits 45 below the box top it is given, and is sized to its text.
    label->move(Twips(left), Twips(top + 45));
    label->adjustSize();
    m_labels.append(label);
    return label;
}

QLineEdit *SysDefWindow::AddBox(QWidget *parent, int index, double left, double top, double width)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(QStringLiteral("Text1_%1").arg(index));
    box->setGeometry(TwipRect(left, top, width, 330));
    // Each index is expected to be set once here, since later loops over m_boxes use every entry.
    m_boxes[static_cast<size_t>(index)] = box;
    return box;
}

void SysDefWindow::BuildFrames()
{
    auto frame = [this](const QString &title, double l, double t, double w, double h) {
        auto *f = new QGroupBox(title, this);
        // Frames are named Frame1 to Frame4 in creation order.
        f->setObjectName(QStringLiteral("Frame%1").arg(m_frames.size() + 1));
        f->setGeometry(TwipRect(l, t, w, h));
        m_frames.append(f);
        return f;
    };

    QGroupBox *work = frame(QStringLiteral("系统工作参数"), 1152, 1260, 3435, 2925);
    for (int i = 0; i < 5; ++i) {
        // Five rows 480 apart; the password box's 1500 width ends at 2700, leaving room for the
        // reset button at 2835 on the fifth row.
        const double top = 420 + i * 480;
        AddLabel(work, sysdef::BoxLabel(i), 150, top);
        AddBox(work, i, 1200, top, i == sysdef::kPassword ? 1500 : 2055);
    }
    // Load later enables or locks this box through SysDefBoxLocked.
    m_boxes[sysdef::kUserSerial]->setEnabled(false);
    m_boxes[sysdef::kPassword]->setEchoMode(QLineEdit::Password);
    m_boxes[sysdef::kPassword]->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    m_reset = new QPushButton(QStringLiteral("T"), work);
    m_reset->setObjectName(QStringLiteral("Option2"));
    // ResetData keeps it checked, and nothing in this window unchecks it, so it shows that a reset
    // was made.
    m_reset->setCheckable(true);
    m_reset->setToolTip(QStringLiteral("重置每日登录的最后记录时间和面板告示"));
    m_reset->setGeometry(TwipRect(2835, 420 + 4 * 480, 420, 330));
    connect(m_reset, &QPushButton::clicked, this, &SysDefWindow::ResetData);

    QGroupBox *times = frame(QStringLiteral("考勤时间定义"), 5472, 480, 3855, 4680);
    double top = 360;
    // Four consecutive box indexes from kMorningOn, 420 apart; top carries on into the rows below.
    for (int i = 0; i < 4; ++i, top += 420) {
        AddLabel(times, sysdef::BoxLabel(sysdef::kMorningOn + i), 180, top);
        AddBox(times, sysdef::kMorningOn + i, 1800, top, 1100);
    }
    struct Row
    {
        int box;
        const char16_t *unit;
    };
    // Each of these rows puts a unit caption after its box at 3000.
    for (const Row &r :
         {Row{sysdef::kRestDays, u"星期"}, Row{sysdef::kCutoffDay, u"日期"}, Row{sysdef::kGrace, u"分钟"}}) {
        AddLabel(times, sysdef::BoxLabel(r.box), 180, top);
        AddBox(times, r.box, 1800, top, 1100);
        AddLabel(times, QString::fromUtf16(r.unit), 3000, top);
        top += 420;
    }
    AddLabel(times, QStringLiteral("启用摄像考勤"), 180, top);
    m_cameraYes = new QRadioButton(QStringLiteral("是"), times);
    m_cameraYes->setObjectName(QStringLiteral("Option1_0"));
    m_cameraYes->setGeometry(TwipRect(1800, top, 600, 330));
    m_cameraNo = new QRadioButton(QStringLiteral("否"), times);
    m_cameraNo->setObjectName(QStringLiteral("Option1_1"));
    m_cameraNo->setGeometry(TwipRect(2500, top, 600, 330));
    // Grouped so one choice excludes the other; "是" is checked until Load sets the stored choice.
    auto *camera = new QButtonGroup(this);
    camera->addButton(m_cameraYes);
    camera->addButton(m_cameraNo);
    m_cameraYes->setChecked(true);
    top += 420;
    m_comLabel = AddLabel(times, sysdef::BoxLabel(sysdef::kReaderPort), 180, top);
    AddBox(times, sysdef::kReaderPort, 1800, top, 1100);
    // Run now and again after scaling in Load, since either can make the caption reach the box.
    KeepBoxClearOfLabel();
    top += 420;
    // The delay box sits between the two halves of its caption.
    QLabel *before = AddLabel(times, sysdef::BoxLabel(sysdef::kShutdown), 180, top);
    // Placed at zero size, then set from the caption's width after adjustSize, and the closing
    // caption is moved past the box's right edge.
    QLineEdit *delay = AddBox(times, sysdef::kShutdown, 0, top, 0);
    delay->setGeometry(before->x() + before->width() + Twips(45), Twips(top), Twips(600), Twips(330));
    AddLabel(times, QStringLiteral("分钟后自动关机"), 0, top)
        ->move(delay->geometry().right() + Twips(45), Twips(top + 45));

    QGroupBox *factors = frame(QStringLiteral("考核系数定义"), 1224, 4488, 3375, 2130);
    // Two columns of four: i below 4 goes left, i % 4 picks the row, so i = 5 lands at left 1750,
    // top 750; each box is read only here.
    for (int i = 0; i <= sysdef::kLastCoefficient - sysdef::kFirstCoefficient; ++i) {
        const double left = i < 4 ? 200 : 1750;
        const double rowTop = 330 + (i % 4) * 420;
        AddLabel(factors, sysdef::BoxLabel(sysdef::kFirstCoefficient + i), left, rowTop);
        AddBox(factors, sysdef::kFirstCoefficient + i, left + 560, rowTop, 800)->setEnabled(false);
    }
    AddLabel(factors, QStringLiteral("（正常班系数=1）"), 1750, 330 + 3 * 420);

    QGroupBox *notice = frame(QStringLiteral("面板告示内容"), 5484, 5355, 3855, 1140);
    m_notice = new QPlainTextEdit(notice);
    m_notice->setObjectName(QStringLiteral("Text14"));
    // Three lines of the notice in view: the box fills its frame below the
    // caption.
    m_notice->setGeometry(TwipRect(120, 240, 3615, 870));
    m_notice->document()->setDocumentMargin(2);
    m_notice->setTabChangesFocus(true);
    // The filter turns Enter in the notice into a Tab, see eventFilter.
    m_notice->installEventFilter(this);
    // Each edit goes straight into the session's running notice, before any save.
    connect(m_notice, &QPlainTextEdit::textChanged, this,
            [this] { m_session.noticeText = m_notice->toPlainText(); });

    auto button = [this](const QString &text, const QString &name, double left) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setGeometry(TwipRect(left, 6720, 1125, 450));
        return b;
    };
    m_save = button(QStringLiteral("生效存档"), QStringLiteral("Command2"), 5484);
    m_help = button(QStringLiteral("帮 助"), QStringLiteral("Command1_0"), 6849);
    m_exit = button(QStringLiteral("退 出"), QStringLiteral("Command1_1"), 8214);
    connect(m_save, &QPushButton::clicked, this, &SysDefWindow::Save);
    connect(m_help, &QPushButton::clicked, this, &SysDefWindow::OpenHelp);
    connect(m_exit, &QPushButton::clicked, this, &SysDefWindow::Exit);
    // The holiday, backup and restore buttons share the bottom row with save, help and exit.
    m_holidays = button(QStringLiteral("节假日"), QStringLiteral("Command3"), 1224);
    m_holidays->setToolTip(QStringLiteral("法定节假日与调休上班日"));
    connect(m_holidays, &QPushButton::clicked, this, &SysDefWindow::OpenHolidays);
    m_backup = button(QStringLiteral("备 份"), QStringLiteral("Command4"), 2589);
    m_restore = button(QStringLiteral("恢 复"), QStringLiteral("Command5"), 3954);
    connect(m_backup, &QPushButton::clicked, this, &SysDefWindow::BackUp);
    connect(m_restore, &QPushButton::clicked, this, &SysDefWindow::Restore);
    m_lastBackup = new QLabel(this);
    m_lastBackup->setObjectName(QStringLiteral("LastBackup"));
    m_lastBackup->setGeometry(TwipRect(1224, 7215, 8115, 300));

    for (QLineEdit *box : m_boxes)
        box->setFont(font());
}

void SysDefWindow::KeepBoxClearOfLabel()
{
    // "COM" ends where the port box begins unless the box gives way; its
    // right edge stays in line with the boxes above.
    QLineEdit *port = m_boxes[sysdef::kReaderPort];
    // Clear point = caption x + its preferred width + one average character. With a right edge at
    // 300 and clear at 250 the width becomes 51, since right() is x + width - 1.
    const int clear =
        m_comLabel->x() + m_comLabel->sizeHint().width() + m_comLabel->fontMetrics().averageCharWidth();
    if (port->x() >= clear)
        return;
    const int right = port->geometry().right();
    port->setGeometry(clear, port->y(), right - clear + 1, port->height());
}

SysDefBoxes SysDefWindow::BoxTexts() const
{
    SysDefBoxes texts;
    // Copies each box's text in index order, the order the save expects.
    for (size_t i = 0; i < m_boxes.size(); ++i)
        texts[i] = m_boxes[i]->text();
    return texts;
}

void SysDefWindow::Load()
{
    // Every control is listed with its font size so the scaling can grow geometry and text
    // together.
    QList<ScaledControl> controls;
    controls.append({m_picture, 0, true});
    for (QGroupBox *f : m_frames)
        controls.append({f, kFontPoints, true});
    for (QWidget *w :
         std::initializer_list<QWidget *>{m_notice, m_reset, m_cameraYes, m_cameraNo, m_save, m_help, m_exit})
        controls.append({w, kFontPoints, true});
    for (QWidget *w : std::initializer_list<QWidget *>{m_holidays, m_backup, m_restore, m_lastBackup})
        controls.append({w, kFontPoints, true});
    for (QLabel *l : m_labels)
        controls.append({l, kFontPoints, true});
    for (QLineEdit *b : m_boxes)
        controls.append({b, kFontPoints, true});
    // Scaling happens only when the screen is wider; scale.apply says whether it did.
    const WindowScale scale =
        ScaleFunctionWindow(this, m_session, TwipSize(kWidth, kHeight), controls, ScaleWhen::ScreenIsWider);
    if (scale.apply) {
        KeepBoxClearOfLabel();
        // The option buttons' circles grow with their captions.
        const int circle = static_cast<int>(std::lround(Twips(195) * scale.x));
        for (QRadioButton *option : {m_cameraYes, m_cameraNo})
            option->setStyleSheet(
                QStringLiteral("QRadioButton::indicator { width: %1px; height: %1px; }").arg(circle));
    }

    // The main menu stays off while this window is open; closeEvent turns it back on.
    DisableMainMenu();
    if (m_session.menuState == MenuState::SysDef) {
        // The gate opens only in the SysDef menu state; backing out there closes this window.
        PasswordGate *gate = PasswordGate::Open(m_session, this, Menu());
        // Backing out at the gate leaves even before the first definition.
        connect(gate, &PasswordGate::backedOut, this, &SysDefWindow::Leave);
    }

    const SysDefForm form = SysDefFormFor(m_session);
    // The calendar lives in the data directory, which the first save makes;
    // so do the files a backup keeps.
    m_holidays->setEnabled(form.defined);
    m_backup->setEnabled(form.defined);
    m_restore->setEnabled(form.defined);
    ShowLastBackup(form.defined);
    // Boxes are filled in index order from the stored form.
    for (size_t i = 0; i < m_boxes.size(); ++i) {
        m_boxes[i]->setText(form.boxes[i]);
        // Stored texts end in blanks: show their beginning, not the padding.
        m_boxes[i]->setCursorPosition(0);
    }
    (form.cameraOn ? m_cameraYes : m_cameraNo)->setChecked(true);
    // These four boxes lock or unlock by definition state; unlocked ones get a white background.
    for (int i : {sysdef::kUserName, sysdef::kUserSerial, sysdef::kDatabaseName, sysdef::kStoragePath}) {
        QLineEdit *box = m_boxes[static_cast<size_t>(i)];
        const bool locked = SysDefBoxLocked(i, form.defined);
        box->setEnabled(!locked);
        if (!locked)
            box->setStyleSheet(QStringLiteral("QLineEdit { background: white; }"));
    }
    // The stored notice: the running one may be the terminal's rotated copy.
    const QSignalBlocker block(m_notice);
    m_notice->setPlainText(form.notice);
}

QString SysDefWindow::LastBackupText() const
{
    return backup::LastBackupText(m_session.programDir);
}

void SysDefWindow::ShowLastBackup(bool defined)
{
    // Before the first definition the label is empty.
    const QString text = defined ? LastBackupText() : QString();
    // A long folder keeps both of its ends in view; the whole is a hover away.
    m_lastBackup->setText(
        m_lastBackup->fontMetrics().elidedText(text, Qt::ElideMiddle, m_lastBackup->width()));
    m_lastBackup->setToolTip(text);
}

void SysDefWindow::BackUp()
{
    // Backs up the program and data folders into the session's backup folder, stamped with the
    // clock's time.
    const Result<backup::Made> made = backup::BackupNow({m_session.programDir, m_session.dataDir},
                                                        m_session.clock->Now(), m_session.backupFolder);
    if (!made) {
        m_session.prompter->Warn(made.error());
        return;
    }
    ShowLastBackup(true);
    // The path is shown with the platform's separators.
    QString text = QStringLiteral("已备份到 %1").arg(QDir::toNativeSeparators(made->path));
    if (!made->copyWarning.isEmpty())
        text += u'\n' + made->copyWarning;
    m_session.prompter->Inform(text);
}

void SysDefWindow::Restore()
{
    const QString path = m_session.prompter->OpenFileName(QStringLiteral("选择要恢复的备份"),
                                                          backup::BackupDirOf(m_session.programDir),
                                                          QStringLiteral("备份 (kq-backup-*.zip *.zip)"));
    if (path.isEmpty())
        return;
    const Result<QString> question = backup::RestoreQuestion(path);
    if (!question) {
        m_session.prompter->Warn(question.error());
        return;
    }
    // The question's default answer is No.
    if (!m_session.prompter->Ask(*question, {}, Prompter::Default::No))
        return;
    const Result<backup::RestoreReport> restored =
        backup::RestoreNow({m_session.programDir, m_session.dataDir}, path, m_session.clock->Now(),
                           m_session.backupFolder, journal::ThisProcess(QStringLiteral("系统定义")));
    if (!restored) {
        m_session.prompter->Warn(restored.error());
        return;
    }
    // What the windows keep of the data directory is read again.
    (void)LoadHolidays(m_session);
    // Blocked so setting the restored notice does not copy it into the session's running notice.
    const QSignalBlocker block(m_notice);
    m_notice->setPlainText(SysDefFormFor(m_session).notice);
    ShowLastBackup(true);
    m_session.prompter->Inform(backup::RestoreDoneText(*restored));
}

void SysDefWindow::Save()
{
    const SysDefSaveOutcome out =
        SaveSystemDefinition(m_session, BoxTexts(), m_cameraYes->isChecked(), m_notice->toPlainText());
    if (!out.ok) {
        // The save may ask for the database box to be editable again before the warning.
        if (out.enableDatabaseBox)
            m_boxes[sysdef::kDatabaseName]->setEnabled(true);
        m_session.prompter->Warn(out.message);
        // The message is about one box: the cursor goes there, ready to retype.
        if (out.faultBox >= 0 && out.faultBox < kSysDefBoxCount &&
            m_boxes[static_cast<size_t>(out.faultBox)]->isEnabled()) {
            QLineEdit *box = m_boxes[static_cast<size_t>(out.faultBox)];
            box->setFocus(Qt::OtherFocusReason);
            box->selectAll();
        }
        return;
    }
    // When the owner is not a MainMenu the enabling is skipped.
    if (auto *menu = qobject_cast<MainMenu *>(Menu()))
        menu->EnableAllEntries();
    // A failed holiday offer only warns; the definition is already saved and the window still
    // closes.
    if (Status s = OfferShippedHolidays(m_session); !s)
        m_session.prompter->Warn(s.error());
    Leave();
}

void SysDefWindow::Exit()
{
    Leave();
}

void SysDefWindow::Leave()
{
    close();
}

void SysDefWindow::ResetData()
{
    // Forced down even when the click toggled it up.
    m_reset->setChecked(true);
    if (Status s = ResetClockInState(m_session); !s)
        m_session.prompter->Warn(s.error());
}

HolidaysWindow *SysDefWindow::OpenHolidays()
{
    return HolidaysWindow::Open(m_session, this);
}

void SysDefWindow::OpenHelp()
{
    TipsWindow::Open(m_session, this);
}

void SysDefWindow::closeEvent(QCloseEvent *event)
{
    // Leaving without a save, also before the first definition: the menu
    // comes back as it was, with only this entry usable while undefined.
    EnableMainMenu();
    event->accept();
}

bool SysDefWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_notice && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Return and Enter become a Tab press sent to the notice; with Tab changing focus it moves
        // on, and true swallows the key.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // No line break: the key moves on as a Tab would.
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QCoreApplication::sendEvent(m_notice, &tab);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SysDefWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // A flat grey fill under all the controls.
    p.fillRect(rect(), QColor(224, 224, 224));
}

} // namespace kq::ui
