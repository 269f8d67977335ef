#include "core/records/BlockReader.h"

#include <algorithm>

namespace kq {

BlockReader::BlockReader(const RecordFile &file, qint64 blockBytes)
    : m_file(file), m_perBlock(static_cast<int>(std::max<qint64>(1, blockBytes / file.RecordLength())))
{}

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
    const bool sequential = m_previous < 0 || recordNo == m_previous + 1;
    m_previous = recordNo;
    if (m_first == 0 || recordNo < m_first || recordNo >= m_first + m_count) {
        const int count = sequential ? m_perBlock : 1;
        m_file.ReadBlock(recordNo, count, m_buffer);
        m_first = recordNo;
        m_count = count;
    }
    return QByteArrayView(m_buffer).sliced((recordNo - m_first) * length, length);
}

} // namespace kq
