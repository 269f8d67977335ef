#pragma once

#include "Tool.h"

#include <QDate>
#include <QString>

#include <vector>

namespace kqctl {

// One problem found in the data directory.
struct Finding final
{
    QString file;      // file name inside the data directory or program directory
    qint64 record = 0; // record number, 0 for the file as a whole
    QString code;      // stable English name of the kind of problem
    QString message;
};

// Checks the files of an opened home. Fails (exit 2) when the staff or the
// attendance file cannot be read; `today` bounds the year stamps.
std::optional<Failure> CheckHome(const Home &home, const QDate &today, std::vector<Finding> &findings);

} // namespace kqctl
