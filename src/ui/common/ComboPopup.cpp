#include "ui/common/ComboPopup.h"

#include <QAbstractItemView>
#include <QComboBox>

namespace kq::ui {

// Widens only the open list, never the box itself, to the width of its widest item plus the frame
// on both sides.
void FitPopupToItems(QComboBox *box)
{
    QAbstractItemView *list = box->view();
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth());
}

} // namespace kq::ui
