#pragma once

class QComboBox;

namespace kq::ui {

// Makes the open list of a drop-down list at least as wide as its widest
// item: the list opens as wide as the box, which cuts the end off an item
// such as "11(十一)" in a narrow box. Call again once the font changes.
void FitPopupToItems(QComboBox *box);

} // namespace kq::ui
