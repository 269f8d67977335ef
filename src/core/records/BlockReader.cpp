#include "core/records/BlockReader.h"

#include <algorithm>

#ifdef Q_OS_UNIX
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace kq {

namespace {
// What a windowed scan keeps mapped at a time: the process's memory grows
// by this much at most, whatever the file's size.
constexpr qint64 kWindowBytes = 4 * 1024 * 1024;
} // namespace

BlockReader::BlockReader(const RecordFile &file, qint64 blockBytes, Source source)
    : m_file(file), m_perBlock(static_cast<int>(std::max<qint64>(1, blockBytes / file.RecordLength()))),
      m_source(source)
{}

BlockReader::~BlockReader()
{
    Unmap();
}

void BlockReader::Unmap()
{
    if (!m_map)
        return;
#ifdef Q_OS_UNIX
    ::munmap(const_cast<uchar *>(m_map), static_cast<size_t>(m_mapBytes));
#else
    m_mapped->unmap(const_cast<uchar *>(m_map));
#endif
    m_map = nullptr;
    m_mapBytes = 0;
}

bool BlockReader::MapAt(qint64 start, qint64 bytes)
{
    Unmap();
#ifdef Q_OS_UNIX
    // A window is set up in one call: a scan touching a few bytes of every
    // record would otherwise take a fault every few pages. The whole file,
    // mapped for its bytes to be copied by the system, is never touched.
    const int flags = m_source == Source::Windows ? MAP_SHARED | MAP_POPULATE : MAP_SHARED;
    void *map = ::mmap(nullptr, static_cast<size_t>(bytes), PROT_READ, flags, m_mapped->handle(), start);
    if (map == MAP_FAILED)
        return false;
    m_map = static_cast<const uchar *>(map);
#else
    m_map = m_mapped->map(start, bytes);
    if (!m_map)
        return false;
#endif
    m_mapStart = start;
    m_mapBytes = bytes;
    return true;
}

void BlockReader::OpenMapping()
{
    auto mapped = std::make_unique<QFile>(m_file.Path());
    m_fileBytes = m_file.SizeInBytes();
    if (m_fileBytes <= 0 || !mapped->open(QIODevice::ReadOnly)) {
        m_source = Source::Read; // nothing to map: it is read
        return;
    }
    m_mapped = std::move(mapped);
    if (m_source == Source::Mapped && !MapAt(0, m_fileBytes))
        m_source = Source::Read;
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
    if (m_source != Source::Read && !m_mapped)
        OpenMapping();
    // A record the file holds whole; one it cuts short is read, as zeros
    // where it has no bytes.
    if (const qint64 offset = (recordNo - 1) * length;
        m_source != Source::Read && recordNo >= 1 && offset + length <= m_fileBytes) {
        if (m_map && offset >= m_mapStart && offset + length <= m_mapStart + m_mapBytes)
            return QByteArrayView(m_map + (offset - m_mapStart), length);
        if (m_source == Source::Windows) {
#ifdef Q_OS_UNIX
            const qint64 page = ::sysconf(_SC_PAGESIZE);
#else
            const qint64 page = 64 * 1024; // the allocation granularity
#endif
            const qint64 start = offset / page * page;
            if (MapAt(start, std::min(std::max(kWindowBytes, offset + length - start), m_fileBytes - start)))
                return QByteArrayView(m_map + (offset - m_mapStart), length);
            m_source = Source::Read;
        }
    }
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
