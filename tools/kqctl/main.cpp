// kqctl: the attendance manager's figures and checks from the command line.
#include "Tool.h"
#include "os/Terminal.h"

#include "core/ports/Clock.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Qt file objects wrap the C standard streams, so all tool output goes through QIODevice.
    QFile out;
    QFile err;
    // If either stream cannot be wrapped, exit before any work runs.
    if (!out.open(stdout, QIODevice::WriteOnly) || !err.open(stderr, QIODevice::WriteOnly))
        return kqctl::kExitError;
    // Lives on main's stack, so the pointer held by io stays valid through RunKqctl.
    const kq::SystemClock clock;
    kqctl::ToolIo io;
    io.out = &out;
    io.err = &err;
    io.errIsTerminal = kqctl::StderrIsTerminal();
    io.outIsTerminal = kqctl::StdoutIsTerminal();
    io.clock = &clock;
    QStringList arguments = QCoreApplication::arguments();
    // Drops the program name, leaving only the user's arguments.
    arguments.removeFirst();
    const int code = kqctl::RunKqctl(arguments, io);
    // Flush before returning so buffered text reaches the streams.
    out.flush();
    err.flush();
    return code;
}
