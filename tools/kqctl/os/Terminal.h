#pragma once

namespace kqctl {

// True when the program's standard error goes to a terminal.
bool StderrIsTerminal();
// True when its standard output goes to a terminal.
bool StdoutIsTerminal();

} // namespace kqctl
