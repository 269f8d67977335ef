#pragma once

#include "core/processing/AsOf.h"

namespace kq {

struct Session;

// The moment the program's views and counts are made at: the session's
// clock, against the day's punch windows of its parameters.
AsOf AsOfNow(const Session &session);

} // namespace kq
