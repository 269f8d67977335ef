#pragma once

#include "backup/Backup.h"
#include "core/journal/Journal.h"
#include "core/records/Result.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace kq::backup {

// What a restore does, found before anything is written.
struct RestorePlan final
{
    Checked backup;
    QStringList put;   // data files the backup puts back, by their path in the data directory
    QStringList aside; // data files here that the backup lacks: renamed aside, not lost
    // The journal here runs on from the backup's last line: it stays, and
    // the changes it holds after that line are made again in the restored
    // records. Otherwise the backup's journal is put back.
    bool keepJournal = false;
    qint64 newerLines = 0; // journal lines after the backup's last one
    // SYS_KQ.DAT and kq.ini are put back only into a program directory
    // without its own SYS_KQ.DAT (a new disk): the ones there name this
    // installation's data directory and devices.
    bool programFiles = false;
};

struct RestoreOptions final
{
    QDateTime at;
    bool dryRun = false;
    QString secondFolder; // for the backup of what is there
    // Journals the restore (through the register's door the caller holds).
    std::function<Result<qint64>(const journal::Change &)> journalChange;
};

struct RestoreReport final
{
    RestorePlan plan;
    QString safetyBackup;    // the backup made of what was there
    QString safetyWarning;   // its second folder's warning, if any
    int replayed = 0;        // changes made again from the journal
    QStringList notReplayed; // later changes the journal keeps only as history (staff, calendar)
};

// Restores the backup at `path` into the data directory (and, on a new
// disk, the program directory): checks it through, backs up what is there,
// puts the files in place in one switch that a stop cannot leave half made,
// and makes again the punches, absence marks and remarks the journal holds
// after the backup. With dryRun, only checks and plans. The caller holds the
// program's lock and the data directory's lock.
Result<RestoreReport> Restore(const Sources &sources, const QString &path, const RestoreOptions &options);

} // namespace kq::backup
