/*
 * Decides where the program keeps its files and where it looks for read-only resources.
 * CurrentProgramDirInputs gathers the option, KQ_HOME, the portable marker and the user data
 * location. ChooseProgramDir takes the first of these that applies and makes it absolute.
 * ResourceDirs lists the session's program and share directories, and FindResource searches them
 * in that order.
 */
#include "core/shell/ProgramDir.h"

#include "core/shell/Session.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kq {

namespace {

QString Absolute(const QString &path)
{
    // Relative paths resolve against the process's current directory, and cleanPath folds "." and
    // ".." segments away.
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

} // namespace

ProgramDirChoice ChooseProgramDir(const ProgramDirInputs &in)
{
    if (!in.homeOption.isEmpty())
        return {Absolute(in.homeOption), ProgramDirSource::HomeOption};
    if (!in.homeVariable.isEmpty())
        return {Absolute(in.homeVariable), ProgramDirSource::HomeVariable};
    // The marker alone is not enough: without a known executable directory the portable choice is
    // passed over.
    if (in.portableMarker && !in.executableDir.isEmpty())
        return {Absolute(in.executableDir), ProgramDirSource::Portable};
    return {Absolute(in.userDataDir), ProgramDirSource::UserData};
}

QString UserDataDir()
{
    // The generic location plus our own name, rather than the application
    // location, which would follow the executable's name (kq and kqctl
    // must agree).
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::home().filePath(QStringLiteral(".local/share"));
    return QDir(base).filePath(QStringLiteral("kq"));
}

ProgramDirInputs CurrentProgramDirInputs(const QString &homeOption, const QString &executableDir)
{
    ProgramDirInputs in;
    in.homeOption = homeOption;
    in.homeVariable = qEnvironmentVariable("KQ_HOME");
    in.executableDir = executableDir;
    in.portableMarker = !executableDir.isEmpty() &&
                        QFileInfo::exists(QDir(executableDir).filePath(QString::fromUtf16(kPortableMarker)));
    in.userDataDir = UserDataDir();
    return in;
}

QString InstalledShareDir(const QString &executableDir)
{
    if (executableDir.isEmpty())
        return {};
    // For example, /opt/kq/bin gives /opt/kq/share/kq once cleanPath removes the "..".
    return QDir::cleanPath(QDir(executableDir).filePath(QStringLiteral("../share/kq")));
}

QStringList ResourceDirs(const Session &session)
{
    QStringList dirs;
    if (!session.programDir.isEmpty())
        dirs.append(session.programDir);
    // A share directory equal to the program directory is not listed twice.
    if (!session.shareDir.isEmpty() && !dirs.contains(session.shareDir))
        dirs.append(session.shareDir);
    return dirs;
}

QString FindResource(const QStringList &dirs, const QString &fileName)
{
    for (const QString &dir : dirs) {
        QString path = QDir(dir).filePath(fileName);
        if (QFileInfo(path).isFile())
            return path;
    }
    // When no directory holds the file, the path under the first directory is returned even though
    // it does not exist; with no directories, the bare file name is returned.
    return dirs.isEmpty() ? fileName : QDir(dirs.first()).filePath(fileName);
}

QString FindResource(const Session &session, const QString &fileName)
{
    return FindResource(ResourceDirs(session), fileName);
}

} // namespace kq
