// What any window pays to show the main menu's Chinese texts, without the
// program: the menu's picture and its labels in the menu's fonts, on a window
// of the menu's size, ended once its first frame is on the screen. Set beside
// the empty window, it tells how much of the program's start-up is the text
// (font database, faces, shaping, glyphs) rather than the program's own work.
#include "ui/common/FirstFrame.h"
#include "ui/common/Fonts.h"
#include "ui/common/Twips.h"
#include "ui/shell/MenuPicture.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <array>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setFont(kq::ui::SongFont(9));
    QWidget window(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    window.setWindowTitle(QStringLiteral("kq_text_window"));
    window.setFixedSize(kq::ui::TwipSize(7980, 4995));
    auto *picture = new kq::ui::MenuPicture(&window);
    picture->setGeometry(kq::ui::TwipRect(0, 0, 7995, 4980));

    // The menu's entries, each over its shadow, and the installation's lines.
    const std::array<const char16_t *, 5> captions = {u"每日登录", u"考勤处理", u"汇总打印", u"员工记录",
                                                      u"系统定义"};
    for (int i = 0; i < 5; ++i) {
        for (int layer = 1; layer >= 0; --layer) {
            auto *label = new QLabel(QString::fromUtf16(captions[static_cast<size_t>(i)]), &window);
            label->setFont(kq::ui::HeiFont(11));
            label->move(kq::ui::Twips(1410 + 1140 * i + 20 * layer), kq::ui::Twips(3525 + 20 * layer));
            label->adjustSize();
        }
    }
    for (int layer = 0; layer < 2; ++layer) {
        auto *name = new QLabel(QStringLiteral("演示单位.专用"), &window);
        name->setFont(kq::ui::SongFont(12));
        name->move(kq::ui::Twips(3948 - 24 * layer), kq::ui::Twips(2160 - 24 * layer));
        name->adjustSize();
    }
    auto *userNo = new QLabel(QStringLiteral("User No: 0000000000"), &window);
    userNo->setFont(kq::ui::SongFont(9));
    userNo->move(kq::ui::Twips(3960), kq::ui::Twips(2505));
    userNo->adjustSize();

    window.show();
    kq::ui::AfterFirstFrame(&window, [] { QCoreApplication::quit(); });
    return QApplication::exec();
}
