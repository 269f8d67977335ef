#pragma once

#include "core/records/Result.h"
#include "core/records/Staff.h"

#include <QHash>
#include <QString>
#include <QVarLengthArray>

#include <optional>
#include <vector>

namespace kq::staff {

// The staff numbers of a register, indexed: the lookups of the clock-in
// terminal, the staff editor's duplicate check and the tool's imports run
// on every entry, where a scan of the register each time made a bulk
// import quadratic. Records 1 to the last indexed are held, the header and
// deleted records included, so that a lookup answers exactly as
// StaffFile::Find over the same range.
class StaffNumberIndex final
{
public:
    // Indexes records 1 to `last` of `staff` as the file now holds them.
    void Build(const StaffFile &staff, int last);
    int Last() const { return static_cast<int>(m_keys.size()) - 1; }

    // The first record from `from` to the last indexed whose stripped staff
    // number equals the stripped `number`.
    std::optional<int> Find(const QString &number, int from = 1) const;

    // Record n (at most one past the last indexed) now holds `number`.
    void Set(int n, const QString &number);

private:
    void Unset(int n);

    // m_keys[n] is record n's stripped number; m_byKey holds, for each
    // number, the record numbers that carry it, lowest first. Nearly every
    // number has one record: it is kept without an allocation of its own.
    using Records = QVarLengthArray<int, 1>;
    std::vector<QString> m_keys{QString()};
    QHash<QString, Records> m_byKey;
};

// Why a typed or imported staff number names nobody to punch for.
enum class LookupError {
    TooLong,  // more than the attendance key's 10 characters
    Unknown,  // no live member has that number
    Unpaired, // the member's RecordNo names no attendance record
};

} // namespace kq::staff

template <> struct kq::ErrorAreaOf<kq::staff::LookupError>
{
    static constexpr ErrorArea value = ErrorArea::Lookup;
};

namespace kq::staff {

// The longest number the clock-in terminal takes: the attendance key's width.
inline constexpr int kMaxPunchNumberLength = 10;

// A member a punch is for: the staff record and its attendance record.
struct PunchMember final
{
    int staffRecord = 0;
    int attendanceRecord = 0;
};

// The clock-in terminal's lookup of a number, typed or imported (stripped
// first): at most 10 characters, the first record from 2 with that number,
// not the deletion mark, paired with an attendance record.
Result<PunchMember> LookUpPunchMember(const StaffNumberIndex &index, const StaffFile &staff,
                                      const QString &number);

} // namespace kq::staff
