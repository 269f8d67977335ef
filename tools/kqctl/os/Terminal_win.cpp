/*
 * Answers terminal checks on Windows using _isatty on each stream's descriptor.
 */
#include "os/Terminal.h"

#include <io.h>
#include <stdio.h>

namespace kqctl {

bool StderrIsTerminal()
{
    return _isatty(_fileno(stderr)) != 0;
}

bool StdoutIsTerminal()
{
    return _isatty(_fileno(stdout)) != 0;
}

} // namespace kqctl
