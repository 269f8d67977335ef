#pragma once

namespace kqctl {

// True when the program's standard error goes to a terminal.
bool StderrIsTerminal();

} // namespace kqctl
