/*
 * Paints the summary window's backdrop: a vertical gradient, the grid's panel with a rule above
 * the totals row, the strip behind the lists and buttons, the column headings and the title. Each
 * shape is given in the window's design coordinates and scaled to the widget's current size, so it
 * stays under the controls that SummaryWindow places in the same coordinates.
 */
#include "ui/summary/SummaryBackground.h"

#include "ui/common/Fonts.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace kq::ui {

namespace {
constexpr double kDesignWidth = 10200;
constexpr double kDesignHeight = 7605;

struct Heading
{
    double x, width;
    const char16_t *text;
};
// Centred over the name column and the six value columns.
constexpr Heading kHeadings[] = {{1365, 1125, u"名称"},  {2760, 800, u"正常"}, {3645, 800, u"迟到"},
                                 {4515, 800, u"早退"},   {5370, 800, u"空缺"}, {6240, 900, u"缺勤"},
                                 {7305, 2100, u"全勤率"}};
} // namespace

SummaryBackground::SummaryBackground(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Image1"));
    // Lets clicks pass through to the boxes and buttons it lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SummaryBackground::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    // The two factors map design units to pixels, and box() applies them to every rectangle below,
    // so the panel and headings stretch with the window.
    const double sx = r.width() / kDesignWidth, sy = r.height() / kDesignHeight;
    QLinearGradient sky(r.topLeft(), r.bottomLeft());
    sky.setColorAt(0, QColor(214, 230, 214));
    sky.setColorAt(1, QColor(168, 196, 176));
    p.fillRect(r, sky);

    const auto box = [&](double x, double y, double w, double h) {
        return QRectF(x * sx, y * sy, w * sx, h * sy);
    };
    // The grid's panel and the strip of the lists and buttons.
    p.fillRect(box(1080, 780, 8500, 5180), QColor(240, 246, 240));
    p.setPen(QPen(QColor(90, 120, 100), 2));
    p.drawRect(box(1080, 780, 8500, 5180));
    // The rule at 5280 separates the member rows from the totals row, which SummaryWindow places
    // at 5400.
    p.drawLine(box(1080, 5280, 8500, 0).topLeft(), box(1080, 5280, 8500, 0).topRight());
    p.fillRect(box(600, 6300, 9000, 1000), QColor(228, 238, 230));
    p.drawRect(box(600, 6300, 9000, 1000));

    QFont heading = SongFont(10, true);
    // The font size follows the height only, with an 8-pixel floor: a 760-pixel-high widget gives
    // sy about 0.1 and 20-pixel headings, and the floor applies below about 304 pixels.
    heading.setPixelSize(std::max(8, static_cast<int>(200 * sy)));
    p.setFont(heading);
    p.setPen(QColor(0, 0, 128));
    for (const Heading &h : kHeadings)
        p.drawText(box(h.x, 960, h.width, 360), Qt::AlignCenter, QString::fromUtf16(h.text));

    QFont title = HeiFont(16, true);
    title.setPixelSize(std::max(8, static_cast<int>(300 * sy)));
    p.setFont(title);
    p.setPen(QColor(30, 80, 50));
    p.drawText(box(600, 120, 2400, 500), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("月考勤汇总"));
}

} // namespace kq::ui
