#pragma once

class QLineEdit;

namespace kq::ui {

// After a refused entry: the whole text is selected, so the next typing
// replaces it instead of adding to it, while Backspace still takes off only
// the last character and the arrows move the cursor as usual.
void SelectForRetyping(QLineEdit *box);

} // namespace kq::ui
