/*
 * Finds and mends faults in a data directory's staff/attendance pair and offers a writer the one
 * mend it can make on the spot. MendableNow accepts only a lone header-below-pairs fault with no
 * compaction leftovers. OfferableMend checks this under the lock, OpenOfferingMend asks the
 * prompter, and MendHeader journals a dry run's plan before running the repair for real.
 * RepairRegister works in a fixed order: restore recovery, closed-months rebuild, compaction
 * leftovers, then structural mends with copies kept. It then replays journaled changes the records
 * lack. With apply false it only reports what it would do.
 */
#include "core/register/Repair.h"
#include "core/register/ClosedMonths.h"
#include "core/register/RestoreSwitch.h"

#include "core/ports/Prompter.h"
#include "core/records/Attendance.h"
#include "core/records/FileSync.h"
#include "core/records/RegularFile.h"
#include "core/records/Staff.h"
#include "core/register/CompactionRecovery.h"
#include "core/register/DataLock.h"
#include "core/register/Inspection.h"
#include "core/register/Replay.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

namespace kq::reg {

namespace {

// Held by the caller: only the structure is looked at.
std::optional<HeaderMend> MendableNow(const QString &dataDir)
{
    // Any compaction leftover rules out the offer; those are RepairRegister's to handle.
    if (InspectCompaction(dataDir).kind != CompactionState::Kind::None)
        return std::nullopt;
    const RegisterStructure structure = InspectRegister(dataDir);
    // A header of 0 or less is mendable too, but it is no trace of an
    // interrupted add: the header record itself was damaged, and an
    // administrator should look before it is written.
    if (structure.Sound() || !structure.headerMendable || structure.header < 1)
        return std::nullopt;
    // Every fault must be HeaderBelowPairs; one fault of any other kind means no offer.
    for (const RegisterFault &fault : structure.faults) {
        if (fault.error != RegisterError::HeaderBelowPairs)
            return std::nullopt;
    }
    return HeaderMend{structure.header, structure.lastCompletePair};
}

} // namespace

std::optional<HeaderMend> OfferableMend(const QString &dataDir)
{
    DataLock lock(dataDir);
    // The lock is taken only for the look and released on return, so MendHeader checks again under
    // its own lock.
    if (lock.Take() != DataLock::Outcome::Taken)
        return std::nullopt;
    return MendableNow(dataDir);
}

QString MendQuestion(const HeaderMend &mend)
{
    // %1 takes the count the header holds and %2 the value it will be raised to.
    return QStringLiteral(
               "职工名册 RD_XX.DAT 的表头只记到第 %1 个记录，第 %2 个记录及以前却都是完整的在册职工"
               "（多半是新增职工时程序被中断）。不修复就不能写入。\n\n"
               "修复先保留 RD_XX.DAT 的副本，再把表头改为 %2，与 kqctl repair --apply 相同。"
               "\n现在修复吗？")
        .arg(mend.header)
        .arg(mend.raisedTo);
}

journal::Change RepairChange(const QStringList &mended)
{
    journal::Change change;
    change.what = QStringLiteral("repair");
    // Only the after side is filled, with the descriptions of what the repair will do.
    change.after = QJsonArray::fromStringList(mended);
    return change;
}

Result<RepairReport> MendHeader(const QString &dataDir)
{
    using R = Result<RepairReport>;
    DataLock lock(dataDir);
    if (lock.Take() != DataLock::Outcome::Taken) {
        const Status refused = lock.Refusal();
        return R::failure(refused.code(), refused.error());
    }
    // The state may have changed since the offer was made, so it is judged again under this lock.
    if (!MendableNow(dataDir)) {
        // Another writer may have mended it meanwhile; anything else is
        // left to the administrator.
        const Status refused = DamagedRegisterRefusal(dataDir, InspectRegister(dataDir));
        // A success from DamagedRegisterRefusal means the register is now sound, so an empty
        // report is returned and nothing is written.
        if (refused)
            return RepairReport{};
        return R::failure(refused.code(), refused.error());
    }
    // What the mend will do is journaled before it is done.
    Result<RepairReport> planned = RepairRegister(dataDir, false);
    if (!planned)
        return planned;
    const journal::Actor who = journal::ThisProcess(QStringLiteral("修复表头"));
    std::unique_ptr<journal::Journal> journal;
    qint64 line = 0;
    // With nothing planned, no journal is opened and no line is written.
    if (!planned->mended.isEmpty()) {
        Result<std::unique_ptr<journal::Journal>> opened = journal::Journal::Open(dataDir);
        if (!opened)
            return R::failure(opened.error());
        const Result<qint64> seq =
            (*opened)->Append(who, RepairChange(planned->mended), QDateTime::currentDateTime());
        if (!seq)
            return R::failure(seq.error());
        journal = std::move(*opened);
        line = *seq;
    }
    Result<RepairReport> repaired = RepairRegister(dataDir, true);
    if (!repaired) {
        // The line is withdrawn only when one was written.
        if (journal)
            (void)journal->Withdraw(line, who, QDateTime::currentDateTime());
        return repaired;
    }
    // Anything left over means the register still refuses writers, so the result is a refusal,
    // although the mends already made stay written.
    if (!repaired->left.empty()) {
        const Status refused = DamagedRegisterRefusal(dataDir, InspectRegister(dataDir));
        return R::failure(refused.code(), refused.error());
    }
    return repaired;
}

Status OpenOfferingMend(const QString &dataDir, Prompter *prompter, const std::function<Status()> &open,
                        const QString &title)
{
    Status opened = open();
    // Only a refusal for the register's structure may be the mendable one.
    if (opened || !prompter || !opened.code().as<RegisterError>())
        return opened;
    const std::optional<HeaderMend> mend = OfferableMend(dataDir);
    // A declined offer, or no offer at all, returns the first refusal unchanged.
    if (!mend || !prompter->Ask(MendQuestion(*mend), title, Prompter::Default::Yes))
        return opened;
    if (const Result<RepairReport> mended = MendHeader(dataDir); !mended)
        return Status::failure(mended.code(), mended.error());
    // The second attempt's result is returned whatever it is; no mend is offered twice.
    return open();
}

namespace {

QString Stamp()
{
    // The stamp has one-second resolution; keepCopy adds a number when a name is already taken.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

} // namespace

Result<RepairReport> RepairRegister(const QString &dataDir, bool apply)
{
    using R = Result<RepairReport>;
    RepairReport report;
    // One stamp serves the whole repair, so every copy it keeps shares the same suffix.
    const QString stamp = Stamp();

    // A restore cut short is finished (or its staging dropped) before
    // anything: which files are the register depends on it.
    if (RestoreHalfDone(dataDir) || QFileInfo::exists(RestoreStagingIn(dataDir))) {
        report.mended.append(RestoreHalfDone(dataDir)
                                 ? QStringLiteral("完成被中断的从备份恢复")
                                 : QStringLiteral("删除没有完成的恢复留下的文件夹 KQ_RESTORE.tem"));
        if (apply) {
            if (Status s = RecoverInterruptedRestore(dataDir); !s)
                return R::failure(s.error());
        }
    }

    // A closed-months file that does not read is made again from the
    // journal, which holds every close and reopening; the damaged one is kept.
    std::optional<RegisterFault> closedDamaged;
    // A closed-months file that fails to read is counted among the faults found, even though this
    // repair mends it. With apply, it is copied aside and then rewritten from the journal.
    if (const Result<ClosedMonths> closed = ReadClosedMonths(dataDir); !closed) {
        closedDamaged =
            RegisterFault{kClosedMonthsName, 0,    RegisterErrorName(RegisterError::ClosedMonthsDamaged),
                          closed.error(),    true, RegisterError::ClosedMonthsDamaged};
        report.mended.append(QStringLiteral("按更改日志重建月结记录 %1").arg(kClosedMonthsName));
        if (apply) {
            const QString copy = ClosedMonthsPath(dataDir) + QStringLiteral(".repair-") + stamp;
            if (Status s = CopyThroughPart(ClosedMonthsPath(dataDir), copy); !s)
                return R::failure(s.error());
            report.copies.append(copy);
            if (Status s = WriteClosedMonths(dataDir, ClosedMonthsFromJournal(dataDir)); !s)
                return R::failure(s.error());
        }
    }

    // Leftovers of an interrupted compaction first: what the pair is depends on them.
    const CompactionState state = InspectCompaction(dataDir);
    switch (state.kind) {
    case CompactionState::Kind::None:
        break;
    case CompactionState::Kind::Complete:
        report.mended.append(QStringLiteral("完成被中断的压缩：换上完整的新文件 RD_XX.tem、KQ_JL.tem"));
        if (apply) {
            if (Status s = RecoverInterruptedCompaction(dataDir); !s)
                return R::failure(s.error());
        }
        break;
    case CompactionState::Kind::Uncommitted:
    case CompactionState::Kind::Broken: {
        report.mended.append(state.kind == CompactionState::Kind::Broken
                                 ? QStringLiteral("中断的压缩留下的新文件不完整：移到一旁，保留原有的文件")
                                 : QStringLiteral("未完成的压缩留下的临时文件：移到一旁"));
        if (apply) {
            const Result<QStringList> moved =
                MoveCompactionLeftoversAside(dataDir, QStringLiteral(".") + stamp);
            if (!moved)
                return R::failure(moved.error());
            report.copies += *moved;
        }
        break;
    }
    // A half-switched compaction stops the repair here: nothing else is inspected or mended, and
    // the report names only this fault in left.
    case CompactionState::Kind::HalfSwitched:
        report.left.push_back(
            {QStringLiteral("RD_XX.ok"), 0, RegisterErrorName(RegisterError::CompactionBroken),
             QStringLiteral("压缩换上新文件时中断，而剩下的新文件不完整；请从备份恢复 RD_XX.DAT "
                            "和 KQ_JL.DAT，再删除 RD_XX.ok 和 KQ_JL.tem"),
             false, RegisterError::CompactionBroken});
        return report;
    }

    RegisterStructure structure = InspectRegister(dataDir);
    // A dry run cannot switch in the complete new files, so it inspects them where they lie; with
    // apply they have already been put in place.
    if (!apply && state.kind == CompactionState::Kind::Complete)
        structure = InspectPair(StaffTemporaryIn(dataDir), AttendanceTemporaryIn(dataDir));
    report.found = structure.faults;
    if (closedDamaged)
        report.found.push_back(*closedDamaged);

    // Each fault marked mendable is mended on its own; what is not stays,
    // named, and writers go on refusing while it does.
    std::optional<int> header;
    std::vector<int> recordNos;
    bool attendanceBeyond = false;
    for (const RegisterFault &f : structure.faults) {
        // Tracked across every fault, mendable or not; it decides below whether the attendance
        // file may be shortened.
        attendanceBeyond = attendanceBeyond || f.error == RegisterError::AttendanceWithoutStaff;
        if (!f.mendable)
            continue;
        switch (f.error) {
        case RegisterError::HeaderBelowPairs:
        case RegisterError::HeaderInvalid:
            // A header below pairs or invalid is raised to the last complete pair. One beyond the
            // end is lowered to the record count, at least 1: a header of 50 over 47 records
            // becomes 47, and over 0 records becomes 1. If several header faults apply, the last
            // one seen decides.
            header = structure.lastCompletePair;
            break;
        case RegisterError::HeaderBeyondEnd:
            header = std::max(structure.staffRecords, 1);
            break;
        case RegisterError::RecordNoMismatch:
            recordNos.push_back(static_cast<int>(f.record));
            break;
        default:
            break;
        }
    }
    if (header)
        report.mended.append(
            QStringLiteral("RD_XX.DAT 表头的最后记录号 %1 改为 %2").arg(structure.header).arg(*header));
    for (const int r : recordNos)
        report.mended.append(
            QStringLiteral("职工记录 %1 的 RecordNo 改为 %1（它的考勤记录就在记录 %1）").arg(r));
    // The start of an add a stop cut short: nobody was told it was added.
    const int kept = std::max(structure.header, 1);
    if (structure.leftover > 0)
        report.mended.append(QStringLiteral("去掉表头的最后记录号 %1 之后未完成的新增（记录 %2）")
                                 .arg(kept)
                                 .arg(structure.leftover));
    // Changes the journal holds and the records lack, once the pair is
    // sound enough to find the members by.
    const auto unapplied = [&dataDir]() -> Result<std::vector<UnappliedChange>> {
        for (const RegisterFault &f : InspectRegister(dataDir).faults) {
            if (BlocksWriting(f.error))
                return std::vector<UnappliedChange>{};
        }
        return FindUnappliedChanges(dataDir);
    };
    // A dry run lists in left only the faults it would not mend. It looks for unapplied changes
    // only without compaction leftovers, because those leftovers would change the pair.
    if (!apply) {
        for (const RegisterFault &f : structure.faults) {
            if (!f.mendable)
                report.left.push_back(f);
        }
        if (state.kind == CompactionState::Kind::None) {
            const Result<std::vector<UnappliedChange>> missing = unapplied();
            if (!missing)
                return R::failure(missing.error());
            for (const UnappliedChange &u : *missing)
                report.mended.append(u.description);
        }
        return report;
    }

    // The copy is synced to the disk before the original is touched; any failure here returns
    // before the original is changed.
    const auto keepCopy = [&](const QString &path) -> Status {
        // Two repairs within one second must not refuse for want of a
        // name: the second copy gets a number.
        QString copy = path + QStringLiteral(".repair-") + stamp;
        for (int n = 2; QFileInfo::exists(copy); ++n)
            copy = path + QStringLiteral(".repair-") + stamp + u'-' + QString::number(n);
        if (!QFile::copy(path, copy))
            return Status::failure(QStringLiteral("无法保留副本 %1，未作修改").arg(copy));
        QFile copied(copy);
        if (!copied.open(QIODevice::ReadWrite) || !SyncToDisk(copied))
            return Status::failure(QStringLiteral("无法保留副本 %1，未作修改").arg(copy));
        report.copies.append(copy);
        return {};
    };
    // The staff file is copied once, before its first change, whichever mends are due.
    if (header || !recordNos.empty() || structure.leftover > 0) {
        if (Status s = keepCopy(StaffFile::PathIn(dataDir)); !s)
            return R::failure(s.error());
        StaffFile staff(dataDir);
        if (Status s = staff.Open(); !s)
            return R::failure(s.error());
        for (const int r : recordNos) {
            StaffRecord record = staff.Read(r);
            record.recordNo = static_cast<std::int16_t>(r);
            if (Status s = staff.Write(r, record); !s)
                return R::failure(s.error());
        }
        if (structure.leftover > 0) {
            // The truncation is synced before the header is written, so the header never stands
            // over records that are still to be removed.
            if (Status s = staff.Raw().Truncate(kept); !s)
                return R::failure(s.error());
            if (Status s = staff.Raw().Sync(); !s)
                return R::failure(s.error());
        }
        // The header last: until it is right, nothing beyond it is used.
        if (header) {
            if (Status s = staff.WriteHeader(*header); !s)
                return R::failure(s.error());
        }
    }
    // The attendance file is shortened to match only when no fault names attendance without staff,
    // and only when it is longer than kept. If it fails to open, this step is skipped without a
    // refusal.
    if (structure.leftover > 0 && !attendanceBeyond) {
        AttendanceFile attendance(dataDir);
        if (attendance.Open() && attendance.Raw().RecordCount() > kept) {
            if (Status s = keepCopy(AttendanceFile::PathIn(dataDir)); !s)
                return R::failure(s.error());
            if (Status s = attendance.Raw().Truncate(kept); !s)
                return R::failure(s.error());
            if (Status s = attendance.Raw().Sync(); !s)
                return R::failure(s.error());
        }
    }
    // Computed again after the mends, so a pair made sound by them can now have its missing
    // changes replayed.
    const Result<std::vector<UnappliedChange>> missing = unapplied();
    if (!missing)
        return R::failure(missing.error());
    if (!missing->empty()) {
        // Replaying writes attendance records, so a copy of the attendance file is kept first.
        if (Status s = keepCopy(AttendanceFile::PathIn(dataDir)); !s)
            return R::failure(s.error());
        if (Status s = ReplayChanges(dataDir, *missing); !s)
            return R::failure(s.error());
        for (const UnappliedChange &u : *missing)
            report.mended.append(u.description);
    }
    // left comes from a fresh inspection of the files as written, not from the earlier list of
    // faults.
    report.left = InspectRegister(dataDir).faults;
    return report;
}

} // namespace kq::reg
