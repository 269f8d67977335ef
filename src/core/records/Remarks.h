#pragma once

#include "core/records/RecordFile.h"
#include "core/records/Result.h"

#include <QString>

#include <cstdint>

namespace kq {

inline constexpr int kMaxRemarkCharacters = 99;
// The last byte position a pointer P * 100 + 99 can still name.
inline constexpr qint64 kMaxRemarkPosition = (2147483647LL - 99) / 100;

// KQ_BZ.DAT: the remark texts one after another, code page 936, no
// separators. A pointer P * 100 + L names L characters from byte P (from 1).
class RemarksFile final
{
public:
    explicit RemarksFile(const QString &dataDir);
    static QString PathIn(const QString &dataDir);

    Status Open();         // creates the file when missing
    Status OpenReadOnly(); // creates nothing
    bool IsOpen() const { return m_file.IsOpen(); }
    void Close() { m_file.Close(); }
    const QString &Path() const { return m_path; }
    // The file the open handle holds; invalid while closed.
    FileId Id() const { return m_file ? IdOfOpenFile(*m_file) : FileId{}; }

    // Appends the text, pushes it to the disk and gives its pointer; refuses
    // a text of more than 99 characters or one the pointer cannot address.
    Result<std::int32_t> Append(const QString &text);
    // The remark of a pointer; empty when it is not positive. A pointer past
    // the end of the file reads the bytes that exist.
    QString Read(std::int32_t pointer) const;

private:
    QString m_path;
    DataFile m_file;
};

} // namespace kq
