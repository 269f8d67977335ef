#pragma once

#include "core/records/RecordFile.h"

#include <QByteArray>
#include <QByteArrayView>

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
class BlockReader final
{
public:
    static constexpr qint64 kBlockBytes = 64 * 1024;

    explicit BlockReader(const RecordFile &file, qint64 blockBytes = kBlockBytes);

    // The record's bytes, valid until the next call.
    QByteArrayView At(qint64 recordNo);
    // Forgets the buffer (after the file was written).
    void Reset();

    int RecordsPerBlock() const { return m_perBlock; }

private:
    const RecordFile &m_file;
    int m_perBlock;
    QByteArray m_buffer;
    qint64 m_first = 0; // record number of the buffer's first record, 0 when empty
    int m_count = 0;
    qint64 m_previous = -1;
};

} // namespace kq
