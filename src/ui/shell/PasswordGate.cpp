/*
 * A password dialog stands in front of a function window or a kiosk terminal without blocking
 * either modally. Open and OpenToLeave construct the gate and pass it to Show, which disables the
 * caller and ties the gate's life to the caller's. Return in the box runs Check, which compares
 * the text with the session's work password, and Answer turns the outcome into a GateReply through
 * ReplyTo. Answer acts on the reply's flags: beep, re-enable the main menu, turn red, stay open
 * for retyping, or close and emit accepted, declined or backedOut. Guarding finds the visible gate
 * in front of a given window.
 */
#include "ui/shell/PasswordGate.h"

#include "core/ports/Prompter.h"
#include "core/records/Text.h"
#include "core/shell/Gate.h"
#include "core/shell/Session.h"
#include "ui/common/Fonts.h"
#include "ui/common/FunctionWindow.h"
#include "ui/common/RetypeEntry.h"
#include "ui/common/Twips.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPainter>

namespace kq::ui {

PasswordGate *PasswordGate::Open(Session &session, QWidget *caller, QWidget *mainMenu)
{
    return Show(new PasswordGate(session, caller, mainMenu), caller);
}

PasswordGate *PasswordGate::OpenToLeave(Session &session, QWidget *terminal, QWidget *mainMenu)
{
    return Show(new PasswordGate(session, terminal, mainMenu, GatePurpose::LeaveKiosk), terminal);
}

PasswordGate *PasswordGate::Show(PasswordGate *gate, QWidget *caller)
{
    // The gate deletes itself once it is closed, so the returned pointer must not be kept past its
    // answer.
    gate->setAttribute(Qt::WA_DeleteOnClose);
    gate->show();
    gate->activateWindow();
    gate->m_box->setFocus();
    if (caller) {
        // The caller stays disabled until Answer enables it again or closes it.
        caller->setEnabled(false);
        // A gate whose window has gone has nothing left to guard.
        connect(caller, &QObject::destroyed, gate, &QObject::deleteLater);
    }
    return gate;
}

// The gate has no parent, so it is a top-level window; Guarding relies on this to find it.
PasswordGate::PasswordGate(Session &session, QWidget *caller, QWidget *mainMenu, GatePurpose purpose)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::Tool),
      m_session(session), m_purpose(purpose), m_request(GateRequestOf(session.menuState)), m_caller(caller),
      m_mainMenu(mainMenu), m_back(180, 180, 120)
{
    setObjectName(QStringLiteral("ZELK_00"));
    setWindowTitle(QStringLiteral("工作码"));
    setFixedSize(TwipSize(3510, 900));
    CentreOnScreen(this);

    auto *prompt = new QLabel(QStringLiteral("请输入工作码："), this);
    prompt->setObjectName(QStringLiteral("Label1_0"));
    prompt->setFont(SongFont(10.5));
    prompt->move(Twips(300), Twips(135));
    prompt->adjustSize();

    m_box = new QLineEdit(this);
    m_box->setObjectName(QStringLiteral("Text0"));
    m_box->setEchoMode(QLineEdit::Password);
    m_box->setFont(SongFont(12));
    m_box->setGeometry(TwipRect(1800, 120, 1275, 255));
    m_box->setStyleSheet(QStringLiteral("QLineEdit { background: rgb(255,255,192); color: rgb(0,128,128); "
                                        "lineedit-password-character: 42; }"));
    connect(m_box, &QLineEdit::returnPressed, this, &PasswordGate::Check);

    m_orgLabel = new QLabel(QStringLiteral("* ") + StripSpaces(session.orgName) + QStringLiteral(" *"), this);
    m_orgLabel->setObjectName(QStringLiteral("Label2"));
    m_orgLabel->setStyleSheet(QStringLiteral("color: rgb(224,224,224);"));
    m_orgLabel->adjustSize();
    // Centred using the width that adjustSize just gave the label, so the two calls must stay in
    // this order.
    m_orgLabel->move((width() - m_orgLabel->width()) / 2, Twips(600));
}

void PasswordGate::Check()
{
    Answer(CheckGate(m_box->text(), m_session.sysParam.workPassword));
}

void PasswordGate::Answer(GateOutcome outcome)
{
    // The reply's flags are checked one after another, so several of them can act on the same
    // answer.
    const GateReply reply = ReplyTo(m_purpose, outcome);
    if (reply.beep)
        m_session.prompter->Beep();
    if (reply.enableMenu && m_mainMenu)
        m_mainMenu->setEnabled(true);
    // m_back is what paintEvent fills with; update() schedules the repaint in the new colour.
    if (reply.turnsRed) {
        m_back = QColor(210, 0, 0);
        // Black on the red would hardly be read: the prompt turns white.
        if (auto *prompt = findChild<QLabel *>(QStringLiteral("Label1_0")))
            prompt->setStyleSheet(QStringLiteral("color: white;"));
        update();
    }
    if (!reply.closes) {
        // The next typing replaces the refused entry instead of adding to it.
        SelectForRetyping(m_box);
        return;
    }
    if (m_purpose == GatePurpose::LeaveKiosk) {
        // The terminal comes back as it was; the gate is gone before the
        // terminal asks anything of its own.
        if (m_caller)
            m_caller->setEnabled(true);
        done(reply.passed ? QDialog::Accepted : QDialog::Rejected);
        if (reply.passed)
            Q_EMIT accepted();
        else
            Q_EMIT declined();
        return;
    }
    if (reply.passed) {
        // The session's gate caller becomes what MenuStateAfterGate gives for this gate's own
        // request.
        m_session.menuState = MenuStateAfterGate(m_request, m_session.menuState);
        // For a terminal request this method leaves the caller disabled.
        if (m_request != MenuState::Terminal && m_caller)
            m_caller->setEnabled(true);
        Q_EMIT accepted();
    } else {
        // A caller with its own way out takes it; otherwise it simply closes.
        if (isSignalConnected(QMetaMethod::fromSignal(&PasswordGate::backedOut)))
            Q_EMIT backedOut();
        else if (m_caller)
            m_caller->close();
    }
    // The dialog finishes with Accepted on both branches; the outcome is carried by the signals.
    done(QDialog::Accepted);
}

PasswordGate *PasswordGate::Guarding(const QWidget *caller)
{
    if (!caller)
        return nullptr;
    // Gates are top-level, so scanning the top-level widgets reaches every one. A gate that has
    // already been answered is hidden and is skipped.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *gate = qobject_cast<PasswordGate *>(w);
        if (gate && gate->m_caller == caller && gate->isVisible())
            return gate;
    }
    return nullptr;
}

void PasswordGate::reject()
{
    // When EscapeBacksOut is false, Escape does nothing: the base reject is never called and the
    // dialog stays open.
    if (EscapeBacksOut(m_purpose))
        Answer(GateOutcome::BackOut);
}

void PasswordGate::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // The fill comes before the base paint, so the child widgets are drawn on top of the colour.
    painter.fillRect(rect(), m_back);
    QDialog::paintEvent(event);
}

} // namespace kq::ui
