/*
 * Draws a single stderr line that is rewritten in place during a long import. The constructor
 * decides once whether to draw at all. Step redraws only when the whole percent changes. Finish,
 * also run by the destructor, draws the total and ends the line, only the first time.
 */
#include "Progress.h"

namespace kqctl {

Progress::Progress(const ToolIo &io, QString what, qint64 total)
    : m_io(io), m_what(std::move(what)), m_total(total),
      m_active(io.errIsTerminal && io.err && total > kProgressThreshold)
{}

Progress::~Progress()
{
    Finish();
}

void Progress::Step(qint64 done)
{
    if (!m_active)
        return;
    // Redrawn once a percent: a terminal is slower than the import.
    if (done * 100 / m_total != m_shownPercent)
        Draw(done);
}

void Progress::Finish()
{
    if (!m_active)
        return;
    // The last frame always reads 100%, even when Step never reached the total.
    Draw(m_total);
    m_io.err->write("\n");
    m_active = false;
}

void Progress::Draw(qint64 done)
{
    m_shownPercent = done * 100 / m_total;
    m_io.err->write(QStringLiteral("\r%1 %2/%3 行（%4%）")
                        .arg(m_what)
                        .arg(done)
                        .arg(m_total)
                        .arg(m_shownPercent)
                        .toUtf8());
}

} // namespace kqctl
