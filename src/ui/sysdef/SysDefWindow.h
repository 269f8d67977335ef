#pragma once

#include "core/sysdef/SysDef.h"
#include "ui/common/FunctionWindow.h"

#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace kq {
struct Session;
}

namespace kq::ui {

class HolidaysWindow;

// ZELK_06: the organisation's parameters and schedule. Its save creates the
// data directory and the empty data files and enables the main menu.
class SysDefWindow final : public FunctionWindow
{
    Q_OBJECT
public:
    SysDefWindow(Session &session, QWidget *mainMenu);

    QLineEdit *Box(int index) const { return m_boxes[static_cast<size_t>(index)]; }
    SysDefBoxes BoxTexts() const;

    void Save();      // "生效存档"
    void Exit();      // "退 出"
    void ResetData(); // "T"
    void OpenHelp();  // "帮 助"

    // "节假日"
    HolidaysWindow *OpenHolidays();
    QPushButton *HolidaysButton() const { return m_holidays; }

    // "备 份" and "恢 复": the data directory kept in a checked zip file,
    // and put back from one, by the tool's rules.
    void BackUp();
    void Restore();
    QString LastBackupText() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void BuildFrames();
    QLabel *AddLabel(QWidget *parent, const QString &text, double left, double top);
    QLineEdit *AddBox(QWidget *parent, int index, double left, double top, double width);
    void Load() override;
    void Leave();
    void KeepBoxClearOfLabel();
    void ShowLastBackup(bool defined);

    Session &m_session;
    std::array<QLineEdit *, kSysDefBoxCount> m_boxes{};
    QList<QLabel *> m_labels;
    QLabel *m_comLabel = nullptr;
    QList<QGroupBox *> m_frames;
    QWidget *m_picture = nullptr;
    QRadioButton *m_cameraYes = nullptr;
    QRadioButton *m_cameraNo = nullptr;
    QPushButton *m_reset = nullptr;
    QPlainTextEdit *m_notice = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_help = nullptr;
    QPushButton *m_exit = nullptr;
    QPushButton *m_holidays = nullptr;
    QPushButton *m_backup = nullptr;
    QPushButton *m_restore = nullptr;
    QLabel *m_lastBackup = nullptr;
};

} // namespace kq::ui
