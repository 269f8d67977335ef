#pragma once

#include <QScrollBar>

namespace kq::ui {

// The scroll bar of a list shown some rows at a time: its value is the
// first row shown, its thumb is as long as the share of the list on
// screen, whatever its large step (which may leave a row of the page
// before in view).
class RowScrollBar final : public QScrollBar
{
    Q_OBJECT
public:
    RowScrollBar(int rowsShown, QWidget *parent);

    // Shows rows 1 to `rows`: the value runs from 1 to the first row of the
    // last screenful.
    void SetRows(int rows);
    // Where the style draws the thumb and the groove it runs in.
    QRect ThumbRect() const;
    QRect GrooveRect() const;

protected:
    void initStyleOption(QStyleOptionSlider *option) const override;

private:
    int m_rowsShown;
};

} // namespace kq::ui
