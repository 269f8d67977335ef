/*
 * Selects all the text of a line edit for retyping. Once per box, it also attaches a key filter
 * that turns Backspace on a full selection into the removal of just the last character.
 */
#include "ui/common/RetypeEntry.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace kq::ui {

namespace {

class BackspaceKeepsText final : public QObject
{
public:
    explicit BackspaceKeepsText(QLineEdit *box) : QObject(box), m_box(box)
    {
        setObjectName(QStringLiteral("BackspaceKeepsText"));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Applies only when the selection covers the whole text; a partial selection is still
        // deleted as usual.
        if (watched == m_box && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent *>(event)->key() == Qt::Key_Backspace && m_box->hasSelectedText() &&
            m_box->selectedText() == m_box->text()) {
            // A typo in the refused entry is corrected, not the whole entry lost.
            m_box->deselect();
            // Moving the cursor to the end without selecting, before the event goes on to the box,
            // makes Backspace remove only the last character.
            m_box->end(false);
        }
        // Returns false, so the key press always reaches the box.
        return QObject::eventFilter(watched, event);
    }

private:
    QLineEdit *m_box;
};

} // namespace

void SelectForRetyping(QLineEdit *box)
{
    if (!box)
        return;
    // The filter is found by object name among the box's direct children, so repeated calls do not
    // stack a second filter.
    if (!box->findChild<QObject *>(QStringLiteral("BackspaceKeepsText"), Qt::FindDirectChildrenOnly))
        box->installEventFilter(new BackspaceKeepsText(box));
    box->selectAll();
}

} // namespace kq::ui
