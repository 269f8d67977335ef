#pragma once

#include <QWidget>

namespace kq::ui {

// The main menu's background picture (Image1): drawn at its design size of
// 7995 x 4980 twips and stretched to whatever size it is given. It carries
// the title, the clock emblem under the full-screen hot-spot and the exit
// plaque under the exit hot-spot.
class MenuPicture final : public QWidget
{
    Q_OBJECT
public:
    explicit MenuPicture(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace kq::ui
