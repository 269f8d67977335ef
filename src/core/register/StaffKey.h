#pragma once

#include "core/records/Attendance.h"
#include "core/records/Codepage.h"
#include "core/records/Staff.h"
#include "core/records/Text.h"

#include <QByteArrayView>
#include <QString>

#include <algorithm>
#include <array>

namespace kq::reg {

// A key field (a staff number, or an attendance record's key) stripped of
// spaces and control bytes, as StripSpaces(DecodeText(field)) reads it. Staff
// numbers are nearly always plain ASCII: then the kept bytes are the key,
// and neither the converter nor a QString is needed to compare two of them.
// A field with any byte of 0x80 or more keeps the decoded text instead. The
// register's check and the compaction read every key of a register this way.
class StaffKey final
{
public:
    explicit StaffKey(QByteArrayView field)
    {
        m_ascii = field.size() <= kCapacity && std::all_of(field.begin(), field.end(), [](char ch) {
                      return static_cast<unsigned char>(ch) < 0x80;
                  });
        if (!m_ascii) {
            m_text = StripSpaces(DecodeText(field));
            return;
        }
        for (const char ch : field) {
            if (static_cast<unsigned char>(ch) > 32)
                m_bytes[m_size++] = ch;
        }
    }

    bool IsEmpty() const { return m_ascii ? m_size == 0 : m_text.isEmpty(); }
    bool IsDeletedMark() const
    {
        return m_ascii ? QByteArrayView(m_bytes.data(), m_size) == QByteArrayView("***")
                       : m_text == kDeletedMark;
    }
    bool IsLive() const { return !IsEmpty() && !IsDeletedMark(); }

    QString Text() const { return m_ascii ? QString::fromLatin1(m_bytes.data(), m_size) : m_text; }

    // The key as the attendance record stores it: cut to its width. An
    // ASCII key is one byte a character, so the cut is its first bytes.
    StaffKey AttendanceForm() const
    {
        StaffKey cut;
        if (m_ascii) {
            cut.m_size = std::min(m_size, kAttendanceKeyWidth);
            std::copy_n(m_bytes.begin(), cut.m_size, cut.m_bytes.begin());
        } else {
            cut.m_ascii = false;
            cut.m_text = StripSpaces(DecodeText(EncodeField(m_text, kAttendanceKeyWidth)));
        }
        return cut;
    }

    friend bool operator==(const StaffKey &a, const StaffKey &b)
    {
        if (a.m_ascii && b.m_ascii)
            return QByteArrayView(a.m_bytes.data(), a.m_size) == QByteArrayView(b.m_bytes.data(), b.m_size);
        return a.Text() == b.Text();
    }

private:
    StaffKey() = default;

    bool m_ascii = true;
    static constexpr qsizetype kCapacity = 16; // the widest key field is 12 bytes
    std::array<char, kCapacity> m_bytes{};
    int m_size = 0;
    QString m_text;
};

} // namespace kq::reg
