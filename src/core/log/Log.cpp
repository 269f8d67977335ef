/*
 * Defines the four logging categories that Log.h declares, each under its dotted name.
 */
#include "core/log/Log.h"

Q_LOGGING_CATEGORY(kqCamera, "kq.camera")
Q_LOGGING_CATEGORY(kqTerminal, "kq.terminal")
Q_LOGGING_CATEGORY(kqWindow, "kq.window")
Q_LOGGING_CATEGORY(kqBackup, "kq.backup")
