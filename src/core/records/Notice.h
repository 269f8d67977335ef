#pragma once

#include "core/records/Result.h"

#include <QString>

namespace kq {

// KQ_GS.DAT: one line, the notice between double quotes, CR LF.
QString NoticePathIn(const QString &dataDir);

// The text between the first two double quotes of the first line. A missing
// file is created holding three spaces and reads as the empty text.
Result<QString> LoadNotice(const QString &dataDir);

// Replaces the file with the one quoted line.
Status WriteNotice(const QString &dataDir, const QString &text);

// Takes the text of a notice line as a reader does.
QString ParseNoticeLine(const QByteArray &firstLine);

} // namespace kq
