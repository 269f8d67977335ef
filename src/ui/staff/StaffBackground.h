#pragma once

#include <QWidget>

namespace kq::ui {

// The staff editor's background picture (Image1), painted to any size.
class StaffBackground final : public QWidget
{
    Q_OBJECT
public:
    explicit StaffBackground(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace kq::ui
