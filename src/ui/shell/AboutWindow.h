#pragma once

#include <QDialog>

namespace kq {
struct Session;
}

namespace kq::ui {

// ZELK_BQ: the program's name, version, data directory and licence.
class AboutWindow final : public QDialog
{
    Q_OBJECT
public:
    AboutWindow(const Session &session, QWidget *parent);
};

} // namespace kq::ui
