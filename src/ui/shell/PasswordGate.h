#pragma once

#include "core/shell/Gate.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;

namespace kq {
struct Session;
}

namespace kq::ui {

// The work password gate in front of a function window. It does not hold up
// its caller: it disables the caller and the main menu's use, and on its way
// out enables the caller, closes it, or (for the clock-in terminal) tells the
// session that the gate was passed.
class PasswordGate final : public QDialog
{
    Q_OBJECT
public:
    // Opens the gate for `caller`, chosen by the session's gate caller.
    static PasswordGate *Open(Session &session, QWidget *caller, QWidget *mainMenu);
    // Opens the gate in front of a kiosk terminal that someone wants to
    // leave: any answer but the password leaves the terminal running.
    static PasswordGate *OpenToLeave(Session &session, QWidget *terminal, QWidget *mainMenu);

    PasswordGate(Session &session, QWidget *caller, QWidget *mainMenu,
                 GatePurpose purpose = GatePurpose::Enter);

    // The open gate in front of `caller`, if any.
    static PasswordGate *Guarding(const QWidget *caller);

Q_SIGNALS:
    void accepted();  // the right password
    void backedOut(); // an empty entry while a password is stored; the caller closes
    void declined();  // leaving a kiosk terminal: no password given, the terminal runs on

protected:
    void reject() override; // Escape does not get round the gate
    void paintEvent(QPaintEvent *event) override;

private:
    static PasswordGate *Show(PasswordGate *gate, QWidget *caller);
    void Check();
    void Answer(GateOutcome outcome);

    Session &m_session;
    GatePurpose m_purpose;
    // The window this gate answers, fixed at its opening: while a refused
    // gate leaves the menu usable, other windows change the session's number.
    MenuState m_request;
    // The menu is usable again after a refused entry, so the caller may be
    // gone before the gate is answered.
    QPointer<QWidget> m_caller;
    QPointer<QWidget> m_mainMenu;
    QLineEdit *m_box;
    QLabel *m_orgLabel;
    QColor m_back;
};

} // namespace kq::ui
