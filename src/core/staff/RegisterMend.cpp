#include "core/staff/RegisterMend.h"

#include "core/ports/Prompter.h"
#include "core/shell/Startup.h"
#include "core/staff/Compaction.h"

namespace kq::staff {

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
    if (lock.Take() != InstanceLock::Outcome::Taken)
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
    if (lock.Take() != InstanceLock::Outcome::Taken) {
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

} // namespace kq::staff
