#pragma once

#include <QString>
#include <QStringList>

namespace kq {

struct Session;

// What decides where the program keeps its files.
struct ProgramDirInputs final
{
    QString homeOption;          // --home DIR; empty when not given
    QString homeVariable;        // $KQ_HOME; empty when unset
    bool portableMarker = false; // a file `portable` beside the executable
    QString executableDir;
    QString userDataDir; // the user's data location for this program
};

enum class ProgramDirSource { HomeOption, HomeVariable, Portable, UserData };

struct ProgramDirChoice final
{
    QString path; // absolute, cleaned
    ProgramDirSource source = ProgramDirSource::UserData;
};

// The option wins, then the variable, then a portable copy's own directory,
// then the user's data location; a relative option or variable is taken
// from the current directory. The build tree never comes into it, so
// deleting a build deletes no punches.
ProgramDirChoice ChooseProgramDir(const ProgramDirInputs &inputs);

// The file that marks a copy that keeps its data beside itself.
inline constexpr char16_t kPortableMarker[] = u"portable";

// ~/.local/share/kq on Linux: the user's data location, whatever name the
// running executable has.
QString UserDataDir();

// The inputs of this run: the environment, the marker beside the executable
// and the user's data location.
ProgramDirInputs CurrentProgramDirInputs(const QString &homeOption, const QString &executableDir);

// Where an installed program finds its shared files: <prefix>/share/kq for
// an executable in <prefix>/bin. A build tree has the same layout.
QString InstalledShareDir(const QString &executableDir);

// The directories a read-only file (tips, sounds) is looked for in, in
// order: the program directory, then the installed share folder.
QStringList ResourceDirs(const Session &session);

// The first of the directories that holds the file; the first directory's
// path when none does, so a message names where the file belongs.
QString FindResource(const QStringList &dirs, const QString &fileName);
QString FindResource(const Session &session, const QString &fileName);

} // namespace kq
