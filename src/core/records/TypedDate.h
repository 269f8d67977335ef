#pragma once

#include <QString>

#include <optional>

namespace kq {

// The parts of a date as a user types one: year-month-day with "-", "/" or
// "." between them (one kind of mark in a date), or 2003年9月1日; blanks
// anywhere are ignored. The year keeps its digits as typed, so that the
// reader can tell a year out of its range from a text that is no date.
struct TypedDateParts final
{
    QString year; // one or more digits
    int month = 0;
    int day = 0;
};
std::optional<TypedDateParts> SplitTypedDate(const QString &text);

} // namespace kq
