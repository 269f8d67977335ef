/*
 * Appends remark texts to the end of KQ_BZ.DAT and reads them back by pointer through one DataFile
 * handle. Open or OpenReadOnly must set that handle first; Append and Read both return early while
 * it is unset.
 */
#include "core/records/Remarks.h"

#include "core/records/Codepage.h"
#include "core/records/FileSync.h"

#include <QDir>

namespace kq {

RemarksFile::RemarksFile(const QString &dataDir) : m_path(PathIn(dataDir)) {}

QString RemarksFile::PathIn(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("KQ_BZ.DAT"));
}

Status RemarksFile::Open()
{
    return m_file.Open(m_path);
}

Status RemarksFile::OpenReadOnly()
{
    return m_file.OpenReadOnly(m_path);
}

Result<std::int32_t> RemarksFile::Append(const QString &text)
{
    if (!m_file)
        return Result<std::int32_t>::failure(QStringLiteral("备注文件未打开"));
    const QByteArray bytes = EncodeText(text);
    const int length = CharacterCount(bytes);
    if (length > kMaxRemarkCharacters)
        return Result<std::int32_t>::failure(QStringLiteral("备注不能超过 99 个字符！"));
    // Positions count from 1. Appending 3 characters to a 250-byte file gives position 251 and
    // pointer 25103.
    const qint64 position = m_file->size() + 1;
    if (position > kMaxRemarkPosition)
        return Result<std::int32_t>::failure(QStringLiteral("备注文件已满，无法再保存备注！"));
    ProbeWrite(*m_file, position - 1, bytes);
    if (!m_file->seek(position - 1) || m_file->write(bytes) != bytes.size() || !SyncToDisk(*m_file)) {
        const QString reason = m_file->errorString();
        // No part of a refused remark stays at the end of the file.
        m_file->resize(position - 1);
        return Result<std::int32_t>::failure(QStringLiteral("无法写入备注文件：%1").arg(reason));
    }
    return static_cast<std::int32_t>(position * 100 + length);
}

QString RemarksFile::Read(std::int32_t pointer) const
{
    if (pointer <= 0 || !m_file)
        return {};
    // Pointer 25103 splits into position 251 and length 3. A length of 0, as in 25100, or a
    // position at or past the end of the file reads as empty.
    const qint64 position = pointer / 100;
    const int length = pointer - static_cast<std::int32_t>(position * 100);
    if (length == 0 || position - 1 >= m_file->size() || !m_file->seek(position - 1))
        return {};
    // A code page 936 character takes one or two bytes, so 2 × length bytes cover the text. The
    // view is then cut to exactly `length` characters, which drops the start of the next remark.
    const QByteArray bytes = m_file->read(2LL * length);
    return DecodeText(QByteArrayView(bytes).first(ByteLengthOfCharacters(bytes, length)));
}

} // namespace kq
