#include "core/records/Staff.h"

#include "core/records/Bytes.h"
#include "core/records/Codepage.h"
#include "core/records/FieldCatalogue.h"
#include "core/records/Text.h"

#include <QDir>

#include <algorithm>

namespace kq {

namespace {
// The stripped field equals `wanted`, decided on the bytes while they are
// plain ASCII (as staff numbers nearly always are): before the first byte of
// a double-byte character each byte is its own character. None when such a
// byte comes first; the decoder has to answer then.
std::optional<bool> AsciiKeyMatches(QByteArrayView field, QStringView wanted)
{
    qsizetype k = 0;
    for (const char ch : field) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80)
            return std::nullopt;
        if (b <= 32)
            continue;
        if (k >= wanted.size() || wanted[k].unicode() != b)
            return false;
        ++k;
    }
    return k == wanted.size();
}

constexpr const StaffField &kNumberField = StaffFieldNamed("staff_number");
constexpr const StaffField &kRecordNoField = StaffFieldNamed("record_no");
} // namespace

StaffRecord StaffRecord::FromBytes(const QByteArray &bytes)
{
    QByteArray b = bytes.left(kStaffRecordLength);
    b.append(QByteArray(kStaffRecordLength - b.size(), '\0'));
    StaffRecord r;
    for (const StaffField &f : kStaffFields)
        f.Decode(b, r);
    return r;
}

QByteArray StaffRecord::ToBytes() const
{
    QByteArray b(kStaffRecordLength, '\0');
    for (const StaffField &f : kStaffFields)
        f.Encode(*this, b);
    return b;
}

QString StaffRecord::Key() const
{
    return StripSpaces(staffNumber);
}

bool StaffRecord::IsDeleted() const
{
    return Key() == kDeletedMark;
}

bool StaffRecord::IsLive() const
{
    const QString key = Key();
    return !key.isEmpty() && key != kDeletedMark;
}

StaffFile::StaffFile(const QString &dataDir) : m_file(PathIn(dataDir), kStaffRecordLength) {}

QString StaffFile::PathIn(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("RD_XX.DAT"));
}

int StaffFile::LastRecordNo() const
{
    const int n = Read(1).recordNo;
    return n < 1 ? 1 : n;
}

Status StaffFile::WriteHeader(int lastRecordNo)
{
    QByteArray header(kStaffRecordLength, '\0');
    PutI16(header, kRecordNoField.offset, static_cast<std::int16_t>(lastRecordNo));
    return m_file.Write(1, header);
}

StaffRecord StaffFile::Read(int recordNo) const
{
    return StaffRecord::FromBytes(m_file.Read(recordNo));
}

Status StaffFile::Write(int recordNo, const StaffRecord &record)
{
    return m_file.Write(recordNo, record.ToBytes());
}

std::optional<int> StaffFile::Find(const QString &number, int from, int last) const
{
    const QString wanted = StripSpaces(number);
    // Only the number field is decoded: a lookup runs on every punch, over
    // registers of tens of thousands of members.
    constexpr int kChunk = 512;
    for (int first = from; first <= last; first += kChunk) {
        const int count = std::min(kChunk, last - first + 1);
        const QByteArray block = m_file.ReadBlock(first, count);
        for (int i = 0; i < count; ++i) {
            const auto field = QByteArrayView(block).sliced(
                qsizetype(i) * kStaffRecordLength + kNumberField.offset, kNumberField.width);
            const std::optional<bool> quick = AsciiKeyMatches(field, wanted);
            if (quick ? *quick : StripSpaces(DecodeText(field)) == wanted)
                return first + i;
        }
    }
    return std::nullopt;
}

} // namespace kq
