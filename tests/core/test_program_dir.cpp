/*
 * Tests how the program directory is chosen from a command-line option, the KQ_HOME variable, a
 * portable marker beside the executable and the per-user data folder. They also check that the
 * current inputs are read from the environment and the executable's folder, that the user folder
 * follows XDG_DATA_HOME, that the share folder sits beside bin, and that resources are found in
 * the program directory before the share folder.
 */
#include "core/shell/ProgramDir.h"
#include "core/shell/Session.h"
#include "support/TempDir.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace kq;

TEST(ProgramDir, ChoiceTable)
{
    const QString exe = QStringLiteral("/opt/kq/bin");
    const QString user = QStringLiteral("/home/u/.local/share/kq");
    struct Case
    {
        const char *name;
        const char *option;
        const char *variable;
        bool portable;
        QString path;
        ProgramDirSource source;
    };
    // The cases fix the precedence: option first, then variable, then the portable marker, then
    // the user data folder. The chosen path is cleaned, so "/data/a/../c/" gives "/data/c", and a
    // relative option is resolved against the current directory.
    const Case cases[] = {
        {"option", "/data/a", "", false, QStringLiteral("/data/a"), ProgramDirSource::HomeOption},
        {"option over variable and marker", "/data/a", "/data/b", true, QStringLiteral("/data/a"),
         ProgramDirSource::HomeOption},
        {"variable", "", "/data/b", false, QStringLiteral("/data/b"), ProgramDirSource::HomeVariable},
        {"variable over marker", "", "/data/b", true, QStringLiteral("/data/b"),
         ProgramDirSource::HomeVariable},
        {"portable copy", "", "", true, exe, ProgramDirSource::Portable},
        {"none", "", "", false, user, ProgramDirSource::UserData},
        {"cleaned", "/data/a/../c/", "", false, QStringLiteral("/data/c"), ProgramDirSource::HomeOption},
        {"relative option", "rel", "", false, QDir::current().absoluteFilePath(QStringLiteral("rel")),
         ProgramDirSource::HomeOption},
    };
    for (const Case &c : cases) {
        ProgramDirInputs in;
        in.homeOption = QString::fromUtf8(c.option);
        in.homeVariable = QString::fromUtf8(c.variable);
        in.portableMarker = c.portable;
        in.executableDir = exe;
        in.userDataDir = user;
        const ProgramDirChoice choice = ChooseProgramDir(in);
        // The expected path is cleaned as well, so a row's path must equal the chosen path once
        // both are normalised.
        EXPECT_EQ(choice.path, QDir::cleanPath(c.path)) << c.name;
        EXPECT_EQ(choice.source, c.source) << c.name;
        // Never the executable's directory unless the copy is portable.
        if (!c.portable) {
            EXPECT_NE(choice.path, exe) << c.name;
        }
    }
}

TEST(ProgramDir, CurrentInputsReadTheVariableAndTheMarker)
{
    test::TempDir exe;
    qputenv("KQ_HOME", QByteArray("/from/variable"));
    ProgramDirInputs in = CurrentProgramDirInputs(QString(), exe.path());
    EXPECT_EQ(in.homeVariable, QStringLiteral("/from/variable"));
    EXPECT_FALSE(in.portableMarker);
    EXPECT_TRUE(in.userDataDir.endsWith(QStringLiteral("/kq")));
    // The variable is removed before the second read, so that read can show an empty homeVariable
    // next to a present marker.
    qunsetenv("KQ_HOME");
    // An empty file named "portable" in the executable's folder is all the marker needs.
    exe.write(QStringLiteral("portable"), QByteArray());
    in = CurrentProgramDirInputs(QString(), exe.path());
    EXPECT_TRUE(in.homeVariable.isEmpty());
    EXPECT_TRUE(in.portableMarker);
    EXPECT_EQ(ChooseProgramDir(in).path, QDir::cleanPath(exe.path()));
}

TEST(ProgramDir, UserDataDirFollowsXdg)
{
    // The old value is kept and put back afterwards so later tests see the same environment; an
    // empty saved value is restored by unsetting the variable.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QByteArray("/tmp/kq-xdg-data"));
    EXPECT_EQ(UserDataDir(), QStringLiteral("/tmp/kq-xdg-data/kq"));
    if (saved.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", saved);
}

TEST(ProgramDir, ShareFolderBesideBin)
{
    EXPECT_EQ(InstalledShareDir(QStringLiteral("/usr/bin")), QStringLiteral("/usr/share/kq"));
    // A trailing slash after bin still leads to the sibling share/kq folder.
    EXPECT_EQ(InstalledShareDir(QStringLiteral("/opt/x/bin/")), QStringLiteral("/opt/x/share/kq"));
    EXPECT_TRUE(InstalledShareDir(QString()).isEmpty());
}

TEST(ProgramDir, ResourcesFromProgramDirThenShareFolder)
{
    test::TempDir home;
    test::TempDir share;
    Session session;
    session.programDir = home.path();
    session.shareDir = share.path();
    share.write(QStringLiteral("KQ-01.WAV"), "shared");
    share.write(QStringLiteral("KQ-02.WAV"), "shared");
    // KQ-02.WAV exists in both folders, so the program directory's copy must win.
    home.write(QStringLiteral("KQ-02.WAV"), "own");
    EXPECT_EQ(FindResource(session, QStringLiteral("KQ-01.WAV")), share.file(QStringLiteral("KQ-01.WAV")));
    EXPECT_EQ(FindResource(session, QStringLiteral("KQ-02.WAV")), home.file(QStringLiteral("KQ-02.WAV")));
    // Missing everywhere: named in the program directory.
    EXPECT_EQ(FindResource(session, QStringLiteral("SBTS.MP3")), home.file(QStringLiteral("SBTS.MP3")));
    // Once shareDir is cleared, only the program directory is left in the search list.
    session.shareDir.clear();
    EXPECT_EQ(ResourceDirs(session), QStringList{home.path()});
}
