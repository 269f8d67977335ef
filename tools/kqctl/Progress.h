#pragma once

#include "Tool.h"

#include <QString>

namespace kqctl {

// Imports longer than this show how far they are.
inline constexpr qint64 kProgressThreshold = 5000;

// One line on stderr, rewritten in place, while a long import runs; only when
// stderr is a terminal, so that logs of scripts and cron jobs stay clean.
class Progress final
{
public:
    Progress(const ToolIo &io, QString what, qint64 total);
    ~Progress();
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    void Step(qint64 done);
    // Ends the line; also done when the object goes.
    void Finish();

private:
    void Draw(qint64 done);

    const ToolIo &m_io;
    QString m_what;
    qint64 m_total;
    bool m_active;
    qint64 m_shownPercent = -1;
};

} // namespace kqctl
