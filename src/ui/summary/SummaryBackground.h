#pragma once

#include <QWidget>

namespace kq::ui {

// The summary window's background: the title, the grid's frame and the
// column headings above it.
class SummaryBackground final : public QWidget
{
    Q_OBJECT
public:
    explicit SummaryBackground(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace kq::ui
