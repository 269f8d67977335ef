#pragma once

#include <QString>

#include <vector>

namespace kq {

// A printed page as data: texts in boxes and ruled lines, all places in
// twips from the page layout's top left corner.
struct PageText final
{
    enum class Align { Left, Center };
    double x = 0, y = 0, width = 0, height = 0;
    QString text;
    double points = 12;
    bool bold = false;
    Align align = Align::Center;
    bool shaded = false; // light grey box behind the text
};

struct PageLine final
{
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct PrintPage final
{
    std::vector<PageText> texts;
    std::vector<PageLine> lines;
};

// Pages of one size, printed in order as one job.
struct PrintDocument final
{
    QString title; // the job's name
    double width = 0, height = 0;
    bool landscape = false; // the paper turned: for layouts wider than high
    std::vector<PrintPage> pages;
};

// The printer: a preview, the printer's own dialog and the print job.
class PrintTarget
{
public:
    enum class Outcome { Printed, Cancelled, Failed };
    virtual ~PrintTarget() = default;
    // Shows the pages and prints them where the user chooses; nothing is
    // printed when the user cancels.
    virtual Outcome Print(const PrintDocument &document) = 0;
};

} // namespace kq
