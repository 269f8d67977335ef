// The table of commands against what the tool does: the options each
// accepts, the locks each takes, the help and the bash completion made
// from it.
#include "Commands.h"
#include "Fixture.h"

#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <set>

using kqctl::test::Home;
using kqctl::test::RunResult;

namespace {

// Splits the command's name at each space into the words typed on the command line, so "staff
// import" gives {"staff", "import"} and a one-word name such as "compact" gives a single word.
QStringList Words(const kqctl::Command &command)
{
    return command.name.split(u' ');
}

// Arguments that get each command past its argument checks.
QStringList ValidArguments(const kqctl::Command &command, const Home &home)
{
    // Only the paths are built here, and nothing is written to them; the lock test writes
    // staff.csv and punches.csv before running, while the option test runs with the files absent.
    const QString staff = home.dir.file(QStringLiteral("staff.csv"));
    const QString punches = home.dir.file(QStringLiteral("punches.csv"));
    // Keyed by the command's full name; any command not in the map gets its words alone. For
    // example, "month reopen" gives {"month", "reopen", "2", "--reason", "x"}.
    const std::map<QString, QStringList> arguments = {
        {QStringLiteral("decode"), {QStringLiteral("86")}},
        {QStringLiteral("month"), {QStringLiteral("1001"), QStringLiteral("3")}},
        {QStringLiteral("summary"), {QStringLiteral("3")}},
        {QStringLiteral("staff import"), {staff}},
        {QStringLiteral("staff delete"), {QStringLiteral("1001")}},
        {QStringLiteral("punch import"), {punches}},
        {QStringLiteral("holidays import"), {QStringLiteral("--shipped")}},
        {QStringLiteral("holidays add"), {QStringLiteral("2023-5-2"), QStringLiteral("off")}},
        {QStringLiteral("holidays delete"), {QStringLiteral("2023-5-2")}},
        {QStringLiteral("adopt"), {home.dataDir}},
        {QStringLiteral("backup verify"), {home.dir.file(QStringLiteral("backup.zip"))}},
        {QStringLiteral("restore"), {home.dir.file(QStringLiteral("backup.zip"))}},
        {QStringLiteral("month close"), {QStringLiteral("2")}},
        {QStringLiteral("month reopen"),
         {QStringLiteral("2"), QStringLiteral("--reason"), QStringLiteral("x")}},
    };
    const auto it = arguments.find(command.name);
    // The words come first and the arguments follow, which is the order a user would type them;
    // callers append any option after both.
    return Words(command) + (it == arguments.end() ? QStringList() : it->second);
}

} // namespace

// Every non-common option that a command's table does not list is tried on that command and must
// be refused as a usage error. Options the command does list are collected in named instead.
// Common options are skipped in both cases.
TEST(KqctlCommands, EachCommandTakesTheOptionsItsHelpNamesAndNoOther)
{
    Home home;
    std::set<QString> named;
    for (const kqctl::Command &c : kqctl::Commands()) {
        const QStringList own = c.options;
        for (const kqctl::OptionSpec &o : kqctl::OptionSpecs()) {
            if (o.common)
                continue;
            if (own.contains(o.name)) {
                named.insert(o.name);
                continue;
            }
            QStringList args = ValidArguments(c, home) << o.name;
            // A value the option itself takes, so that only the command refuses it.
            static const std::map<QString, QString> values = {
                {QStringLiteral("--year"), QStringLiteral("2023")},
                {QStringLiteral("--month"), QStringLiteral("3")},
                {QStringLiteral("--since"), QStringLiteral("2023-3-1")}};
            // A flag, whose value is empty, is passed bare; the three options in the map get a
            // well-formed value, and any other option that takes a value gets x.
            if (!o.value.isEmpty())
                args << (values.contains(o.name) ? values.at(o.name) : QStringLiteral("x"));
            const RunResult r = home.Run(args);
            EXPECT_EQ(r.code, kqctl::kExitUsage) << args.join(u' ').toStdString();
            // The message must match exactly, including the trailing newline, and must name the
            // command by its full name and the option as the table spells it.
            EXPECT_EQ(r.Err(), QStringLiteral("kqctl: 命令 %1 不接受选项 %2\n").arg(c.name, o.name));
        }
    }
    // The help names what the table accepts, no more and no less.
    static const QRegularExpression option(QStringLiteral("--[a-z-]+"));
    for (const kqctl::Command &c : kqctl::Commands()) {
        QStringList shown;
        for (const kqctl::Synopsis &s : c.synopses) {
            // globalMatch finds each --word in a synopsis's argument text; an option shown in
            // several synopses of one command is counted once.
            for (const QRegularExpressionMatch &m : option.globalMatch(s.arguments)) {
                const kqctl::OptionSpec *spec = kqctl::FindOption(m.captured());
                // A fatal assertion, because spec is dereferenced on the next line; a name in the
                // help that is unknown to FindOption ends the test.
                ASSERT_NE(spec, nullptr) << m.captured().toStdString();
                if (!spec->common && !shown.contains(spec->name))
                    shown.append(spec->name);
            }
        }
        // Both lists are sorted, so the order in which the table and the help name the options
        // does not matter; only the sets must agree.
        QStringList own = c.options;
        own.sort();
        shown.sort();
        EXPECT_EQ(shown, own) << c.name.toStdString();
    }
    // Every flag sets its own member and every option with a value reads it.
    for (const kqctl::OptionSpec &o : kqctl::OptionSpecs())
        EXPECT_TRUE(o.value.isEmpty() ? o.flag != nullptr : o.set != nullptr) << o.name.toStdString();
    // Every option of the tool belongs to some command.
    for (const kqctl::OptionSpec &o : kqctl::OptionSpecs())
        EXPECT_TRUE(o.common || named.count(o.name)) << o.name.toStdString();
}

// The test holds the program's instance lock in the home directory and then runs every command.
// Writers must stop with the locked exit code and name kq.lock. All other commands must not stop
// that way.
TEST(KqctlCommands, WritersWaitForTheProgramsLockAndReadersDoNot)
{
    Home home;
    // The seed data gives commands something to act on: member 1001 exists, staff.csv holds one
    // new member numbered 1002, and punches.csv holds one punch for 1001.
    home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"));
    home.dir.write(QStringLiteral("staff.csv"), "李四,,,,,,,2003-9-1,1002,,,0\n");
    home.dir.write(QStringLiteral("punches.csv"), "1001,2023-3-10,8:00\n");
    // The running program holds this lock for as long as it is open.
    kq::InstanceLock program(home.dir.path());
    // If the lock could not be taken, no run below would meet a lock, so the test stops.
    ASSERT_EQ(program.Take(), kq::InstanceLock::Outcome::Taken);
    // Every command that changes a file, named here apart from the table.
    const QStringList writers = {
        QStringLiteral("staff import"), QStringLiteral("staff delete"),    QStringLiteral("compact"),
        QStringLiteral("punch import"), QStringLiteral("repair"),          QStringLiteral("holidays import"),
        QStringLiteral("holidays add"), QStringLiteral("holidays delete"), QStringLiteral("demo"),
        QStringLiteral("adopt"),        QStringLiteral("restore"),         QStringLiteral("month close"),
        QStringLiteral("month reopen")};
    for (const kqctl::Command &c : kqctl::Commands()) {
        const QStringList args = ValidArguments(c, home);
        const RunResult r = home.Run(args);
        // A backup holds the data directory's lock alone, beside a running program.
        EXPECT_EQ(c.access != kqctl::Access::Reads && c.access != kqctl::Access::Data,
                  writers.contains(c.name))
            << c.name.toStdString();
        if (!writers.contains(c.name)) {
            // A reader may fail for other reasons here; only the locked exit code counts as
            // failing this check.
            EXPECT_NE(r.code, kqctl::kExitLocked) << args.join(u' ').toStdString() << r.err.toStdString();
        } else {
            EXPECT_EQ(r.code, kqctl::kExitLocked) << args.join(u' ').toStdString() << r.err.toStdString();
            EXPECT_TRUE(r.Err().contains(QStringLiteral("kq.lock"))) << r.err.toStdString();
        }
    }
    // A dry run writes nothing and waits for nobody.
    for (const QString &name : {QStringLiteral("staff import"), QStringLiteral("adopt")}) {
        // The first word is the command and the rest is the subcommand; for "adopt", section(u' ',
        // 1) gives an empty string.
        const kqctl::Command *c = kqctl::FindCommand(name.section(u' ', 0, 0), name.section(u' ', 1));
        ASSERT_NE(c, nullptr);
        const QStringList args = ValidArguments(*c, home) << QStringLiteral("--dry-run");
        // Only the locked exit code is ruled out; the dry run is otherwise free to succeed or
        // fail.
        EXPECT_NE(home.Run(args).code, kqctl::kExitLocked) << args.join(u' ').toStdString();
    }
}

TEST(KqctlCommands, TheHelpListsEveryCommandAndCommonOption)
{
    const RunResult r = Home::RunIn({QStringLiteral("--help")});
    ASSERT_EQ(r.code, kqctl::kExitOk);
    const QStringList lines = r.Out().split(u'\n');
    for (const kqctl::Command &c : kqctl::Commands()) {
        for (const kqctl::Synopsis &s : c.synopses) {
            // The expected start of the line: two spaces, the name, and a space with the arguments
            // when there are any. For example, a synopsis of "month close" with arguments
            // "<month>" gives "  month close <month>".
            const QString shown = QStringLiteral("  ") + c.name +
                                  (s.arguments.isEmpty() ? QString() : QStringLiteral(" ") + s.arguments);
            // The first line that begins with the synopsis is used.
            const auto line = std::find_if(lines.begin(), lines.end(),
                                           [&shown](const QString &l) { return l.startsWith(shown); });
            ASSERT_NE(line, lines.end()) << shown.toStdString();
            // The text beside the synopsis, or on the line under a long one.
            const QString first = s.text.section(u'\n', 0, 0);
            // Only the first line of a multi-line text is checked. The line + 1 != end test keeps
            // the next line from being read past the end of the list.
            EXPECT_TRUE(line->endsWith(first) || (line + 1 != lines.end() && (line + 1)->trimmed() == first))
                << shown.toStdString();
        }
    }
    for (const kqctl::OptionSpec &o : kqctl::OptionSpecs()) {
        if (o.common) {
            // Each common option's shown form must open a line indented by two spaces and be
            // followed by a space.
            EXPECT_TRUE(r.Out().contains(QStringLiteral("\n  ") + o.shown + QStringLiteral(" ")))
                << o.name.toStdString();
        }
    }
    // Without a command the same text goes to stderr.
    const RunResult bare = Home::RunIn({});
    EXPECT_EQ(bare.code, kqctl::kExitUsage);
    EXPECT_EQ(bare.err, r.out);
    EXPECT_TRUE(bare.out.isEmpty());
}

// For a known group word with a wrong or missing subcommand, the message lists that group's
// subcommands in the table's order. The "punch" case gives no second word and so shows empty
// quotes. An unknown first word points to --help instead. Every case exits with the usage code.
TEST(KqctlCommands, AnUnknownSubcommandNamesTheTablesOwn)
{
    const struct
    {
        QStringList args;
        const char16_t *message;
    } cases[] = {
        {{QStringLiteral("staff"), QStringLiteral("fire")},
         u"kqctl: 未知的 staff 子命令“fire”（可用 list、export、import、delete）\n"},
        {{QStringLiteral("punch")}, u"kqctl: 未知的 punch 子命令“”（可用 import）\n"},
        {{QStringLiteral("holidays"), QStringLiteral("move")},
         u"kqctl: 未知的 holidays 子命令“move”（可用 list、import、add、delete）\n"},
        {{QStringLiteral("stafff")}, u"kqctl: 未知命令“stafff”（kqctl --help 查看用法）\n"},
    };
    for (const auto &c : cases) {
        const RunResult r = Home::RunIn(c.args);
        EXPECT_EQ(r.code, kqctl::kExitUsage);
        EXPECT_EQ(r.Err(), QString::fromUtf16(c.message));
    }
}

namespace {
// What bash offers for the last of the words, with the script the tool writes.
QStringList Complete(const QString &script, const QStringList &words)
{
    QProcess bash;
    // In bash -c, "_" becomes $0 and the script path becomes $1. After source and shift, $@ is
    // "kqctl" followed by the words, and COMP_CWORD points at the last of them. For example,
    // {"staff", ""} gives three words and COMP_CWORD=2, the empty one.
    QStringList args = {
        QStringLiteral("-c"),
        QStringLiteral("source \"$1\"; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _kqctl; "
                       "printf '%s\\n' \"${COMPREPLY[@]}\""),
        QStringLiteral("_"), script, QStringLiteral("kqctl")};
    args += words;
    bash.start(QStringLiteral("bash"), args);
    EXPECT_TRUE(bash.waitForFinished(30000));
    // printf writes one candidate per line. SkipEmptyParts drops the trailing empty piece, so when
    // bash offers nothing the result is an empty list.
    return QString::fromUtf8(bash.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}
} // namespace

TEST(KqctlCommands, TheCompletionOffersWhatTheTableHolds)
{
    const RunResult r = Home::RunIn({QStringLiteral("--completion"), QStringLiteral("bash")});
    ASSERT_EQ(r.code, kqctl::kExitOk);
    // The directory holds the script, one .csv file and one .txt file that share no first letter,
    // so a file prefix picks out exactly one of them.
    kq::test::TempDir dir;
    dir.write(QStringLiteral("kqctl"), r.out);
    dir.write(QStringLiteral("punches.csv"), "1001,2023-3-10,8:00\n");
    dir.write(QStringLiteral("notes.txt"), "");
    const QString script = dir.file(QStringLiteral("kqctl"));

    // Completing an empty first word offers the top-level names; the first word of every command
    // must be among them.
    const QStringList first = Complete(script, {QString()});
    for (const kqctl::Command &c : kqctl::Commands()) {
        const QStringList words = Words(c);
        EXPECT_TRUE(first.contains(words[0])) << words[0].toStdString();
        if (words.size() > 1) {
            // Compared unsorted: completion after a group word must give the subcommands in the
            // same order as SubcommandsOf.
            EXPECT_EQ(Complete(script, {words[0], QString()}), kqctl::SubcommandsOf(words[0]))
                << words[0].toStdString();
        }
        // Its own options and the common ones, nothing else.
        QStringList want = c.options;
        for (const kqctl::OptionSpec &o : kqctl::OptionSpecs()) {
            if (o.common)
                want.append(o.name);
        }
        // Completing "--" after a command's words must offer exactly its own options plus every
        // common one.
        QStringList got = Complete(script, QStringList(words) << QStringLiteral("--"));
        want.sort();
        got.sort();
        EXPECT_EQ(got, want) << c.name.toStdString();
    }
    // Values and arguments: the formats, CSV files for the imports.
    EXPECT_EQ(Complete(script, {QStringLiteral("--format"), QStringLiteral("c")}),
              QStringList{QStringLiteral("csv")});
    const QString prefix = dir.file(QStringLiteral("p"));
    EXPECT_EQ(Complete(script, {QStringLiteral("punch"), QStringLiteral("import"), prefix}),
              QStringList{dir.file(QStringLiteral("punches.csv"))});
    // The prefix n would match only notes.txt, and the staff import does not offer it, so nothing
    // is offered.
    EXPECT_EQ(
        Complete(script, {QStringLiteral("staff"), QStringLiteral("import"), dir.file(QStringLiteral("n"))}),
        QStringList());
    // The holidays import is not limited to CSV files: the same prefix offers notes.txt.
    EXPECT_EQ(Complete(script,
                       {QStringLiteral("holidays"), QStringLiteral("import"), dir.file(QStringLiteral("n"))}),
              QStringList{dir.file(QStringLiteral("notes.txt"))});
}
