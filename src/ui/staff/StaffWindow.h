#pragma once

#include "core/staff/StaffRegister.h"
#include "core/terminal/CardReader.h"
#include "ui/common/FunctionWindow.h"

#include <QList>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace kq {
struct Session;
} // namespace kq

namespace kq::ui {

class StaffPhotoFrame;

// The staff register editor (ZELK_05): one staff record at a time, browsed
// with the scroll bar; add, modify, delete; leaving compacts both files.
class StaffWindow final : public FunctionWindow
{
    Q_OBJECT
public:
    StaffWindow(Session &session, QWidget *mainMenu);
    ~StaffWindow() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildControls();
    // After scaling: each copy one step above its caption, in its font.
    void PlaceWhiteCopies(double scaleY);
    void Load() override;
    // Opens the register, offering the mend of a header an interrupted add
    // left; warns of a refusal. True when it is open.
    bool OpenRegister();
    // The scroll bar's range and the first live record.
    void ShowRegister();
    QDate Today() const;

    void Browse(int position);
    void ApplyShown(const staff::ShowResult &shown);
    staff::StaffForm Form() const;
    void ShowForm(const staff::StaffForm &form);
    void MoveToNewEntry();
    bool Report(const staff::EditResult &result);

    void AddClicked();
    void ModifyClicked();
    void DeleteClicked();
    void ExitClicked();
    void ChoosePhoto();
    void ShowPhotoOf(const QString &staffNumber);
    void EnterPressed(QLineEdit *box);

    // Compacts both files, then releases: the way out of the window.
    void Leave();
    // Closes files and the reader, enables the main menu; no compaction.
    void Release();

    Session &m_session;
    staff::StaffRegister m_register;
    CardReader m_reader;
    bool m_released = false;

    QWidget *m_background = nullptr;
    QList<QLineEdit *> m_boxes;
    QList<QLabel *> m_captions;
    QList<QPushButton *> m_buttons;
    QScrollBar *m_scroll = nullptr;
    StaffPhotoFrame *m_photo = nullptr;
    QLabel *m_invalidPhoto = nullptr;
    QLabel *m_loader = nullptr;
    QList<QWidget *> m_focusOrder;
    struct WhiteCopy
    {
        QLabel *copy;
        QLabel *caption;
        bool required; // its caption begins with "*", which the copy leaves out
    };
    QList<WhiteCopy> m_whiteCopies;
};

} // namespace kq::ui
