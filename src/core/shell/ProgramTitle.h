#pragma once

#include <QString>

namespace kq {

// The program's name: the title of the main window and of every message box,
// whichever window shows it.
inline QString ProgramTitle()
{
    return QStringLiteral("考勤管理系统");
}

} // namespace kq
