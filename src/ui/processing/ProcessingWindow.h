#pragma once

#include "core/processing/ProcessingDesk.h"
#include "core/terminal/CardReader.h"
#include "ui/common/FunctionWindow.h"

#include <QList>
#include <QPointer>

#include <array>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace kq {
struct Session;
} // namespace kq

namespace kq::ui {

class PasswordGate;

// ZELK_03, attendance processing: one member's attendance month on the
// calendar, chosen by staff number or card and by month, and the editor of
// a day's remark opened by a double click on the day.
class ProcessingWindow final : public FunctionWindow
{
    Q_OBJECT
public:
    ProcessingWindow(Session &session, QWidget *mainMenu);
    ~ProcessingWindow() override;

    const ProcessingDesk &Desk() const { return m_desk; }
    const QString &PendingCardNumber() const { return m_reader.Pending(); }

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildControls();
    void BuildLegend();
    void Load() override;
    void ScaleCellsOnce(double sx, double sy);

    void LookUp();
    void MonthChosen(int item);
    void OpenEditor(int cell);
    bool EditorKey(int key);
    void LimitEditor();

    void RenderCells();
    void RenderEditor(bool refill);
    void Exit();
    // Closes files and the reader, enables the main menu.
    void Release();

    Session &m_session;
    ProcessingDesk m_desk;
    CardReader m_reader;
    QPointer<PasswordGate> m_gate;
    bool m_released = false;

    QWidget *m_background = nullptr;    // Image1
    QWidget *m_exit = nullptr;          // Image2
    std::array<QLabel *, 42> m_cells{}; // Label3(0..41)
    QLabel *m_title = nullptr;          // Label2
    QLabel *m_note = nullptr;           // Label1
    QLabel *m_staffCaption = nullptr;   // Label6
    QLineEdit *m_staffNumber = nullptr; // Text1
    QComboBox *m_months = nullptr;      // Combo1
    QPlainTextEdit *m_editor = nullptr; // Text2
    QLabel *m_editorCaption = nullptr;  // Label7
    QList<QLabel *> m_legend;           // Label8_k and Label9_k, the title last
};

} // namespace kq::ui
