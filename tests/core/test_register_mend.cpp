// A writer that meets the header an interrupted staff add leaves behind
// offers the repair's own mend, and goes on once it is made.
#include "core/journal/Journal.h"
#include "core/records/Bytes.h"
#include "core/records/Staff.h"
#include "core/register/Inspection.h"
#include "core/register/Register.h"
#include "core/register/Repair.h"
#include "core/shell/Session.h"
#include "core/staff/StaffRegister.h"
#include "core/sysdef/SysDef.h"
#include "core/terminal/Terminal.h"
#include "support/Fakes.h"
#include "support/RegisterDamage.h"
#include "support/TempDir.h"
#include "support/TerminalData.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <functional>

using namespace kq;
using namespace kq::staff;
using namespace kq::reg;

namespace {

QByteArray Bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList Copies(const QString &dataDir)
{
    return QDir(dataDir).entryList({QStringLiteral("RD_XX.DAT.repair-*")}, QDir::Files);
}

struct Case
{
    const char *name;
    std::function<void(const QString &)> damage;
    bool offered; // the mend is offered
};

// Four members at records 2 to 5; the add of the fifth stopped before its
// header in the first case.
const std::vector<Case> &Cases()
{
    static const std::vector<Case> cases = {
        {"header below the complete pairs", [](const QString &d) { test::SetStaffHeader(d, 4); }, true},
        {"header far below the complete pairs", [](const QString &d) { test::SetStaffHeader(d, 1); }, true},
        {"sound", [](const QString &) {}, false},
        // The header record itself was damaged: an administrator looks.
        {"header 0", [](const QString &d) { test::SetStaffHeader(d, 0); }, false},
        // A second fault beside it: not the trace of an interrupted add.
        {"header below the pairs and a key mismatch",
         [](const QString &d) {
             test::SetStaffHeader(d, 4);
             StaffFile staff(d);
             ASSERT_TRUE(staff.Open().ok());
             StaffRecord r = staff.Read(3);
             r.recordNo = 2;
             ASSERT_TRUE(staff.Write(3, r).ok());
         },
         false},
        {"attendance file emptied", [](const QString &d) { QFile(AttendanceFile::PathIn(d)).resize(0); },
         false},
    };
    return cases;
}

void FourMembers(const QString &dataDir)
{
    test::AddStaff(dataDir, 2, QStringLiteral("1001"), QStringLiteral("甲"));
    test::AddStaff(dataDir, 3, QStringLiteral("1002"), QStringLiteral("乙"));
    test::AddStaff(dataDir, 4, QStringLiteral("1003"), QStringLiteral("丙"));
    test::AddStaff(dataDir, 5, QStringLiteral("1004"), QStringLiteral("丁"));
}

} // namespace

TEST(RegisterMend, OnlyTheHeaderAnInterruptedAddLeavesIsOffered)
{
    for (const Case &c : Cases()) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        FourMembers(dir.path());
        c.damage(dir.path());
        const std::optional<HeaderMend> mend = OfferableMend(dir.path());
        ASSERT_EQ(mend.has_value(), c.offered);
        if (!mend)
            continue;
        EXPECT_EQ(mend->raisedTo, 5);
        const QString question = MendQuestion(*mend);
        EXPECT_TRUE(question.contains(QString::number(mend->header))) << question.toStdString();
        EXPECT_TRUE(question.contains(QStringLiteral("kqctl repair --apply"))) << question.toStdString();
    }
}

// Yes: the same mend as kqctl repair --apply (a copy first, then the header),
// and the register opens. No, or any other fault: the refusal stands and
// nothing is written.
TEST(RegisterMend, TheWriterGoesOnAfterAYesAndRefusesAsBeforeAfterANo)
{
    for (const Case &c : Cases()) {
        for (const bool yes : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (yes ? " / yes" : " / no"));
            test::TempDir dir;
            FourMembers(dir.path());
            c.damage(dir.path());
            const QByteArray staffBefore = Bytes(StaffFile::PathIn(dir.path()));
            const QByteArray attendanceBefore = Bytes(AttendanceFile::PathIn(dir.path()));
            const Status refusal = RequireSoundRegister(dir.path());
            test::FakePrompter prompter;
            prompter.answers = {yes};
            StaffRegister reg(dir.path());
            const Status opened = OpenOfferingMend(
                dir.path(), &prompter, [&reg] { return reg.Open(); }, QStringLiteral("标题"));
            EXPECT_EQ(prompter.questions.size(), c.offered ? 1 : 0);
            if (c.offered) {
                EXPECT_EQ(prompter.titles, QStringList{QStringLiteral("标题")});
                EXPECT_EQ(prompter.presets.front(), Prompter::Default::Yes);
            }
            if (c.offered && yes) {
                ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
                EXPECT_EQ(reg.LastRecordNo(), 5);
                EXPECT_TRUE(reg.FindNumber(QStringLiteral("1004")).has_value());
                const QStringList copies = Copies(dir.path());
                ASSERT_EQ(copies.size(), 1);
                EXPECT_EQ(Bytes(QDir(dir.path()).filePath(copies.front())), staffBefore);
                EXPECT_EQ(Bytes(AttendanceFile::PathIn(dir.path())), attendanceBefore);
                reg.Close();
                EXPECT_TRUE(InspectRegister(dir.path()).Sound());
                continue;
            }
            EXPECT_EQ(opened.ok(), refusal.ok());
            EXPECT_EQ(opened.ok() ? QString() : opened.error(), refusal.ok() ? QString() : refusal.error());
            reg.Close();
            EXPECT_EQ(Bytes(StaffFile::PathIn(dir.path())), staffBefore);
            EXPECT_EQ(Bytes(AttendanceFile::PathIn(dir.path())), attendanceBefore);
            EXPECT_TRUE(Copies(dir.path()).isEmpty());
        }
    }
}

// The mend is the repair's: what it writes matches `kqctl repair --apply`
// on a copy of the same register, and a register mended meanwhile by
// someone else is left alone.
TEST(RegisterMend, MendsAsTheRepairDoes)
{
    test::TempDir mine;
    test::TempDir theirs;
    for (const test::TempDir *d : {&mine, &theirs}) {
        FourMembers(d->path());
        test::SetStaffHeader(d->path(), 3);
    }
    const Result<RepairReport> mended = MendHeader(mine.path());
    ASSERT_TRUE(mended.ok()) << mended.error().toStdString();
    const Result<RepairReport> repaired = RepairRegister(theirs.path(), true);
    ASSERT_TRUE(repaired.ok());
    EXPECT_EQ(mended->mended, repaired->mended);
    EXPECT_EQ(Bytes(StaffFile::PathIn(mine.path())), Bytes(StaffFile::PathIn(theirs.path())));
    EXPECT_EQ(mended->copies.size(), 1);
    // The mend is in the change journal, with what it made.
    std::vector<journal::Line> journaled;
    (void)journal::Read(mine.path(), [&journaled](const journal::Line &l) {
        journaled.push_back(l);
        return true;
    });
    ASSERT_EQ(journaled.size(), 1u);
    EXPECT_EQ(journaled[0].change.what, QStringLiteral("repair"));
    EXPECT_EQ(journaled[0].change.after.toArray().size(), mended->mended.size());

    const Result<RepairReport> again = MendHeader(mine.path());
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(again->mended.isEmpty());
    EXPECT_EQ(Copies(mine.path()).size(), 1) << "nothing more written";

    // Another fault by now: refused with the guard's message, nothing written.
    test::TempDir damaged;
    FourMembers(damaged.path());
    test::SetStaffHeader(damaged.path(), 0);
    const QByteArray before = Bytes(StaffFile::PathIn(damaged.path()));
    const Result<RepairReport> refused = MendHeader(damaged.path());
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().contains(QStringLiteral("header_invalid"))) << refused.error().toStdString();
    EXPECT_EQ(Bytes(StaffFile::PathIn(damaged.path())), before);
}

// The clock-in terminal meets the same header at its load: on yes it takes
// punches, on no it stops with the refusal, as before.
TEST(RegisterMend, TheTerminalOffersItAtItsLoad)
{
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        test::TempDir data;
        test::TempDir program;
        FourMembers(data.path());
        test::SetStaffHeader(data.path(), 3);
        test::FakeClock clock;
        test::FakePrompter prompter;
        prompter.answers = {yes};
        Session session;
        session.programDir = program.path();
        session.dataDir = data.path();
        session.sysParam = test::TerminalParams();
        session.clock = &clock;
        session.prompter = &prompter;
        clock.now = QDateTime(QDate(2023, 3, 10), QTime(8, 5));
        ClockInTerminal terminal(session);
        terminal.Load();
        clock.now = clock.now.addSecs(1);
        terminal.Tick();
        EXPECT_EQ(prompter.questions.size(), 1);
        EXPECT_EQ(terminal.Accepting(), yes);
        EXPECT_EQ(prompter.warnings.size(), yes ? 0 : 1);
        if (!yes)
            continue;
        terminal.EntryChanged(QStringLiteral("1004")); // beyond the old header
        terminal.EnterPressed();
        EXPECT_EQ(terminal.View().result, QStringLiteral("OK!"));
    }
}

// The system definition's save opens the register too.
TEST(RegisterMend, TheSystemDefinitionOffersItBeforeSaving)
{
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        test::TempDir program;
        test::TempDir storage;
        const QString data = QDir(storage.path()).filePath(QStringLiteral("KQ_Base"));
        ASSERT_TRUE(QDir().mkpath(data));
        FourMembers(data);
        test::SetStaffHeader(data, 2);
        test::FakePrompter prompter;
        prompter.answers = {yes};
        Session session;
        session.programDir = program.path();
        session.prompter = &prompter;
        Session blank;
        blank.programDir = storage.path();
        const SysDefSaveOutcome out = SaveSystemDefinition(session, SysDefFormFor(blank).boxes, true, {});
        EXPECT_EQ(prompter.questions.size(), 1);
        EXPECT_EQ(out.ok, yes) << out.message.toStdString();
        EXPECT_EQ(QFile::exists(QDir(program.path()).filePath(QStringLiteral("SYS_KQ.DAT"))), yes);
        StaffFile staff(data);
        ASSERT_TRUE(staff.OpenReadOnly().ok());
        EXPECT_EQ(staff.LastRecordNo(), yes ? 5 : 2);
    }
}
