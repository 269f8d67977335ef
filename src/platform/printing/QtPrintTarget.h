#pragma once

#include "core/ports/PrintTarget.h"

namespace kq::platform {

// A preview of the pages with "打 印" and "取 消", then the toolkit's printer
// dialog (any installed printer, or a PDF file), then the job. The system's
// default printer is left as it is.
class QtPrintTarget final : public PrintTarget
{
public:
    Outcome Print(const PrintDocument &document) override;
};

} // namespace kq::platform
