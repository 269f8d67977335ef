#pragma once

#include "core/records/Result.h"
#include "core/register/Faults.h"

#include <QDate>
#include <QString>

#include <vector>

namespace kq::reg {

// What the check looks at: the program directory's parameters and the data
// directory they name.
struct CheckScope final
{
    QString programDir;
    QString dataDir;
    int cutoffDay = 0;
    QDate today; // bounds the year stamps; invalid: not bounded
};

// Everything worth telling about a data directory, in one list of faults:
// first what the register's inspection finds (the faults every writer
// refuses on, as its refusal names them), then what harms no writer but is
// worth a look (deleted members waiting for the compaction, duplicate
// numbers, stray bits, remarks outside their file, year stamps, leftovers
// of an interrupted step). Fails when a file that exists cannot be read.
Result<std::vector<RegisterFault>> CheckDataDirectory(const CheckScope &scope);

} // namespace kq::reg
