#pragma once

#include <QLoggingCategory>

// The program's log categories; main() sends them to kq.log beside the
// program, where a failure the user is not told about still leaves a trace.
Q_DECLARE_LOGGING_CATEGORY(kqCamera)
Q_DECLARE_LOGGING_CATEGORY(kqTerminal)
Q_DECLARE_LOGGING_CATEGORY(kqWindow)
Q_DECLARE_LOGGING_CATEGORY(kqBackup)
