/*
 * Implements the codec and lookups of the field tables. Decode and Encode switch on a field's kind
 * and reach the record's value through the matching member pointer, so a table entry alone fixes
 * the offset, width and member. Static assertions check at compile time that every field lies
 * inside its record and that the staff box fields come first, each at its own index. The key and
 * caption lists rely on that order to index the table directly.
 */
#include "core/records/FieldCatalogue.h"

#include "core/records/Bytes.h"
#include "core/records/Codepage.h"

namespace kq {

namespace {
// Each field must start at 0 or later and end at or before `length`; this runs only in constant
// evaluation, for the assertions below.
template <typename Field, size_t N> constexpr bool Inside(const std::array<Field, N> &fields, int length)
{
    for (const Field &f : fields) {
        if (f.offset < 0 || f.End() > length)
            return false;
    }
    return true;
}
static_assert(Inside(kStaffFields, kStaffRecordLength));
static_assert(Inside(kSysParamFields, kSysParamLength));

// A linear search; a negative box matches nothing, so a field whose box is -1 is never returned.
template <typename Field, size_t N> const Field *OfBox(const std::array<Field, N> &fields, int box)
{
    if (box < 0)
        return nullptr;
    for (const Field &f : fields) {
        if (f.box == box)
            return &f;
    }
    return nullptr;
}
} // namespace

template <typename Record> void RecordField<Record>::Decode(const QByteArray &bytes, Record &record) const
{
    switch (kind) {
    case FieldKind::Text:
        record.*text = DecodeText(QByteArrayView(bytes).sliced(offset, width));
        break;
    case FieldKind::Int16:
        record.*number = GetI16(bytes, offset);
        break;
    case FieldKind::Flag:
        // Any byte other than 1 reads as false; Encode writes only 0 or 1 back.
        record.*flag = bytes.at(offset) == 1;
        break;
    }
}

template <typename Record> void RecordField<Record>::Encode(const Record &record, QByteArray &bytes) const
{
    switch (kind) {
    case FieldKind::Text:
        PutBytes(bytes, offset, EncodeField(record.*text, width));
        break;
    case FieldKind::Int16:
        PutI16(bytes, offset, record.*number);
        break;
    case FieldKind::Flag:
        bytes[offset] = record.*flag ? 1 : 0;
        break;
    }
}

// The member functions are defined only in this file, so both record types are instantiated here.
template struct RecordField<StaffRecord>;
template struct RecordField<SysParamRecord>;

const StaffField *StaffFieldOfBox(int box)
{
    return OfBox(kStaffFields, box);
}

const SysParamField *SysParamFieldOfBox(int box)
{
    return OfBox(kSysParamFields, box);
}

QStringList StaffBoxKeys()
{
    QStringList keys;
    for (int box = 0; box < kStaffBoxFields; ++box)
        keys.append(kStaffFields[static_cast<size_t>(box)].Key());
    return keys;
}

QStringList StaffBoxCaptions()
{
    QStringList captions;
    for (int box = 0; box < kStaffBoxFields; ++box)
        captions.append(kStaffFields[static_cast<size_t>(box)].Caption());
    return captions;
}

namespace {
// The boxes come first, each at its own index: the index is the box.
constexpr bool BoxesInOrder()
{
    for (int i = 0; i < static_cast<int>(kStaffFields.size()); ++i) {
        const int expected = i < kStaffBoxFields ? i : -1;
        if (kStaffFields[static_cast<size_t>(i)].box != expected)
            return false;
    }
    return true;
}
static_assert(BoxesInOrder());
} // namespace

} // namespace kq
