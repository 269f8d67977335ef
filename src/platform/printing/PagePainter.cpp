/*
 * Paints a print layout measured in twips onto a QPrinter. PaintDocument builds a Mapping from
 * twips to device pixels, shrinking the whole layout to fit the paper and centring it, then draws
 * each page's lines before its texts. PaintText sets each text in a font from PageFont, scaled
 * with the layout and shrunk further when the text is wider than its box.
 */
#include "platform/printing/PagePainter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

namespace kq::platform {

namespace {
constexpr double kTwipsPerInch = 1440;

struct Mapping
{
    double scale = 1;  // device pixels per twip
    double shrink = 1; // below 1 when the paper is smaller than the layout
    QPointF origin;    // the layout's top left corner on the device
    QRectF Rect(double x, double y, double w, double h) const
    {
        return {origin.x() + x * scale, origin.y() + y * scale, w * scale, h * scale};
    }
    QPointF Point(double x, double y) const { return {origin.x() + x * scale, origin.y() + y * scale}; }
};

void PaintText(QPainter &painter, const Mapping &m, const PageText &t)
{
    const QRectF box = m.Rect(t.x, t.y, t.width, t.height);
    if (t.shaded)
        painter.fillRect(box, QColor(224, 224, 224));
    QFont font = PageFont(t.points * m.shrink);
    font.setBold(t.bold);
    // A text wider than its box (a long rate or name) is set smaller rather
    // than run into the next column.
    const double width = QFontMetricsF(font, painter.device()).horizontalAdvance(t.text);
    // As an example, a text measuring 200 pixels in a 150-pixel box is set at 0.75 of its point
    // size.
    if (width > box.width() && width > 0)
        font.setPointSizeF(font.pointSizeF() * box.width() / width);
    painter.setFont(font);
    const Qt::Alignment align =
        (t.align == PageText::Align::Left ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter;
    // TextDontClip lets glyphs that are taller than the box spill over rather than be cut off.
    painter.drawText(box, static_cast<int>(align) | Qt::TextDontClip, t.text);
}
} // namespace

QFont PageFont(double points)
{
    QFont font;
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("AR PL UMing CN"),
                      QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("Noto Serif CJK SC"),
                      QStringLiteral("Noto Sans CJK SC")});
    // A size of zero or below falls back to 12 points.
    font.setPointSizeF(points > 0 ? points : 12);
    return font;
}

bool PaintDocument(QPrinter &printer, const PrintDocument &document)
{
    // Full-page mode puts device coordinates at the paper's corner, so paperRect and the centring
    // below use the whole sheet.
    printer.setFullPage(true);
    printer.setDocName(document.title);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    Mapping m;
    m.scale = printer.resolution() / kTwipsPerInch;
    if (document.width > 0 && document.height > 0) {
        // Shrink never exceeds 1, so a small layout keeps its size and is only centred. As an
        // example, a layout 12240 twips wide is 2550 pixels at 300 dpi, and on paper 2480 pixels
        // wide shrink is about 0.973. Without a positive size the origin stays at the corner and
        // nothing shrinks.
        m.shrink = std::min(
            {1.0, paper.width() / (document.width * m.scale), paper.height() / (document.height * m.scale)});
        m.scale *= m.shrink;
        m.origin = QPointF((paper.width() - document.width * m.scale) / 2,
                           (paper.height() - document.height * m.scale) / 2);
    }
    QPen pen(Qt::black);
    // Lines are 15 twips wide but never thinner than one pixel, which is about 3 pixels at 300
    // dpi.
    pen.setWidthF(std::max(1.0, 15 * m.scale));
    for (size_t i = 0; i < document.pages.size(); ++i) {
        // A new page is started before each page after the first, and a failure there ends
        // printing with false.
        if (i > 0 && !printer.newPage())
            return false;
        const PrintPage &page = document.pages[i];
        painter.setPen(pen);
        for (const PageLine &line : page.lines)
            painter.drawLine(m.Point(line.x1, line.y1), m.Point(line.x2, line.y2));
        painter.setPen(Qt::black);
        for (const PageText &text : page.texts)
            PaintText(painter, m, text);
    }
    // Success needs the painter to end cleanly and the printer not to be in its error state.
    return painter.end() && printer.printerState() != QPrinter::Error;
}

} // namespace kq::platform
