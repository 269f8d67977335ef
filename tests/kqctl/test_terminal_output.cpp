// What a terminal is shown: the data's texts, never escape sequences it
// would act on.
#include "Fixture.h"

#include "Output.h"

using kqctl::test::Home;

namespace {
struct Shown
{
    int code = -1;
    QByteArray out;
    QByteArray err;
};

Shown RunOnTerminal(const Home &home, const QStringList &arguments, bool terminal)
{
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    const kq::test::FakeClock clock(QDateTime(QDate(2023, 3, 10), QTime(9, 0)));
    kqctl::ToolIo io;
    io.out = &out;
    io.err = &err;
    io.outIsTerminal = terminal;
    io.errIsTerminal = terminal;
    io.clock = &clock;
    Shown r;
    r.code = kqctl::RunKqctl(arguments + QStringList{QStringLiteral("--home"), home.dir.path()}, io);
    r.out = out.data();
    r.err = err.data();
    return r;
}
} // namespace

TEST(KqctlTerminal, ControlCharactersOfTheDataAreShownNotSent)
{
    const struct
    {
        QByteArray bytes;
        QByteArray shown;
    } cases[] = {
        {"\x1b[2J", "^[[2J"},
        {"\x07"
         "bell",
         "^Gbell"},
        {"over\rwritten", "over^Mwritten"},
        {"line\r\nnext\n\ttab", "line\r\nnext\n\ttab"},
        {"del\x7f", "del^?"},
        {"c1 \xc2\x9b"
         "31m",
         "c1 <U+009B>31m"},
        {"\xc2\xa0 \xe5\xbc\xa0", "\xc2\xa0 \xe5\xbc\xa0"}, // no control: as it is
        {"end\r", "end^M"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(kqctl::ForTerminal(c.bytes), c.shown) << c.bytes.toStdString();
        // Also when the bytes come one at a time.
        QBuffer target;
        target.open(QIODevice::WriteOnly);
        {
            kqctl::TerminalOutput terminal(target);
            for (const char b : c.bytes)
                terminal.write(&b, 1);
        }
        EXPECT_EQ(target.data(), c.shown) << c.bytes.toStdString();
    }
}

TEST(KqctlTerminal, AStaffExportOnATerminalShowsTheEscapesANameBrings)
{
    Home home;
    home.Add(QStringLiteral("1001"), QStringLiteral("张\x1b[5m三"), QStringLiteral("办\x07\x1b[2J"));
    const QStringList exportArgs = {QStringLiteral("staff"), QStringLiteral("export")};
    const Shown shown = RunOnTerminal(home, exportArgs, true);
    ASSERT_EQ(shown.code, kqctl::kExitOk) << shown.err.toStdString();
    EXPECT_FALSE(shown.out.contains('\x1b')) << shown.out.toStdString();
    EXPECT_FALSE(shown.out.contains('\x07'));
    EXPECT_TRUE(shown.out.contains("张^[[5m三")) << shown.out.toStdString();
    EXPECT_TRUE(shown.out.contains("办^G^[[2J")) << shown.out.toStdString();
    EXPECT_TRUE(shown.out.endsWith("\r\n")) << "the CSV keeps its line ends";
    for (const QString &format : {QStringLiteral("table"), QStringLiteral("json")}) {
        const Shown listed = RunOnTerminal(
            home, {QStringLiteral("staff"), QStringLiteral("list"), QStringLiteral("--format"), format},
            true);
        EXPECT_FALSE(listed.out.contains('\x1b')) << format.toStdString();
    }

    // A file or a pipe gets the texts as they are.
    const Shown piped = RunOnTerminal(home, exportArgs, false);
    EXPECT_TRUE(piped.out.contains("张\x1b[5m三"));
}
