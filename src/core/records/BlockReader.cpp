/*
 * Hands out records of a RecordFile either from a one-time mapping of the whole file or from a
 * buffer that ReadBlock refills. At tries the mapping first and falls back to the buffer for any
 * record the mapping does not hold whole.
 */
#include "core/records/BlockReader.h"

#include <algorithm>

namespace kq {

BlockReader::BlockReader(const RecordFile &file, qint64 blockBytes, Source source)
    : m_file(file), m_perBlock(static_cast<int>(std::max<qint64>(1, blockBytes / file.RecordLength()))),
      m_source(source)
{}

BlockReader::~BlockReader() = default;

void BlockReader::Map()
{
    // Setting Read before trying means a failed open or map is never retried, and At then serves
    // every record from the buffer.
    m_source = Source::Read; // once: where it cannot be mapped, it is read
    auto mapped = std::make_unique<QFile>(m_file.Path());
    const qint64 bytes = m_file.SizeInBytes();
    if (bytes <= 0 || !mapped->open(QIODevice::ReadOnly))
        return;
    m_map = mapped->map(0, bytes);
    if (!m_map)
        return;
    m_mapBytes = bytes;
    m_mapped = std::move(mapped);
}

void BlockReader::Reset()
{
    m_buffer.clear();
    m_first = 0;
    m_count = 0;
    m_previous = -1;
}

QByteArrayView BlockReader::At(qint64 recordNo)
{
    const int length = m_file.RecordLength();
    if (m_source == Source::Mapped)
        Map();
    // A record the file holds whole; one it cuts short is read, as zeros
    // where it has no bytes.
    if (const qint64 offset = (recordNo - 1) * length;
        m_map && recordNo >= 1 && offset + length <= m_mapBytes)
        return QByteArrayView(m_map + offset, length);
    const bool sequential = m_previous < 0 || recordNo == m_previous + 1;
    m_previous = recordNo;
    // The file is read only for a record outside the buffer: a sequential step fills a whole block
    // starting there, and a jump reads that one record.
    if (m_first == 0 || recordNo < m_first || recordNo >= m_first + m_count) {
        const int count = sequential ? m_perBlock : 1;
        m_file.ReadBlock(recordNo, count, m_buffer);
        m_first = recordNo;
        m_count = count;
    }
    return QByteArrayView(m_buffer).sliced((recordNo - m_first) * length, length);
}

} // namespace kq
