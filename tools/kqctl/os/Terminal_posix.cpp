/*
 * Answers terminal checks on POSIX using isatty on standard descriptors.
 */
#include "os/Terminal.h"

#include <unistd.h>

namespace kqctl {

bool StderrIsTerminal()
{
    return isatty(STDERR_FILENO) != 0;
}

bool StdoutIsTerminal()
{
    return isatty(STDOUT_FILENO) != 0;
}

} // namespace kqctl
