#pragma once

#include "core/ports/PrintTarget.h"

#include <QFont>

class QPrinter;

namespace kq::platform {

// The font of printed pages: a face whose PDF text searches and copies as
// the characters painted comes first.
QFont PageFont(double points);

// Paints the document on the printer, one page each, the layout centred on
// the paper and made smaller only where the paper is smaller. Texts stay
// text (a PDF can be searched). False when the printer refused the job.
bool PaintDocument(QPrinter &printer, const PrintDocument &document);

} // namespace kq::platform
