#pragma once

// The table of kqctl's commands: what the dispatcher checks and locks for
// each, the --help text and the bash completion are all made from it.

#include "Tool.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kqctl {

// What a command's positional arguments are, for completing them.
enum class ArgumentKind { None, CsvFile, SheetFile, File, Directory };

// One line of the help: the arguments after the command's name and what
// the line does.
struct Synopsis final
{
    QString arguments;
    QString text; // lines after the first are indented under it
};

using CommandFn = int (*)(const Options &, const ToolIo &, Run &);

struct Command final
{
    QString name; // "staff import": a group word and its subcommand
    std::vector<Synopsis> synopses;
    qsizetype minArgs = 0;
    qsizetype maxArgs = 0;
    Access access = Access::Reads;
    CommandFn run = nullptr;
    ArgumentKind argumentKind = ArgumentKind::None;
    Format defaultFormat = Format::Table;
    bool xlsx = false; // may write a workbook
    // The options it accepts beside the common ones; its synopses name them.
    QStringList options;

    // The first word ("staff"), and the subcommand ("import", or empty).
    QString Word() const;
    QString Sub() const;
};

// A command-line option of the tool, and where it goes in Options: a flag
// sets its member, an option with a value has it read by `set`.
struct OptionSpec final
{
    QString name;  // "--year"
    QString value; // what follows it ("Y"); empty for a flag
    ArgumentKind valueKind = ArgumentKind::None;
    QStringList words;   // the values it takes, when they are a fixed list
    QString shown;       // how the help names it, for the common options
    QString text;        // the help's text, for the common options
    bool common = false; // accepted by every command
    bool Options::*flag = nullptr;
    std::optional<Failure> (*set)(Options &options, const QString &value) = nullptr;
};

const std::vector<Command> &Commands();
const std::vector<OptionSpec> &OptionSpecs();
const OptionSpec *FindOption(const QString &name);
// The command of that first word and subcommand; null when there is none.
const Command *FindCommand(const QString &word, const QString &sub);
// Whether commands are named by this word and a subcommand ("staff").
bool IsGroup(const QString &word);
// The subcommands of a group, in the table's order.
QStringList SubcommandsOf(const QString &word);

// The text of kqctl --help.
QString HelpText();
// The bash completion script of kqctl, as the package installs it.
QString BashCompletion();

} // namespace kqctl
