#include "core/register/Repair.h"

#include "core/ports/Prompter.h"
#include "core/records/FileSync.h"
#include "core/records/Staff.h"
#include "core/register/CompactionRecovery.h"
#include "core/register/DataLock.h"
#include "core/register/Inspection.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace kq::reg {

namespace {

// Held by the caller: only the structure is looked at.
std::optional<HeaderMend> MendableNow(const QString &dataDir)
{
    if (InspectCompaction(dataDir).kind != CompactionState::Kind::None)
        return std::nullopt;
    const RegisterStructure structure = InspectRegister(dataDir);
    // A header of 0 or less is mendable too, but it is no trace of an
    // interrupted add: the header record itself was damaged, and an
    // administrator should look before it is written.
    if (structure.Sound() || !structure.headerMendable || structure.header < 1)
        return std::nullopt;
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
    if (lock.Take() != DataLock::Outcome::Taken)
        return std::nullopt;
    return MendableNow(dataDir);
}

QString MendQuestion(const HeaderMend &mend)
{
    return QStringLiteral(
               "职工名册 RD_XX.DAT 的表头只记到第 %1 个记录，第 %2 个记录及以前却都是完整的在册职工"
               "（多半是新增职工时程序被中断）。不修复就不能写入。\n\n"
               "修复先保留 RD_XX.DAT 的副本，再把表头改为 %2，与 kqctl repair --apply 相同。"
               "\n现在修复吗？")
        .arg(mend.header)
        .arg(mend.raisedTo);
}

Result<RepairReport> MendHeader(const QString &dataDir)
{
    using R = Result<RepairReport>;
    DataLock lock(dataDir);
    if (lock.Take() != DataLock::Outcome::Taken) {
        const Status refused = lock.Refusal();
        return R::failure(refused.code(), refused.error());
    }
    if (!MendableNow(dataDir)) {
        // Another writer may have mended it meanwhile; anything else is
        // left to the administrator.
        const Status refused = DamagedRegisterRefusal(dataDir, InspectRegister(dataDir));
        if (refused)
            return RepairReport{};
        return R::failure(refused.code(), refused.error());
    }
    Result<RepairReport> repaired = RepairRegister(dataDir, true);
    if (!repaired)
        return repaired;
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
    if (!mend || !prompter->Ask(MendQuestion(*mend), title, Prompter::Default::Yes))
        return opened;
    if (const Result<RepairReport> mended = MendHeader(dataDir); !mended)
        return Status::failure(mended.code(), mended.error());
    return open();
}

namespace {

QString Stamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

} // namespace

Result<RepairReport> RepairRegister(const QString &dataDir, bool apply)
{
    using R = Result<RepairReport>;
    RepairReport report;
    const QString stamp = Stamp();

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
    case CompactionState::Kind::HalfSwitched:
        report.left.push_back(
            {QStringLiteral("RD_XX.ok"), 0, RegisterErrorName(RegisterError::CompactionBroken),
             QStringLiteral("压缩换上新文件时中断，而剩下的新文件不完整；请从备份恢复 RD_XX.DAT "
                            "和 KQ_JL.DAT，再删除 RD_XX.ok 和 KQ_JL.tem"),
             false, RegisterError::CompactionBroken});
        return report;
    }

    RegisterStructure structure = InspectRegister(dataDir);
    if (!apply && state.kind == CompactionState::Kind::Complete)
        structure = InspectPair(StaffTemporaryIn(dataDir), AttendanceTemporaryIn(dataDir));
    if (structure.headerMendable) {
        report.mended.append(QStringLiteral("RD_XX.DAT 表头的最后记录号 %1 改为 %2（最后一个完整的在册职工）")
                                 .arg(structure.header)
                                 .arg(structure.lastCompletePair));
        if (apply) {
            const QString path = StaffFile::PathIn(dataDir);
            // Two repairs within one second must not refuse for want of a
            // name: the second copy gets a number.
            QString copy = path + QStringLiteral(".repair-") + stamp;
            for (int n = 2; QFileInfo::exists(copy); ++n)
                copy = path + QStringLiteral(".repair-") + stamp + u'-' + QString::number(n);
            if (!QFile::copy(path, copy))
                return R::failure(QStringLiteral("无法保留副本 %1，未作修改").arg(copy));
            {
                QFile kept(copy);
                if (!kept.open(QIODevice::ReadWrite) || !SyncToDisk(kept))
                    return R::failure(QStringLiteral("无法保留副本 %1，未作修改").arg(copy));
            }
            report.copies.append(copy);
            StaffFile staff(dataDir);
            if (Status s = staff.Open(); !s)
                return R::failure(s.error());
            if (Status s = staff.WriteHeader(structure.lastCompletePair); !s)
                return R::failure(s.error());
            structure = InspectRegister(dataDir);
        } else {
            structure.faults.clear();
        }
    }
    report.left = structure.faults;
    return report;
}

} // namespace kq::reg
