#pragma once

#include "backup/Backup.h"
#include "backup/Restore.h"
#include "core/journal/Journal.h"
#include "core/records/Result.h"

#include <QDateTime>
#include <QString>

namespace kq::backup {

// What the system definition's "备份" and "恢复" do, by the tool's rules,
// for a window that only shows the answers.

// The line under the buttons: when the newest backup was made and where
// the backups are kept.
QString LastBackupText(const QString &programDir);

// A backup made now: under the data directory's lock (refused while
// another writer holds it), kept and copied as every backup is.
Result<Made> BackupNow(const Sources &sources, const QDateTime &at, const QString &secondFolder);

// Checks the chosen backup through and gives the question to confirm the
// restore with: the backup's date and member count, and that what is there
// is backed up first.
Result<QString> RestoreQuestion(const QString &path);

// Restores the backup under the data directory's lock, journaled as done
// by `who`.
Result<RestoreReport> RestoreNow(const Sources &sources, const QString &path, const QDateTime &at,
                                 const QString &secondFolder, const journal::Actor &who);

// What to tell the user after a restore.
QString RestoreDoneText(const RestoreReport &report);

} // namespace kq::backup
