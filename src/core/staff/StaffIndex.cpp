/*
 * Indexes the staff numbers of a register by their stripped text, so that lookups do not scan the
 * file. Build reads records in blocks of 512 and decodes only the number field of each. Find
 * binary-searches the sorted record list of one key. Set keeps the index in step after a record is
 * written, first removing the record's old key through Unset. LookUpPunchMember finds a candidate
 * through the index, then reads the record again to confirm it before returning its attendance
 * pair.
 */
#include "core/staff/StaffIndex.h"

#include "core/records/Codepage.h"
#include "core/records/FieldCatalogue.h"
#include "core/records/Text.h"

#include <algorithm>

namespace kq::staff {

namespace {
constexpr const StaffField &kNumberField = StaffFieldNamed("staff_number");

// The stripped staff number of a record's bytes, decoding that field alone.
QString NumberKeyAt(const QByteArray &records, int index)
{
    // Record `index` of the block starts at index * kStaffRecordLength; only the number field's
    // bytes are decoded.
    return DecodeStrippedText(QByteArrayView(records).sliced(
        qsizetype(index) * kStaffRecordLength + kNumberField.offset, kNumberField.width));
}
} // namespace

void StaffNumberIndex::Build(const StaffFile &staff, int last)
{
    // Slot 0 is never a record, and Last() is the vector's size minus one; a negative `last` gives
    // just slot 0, so Last() is 0.
    m_keys.assign(std::size_t(std::max(last, 0)) + 1, QString());
    m_byKey.clear();
    m_byKey.reserve(last);
    constexpr int kChunk = 512;
    // With last = 1000, the blocks are records 1–512 (512 records) and 513–1000 (488 records).
    for (int first = 1; first <= last; first += kChunk) {
        const int count = std::min(kChunk, last - first + 1);
        const QByteArray block = staff.Raw().ReadBlock(first, count);
        for (int i = 0; i < count; ++i) {
            const int n = first + i;
            m_keys[std::size_t(n)] = NumberKeyAt(block, i);
            m_byKey[m_keys[std::size_t(n)]].push_back(n); // n rises: each list stays in order
        }
    }
}

std::optional<int> StaffNumberIndex::Find(const QString &number, int from) const
{
    const auto found = m_byKey.constFind(StripSpaces(number));
    if (found == m_byKey.cend())
        return std::nullopt;
    // Each list is sorted, so lower_bound gives the first record at or after `from`.
    const auto first = std::lower_bound(found->begin(), found->end(), from);
    if (first == found->end())
        return std::nullopt;
    return *first;
}

void StaffNumberIndex::Unset(int n)
{
    const auto found = m_byKey.find(m_keys[std::size_t(n)]);
    if (found == m_byKey.end())
        return;
    Records &numbers = *found;
    numbers.erase(std::remove(numbers.begin(), numbers.end(), n), numbers.end());
    // An emptied list is dropped so that Find on that key fails outright.
    if (numbers.empty())
        m_byKey.erase(found);
}

void StaffNumberIndex::Set(int n, const QString &number)
{
    // Only an indexed record or the next one can be set, which keeps m_keys dense.
    if (n < 1 || n > Last() + 1)
        return;
    if (n == Last() + 1)
        m_keys.emplace_back();
    else
        Unset(n);
    m_keys[std::size_t(n)] = StripSpaces(number);
    Records &numbers = m_byKey[m_keys[std::size_t(n)]];
    // The record goes in at its sorted place, keeping each list lowest-first.
    numbers.insert(std::lower_bound(numbers.begin(), numbers.end(), n), n);
}

Result<PunchMember> LookUpPunchMember(const StaffNumberIndex &index, const StaffFile &staff,
                                      const QString &number)
{
    const QString key = StripSpaces(number);
    if (key.size() > kMaxPunchNumberLength)
        return Result<PunchMember>::failure(LookupError::TooLong, QStringLiteral("没有这个职工工号"));
    // A deleted record carries the deletion mark as its number: nobody's.
    const std::optional<int> found = key.isEmpty() || key == kDeletedMark ? std::nullopt : index.Find(key, 2);
    if (!found)
        return Result<PunchMember>::failure(LookupError::Unknown, QStringLiteral("没有这个职工工号"));
    const StaffRecord record = staff.Read(*found);
    // An index older than the file (another writer changed the number) is
    // no answer.
    if (record.Key() != key)
        return Result<PunchMember>::failure(LookupError::Unknown, QStringLiteral("没有这个职工工号"));
    const int pair = record.recordNo;
    // A RecordNo of 1 names the attendance header, and 0 names nothing.
    if (pair < 2)
        return Result<PunchMember>::failure(
            LookupError::Unpaired,
            QStringLiteral("职工记录 %1 没有配对的考勤记录（RecordNo %2）").arg(*found).arg(pair));
    return PunchMember{*found, pair};
}

} // namespace kq::staff
