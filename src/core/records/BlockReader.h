#pragma once

#include "core/records/RecordFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>

#include <memory>

namespace kq {

// Reads the records of an open RecordFile through a buffer of whole records,
// so that a scan costs one read per block instead of a seek, a size query
// and a read per record. Records read exactly as RecordFile::read gives them:
// zero bytes beyond the end of the file or where a short last record stops.
// A request for the record after the last one asked for (or the first request)
// fills a whole block ahead; a jump elsewhere reads that one record alone, so
// scattered lookups do not drag blocks they never use.
// The reader sees the file as it was when each block was read: it is for
// scans that do not write the file meanwhile.
// Mapped, the whole file is mapped once and a record is handed on where the
// system keeps its pages (Lasting): for a copy the system makes from file
// to file, whose pages the process never touches. Looked at through a
// mapping, a scan of every record costs more than reading it in blocks.
// Only for a caller holding the data directory's lock, since a file cut
// shorter under a mapping ends the process.
class BlockReader final
{
public:
    static constexpr qint64 kBlockBytes = 64 * 1024;
    enum class Source { Read, Mapped };

    explicit BlockReader(const RecordFile &file, qint64 blockBytes = kBlockBytes,
                         Source source = Source::Read);
    ~BlockReader();
    BlockReader(const BlockReader &) = delete;
    BlockReader &operator=(const BlockReader &) = delete;

    // The record's bytes, valid until the next call.
    QByteArrayView At(qint64 recordNo);
    // Forgets the buffer (after the file was written).
    void Reset();
    // Whether `record`, as At gave it, lies in the mapping: it then stays as
    // it is for the reader's life, not only until the next call.
    bool Lasting(QByteArrayView record) const
    {
        return m_map && record.data() >= reinterpret_cast<const char *>(m_map) &&
               record.data() + record.size() <= reinterpret_cast<const char *>(m_map) + m_mapBytes;
    }
    // Where lasting bytes lie in the file, and the file open for reading
    // that the mapping is of (-1 when nothing is mapped).
    qint64 OffsetOf(QByteArrayView lasting) const
    {
        return lasting.data() - reinterpret_cast<const char *>(m_map);
    }
    int MappedHandle() const { return m_mapped ? m_mapped->handle() : -1; }

    int RecordsPerBlock() const { return m_perBlock; }

private:
    void Map();

    const RecordFile &m_file;
    int m_perBlock;
    Source m_source;
    std::unique_ptr<QFile> m_mapped; // the file the mapping is of
    const uchar *m_map = nullptr;    // unmapped with the file
    qint64 m_mapBytes = 0;
    QByteArray m_buffer;
    qint64 m_first = 0; // record number of the buffer's first record, 0 when empty
    int m_count = 0;
    qint64 m_previous = -1;
};

} // namespace kq
