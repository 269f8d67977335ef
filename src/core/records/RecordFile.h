#pragma once

#include "core/records/FileId.h"
#include "core/records/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <memory>

namespace kq {

// The handle every data file is opened through, the same way for each: for
// writing (a missing file is created) or for reading only (nothing is
// created). A failure's message names the file and the system's reason.
// Used as a pointer to the open QFile; it is null while closed.
class DataFile final
{
public:
    // Reopens for reading and writing, creating an empty file when missing.
    // A symbolic link under the name is refused: writing through it would
    // change a file outside the data directory.
    Status Open(const QString &path);
    // Creates the file, empty, for reading and writing; refuses a name
    // already taken (a leftover, or a link planted under it).
    Status Create(const QString &path);
    // Reopens an existing file for reading only.
    Status OpenReadOnly(const QString &path);
    bool IsOpen() const { return m_file && m_file->isOpen(); }
    void Close();

    explicit operator bool() const { return m_file != nullptr; }
    QFile *operator->() const { return m_file.get(); }
    QFile &operator*() const { return *m_file; }

private:
    Status Reopen(const QString &path, QIODevice::OpenMode mode);

    std::unique_ptr<QFile> m_file;
};

// A kill test's way into the writes of the data files: when set, it is
// called just before each write with the open file, the offset and the bytes,
// and may put part of them on the disk and end the process there, as a kill
// or a power cut can in the middle of a write. Never set in the program.
using WriteProbe = void (*)(QFile &file, qint64 offset, QByteArrayView bytes);
void SetWriteProbe(WriteProbe probe);
void ProbeWrite(QFile &file, qint64 offset, QByteArrayView bytes);

// A file of fixed-length records numbered from 1. A record read beyond the
// end of the file, or cut short by it, reads as zero bytes where it has none.
// Every write is one whole record at its offset, pushed to the disk before
// the call returns.
class RecordFile final
{
public:
    RecordFile(QString path, int recordLength);
    ~RecordFile();
    RecordFile(const RecordFile &) = delete;
    RecordFile &operator=(const RecordFile &) = delete;

    // Opens for reading and writing, creating an empty file when missing;
    // refuses a symbolic link under the name.
    Status Open();
    // Creates the file for reading and writing, only when the name is free.
    Status Create();
    // Opens an existing file for reading only, creating nothing.
    Status OpenReadOnly();
    bool IsOpen() const;
    void Close();

    const QString &Path() const { return m_path; }
    // The file the open handle holds; invalid while closed.
    FileId Id() const;
    int RecordLength() const { return m_recordLength; }
    qint64 SizeInBytes() const;
    // Number of records the file holds (a short last record counts).
    qint64 RecordCount() const;

    QByteArray Read(qint64 recordNo) const;
    // `count` records from `first` in one read, zero where the file has none.
    QByteArray ReadBlock(qint64 first, int count) const;
    // The same into `block`, whose storage is kept from one call to the next
    // (a scan's buffer).
    void ReadBlock(qint64 first, int count, QByteArray &block) const;
    // Writes the record and pushes it to the disk.
    Status Write(qint64 recordNo, const QByteArray &record);
    // Writes without pushing to the disk, for bulk rewrites that sync once.
    Status WriteUnsynced(qint64 recordNo, const QByteArray &record);
    // Whole records from `first` in one write, without pushing to the disk:
    // for files rebuilt from start to end that sync once.
    Status WriteBlockUnsynced(qint64 first, const QByteArray &records);
    // The same for `bytes` of whole records that lie at `sourceOffset` in the
    // open file `sourceHandle`, copied by the system from file to file
    // without passing through the process. False, with nothing written, where
    // the system cannot copy between those two files; the caller then writes.
    Result<bool> CopyBlockUnsynced(qint64 first, int sourceHandle, qint64 sourceOffset, qint64 bytes);
    Status Sync();
    // Cuts the file to its first `records` records (nothing when shorter).
    Status Truncate(qint64 records);

    // While deferred, Write() hands each whole record to the system (a crash
    // of the program loses nothing) without waiting for the disk; Sync()
    // pushes them all, and closing does so too. For bulk adds that report
    // nothing to anyone until they have synced.
    void SetDeferredSync(bool deferred) { m_deferredSync = deferred; }
    bool DeferredSync() const { return m_deferredSync; }
    // Writes handed over since the last sync.
    bool HasUnsyncedWrites() const { return m_unsynced; }

private:
    QString m_path;
    int m_recordLength;
    DataFile m_file;
    bool m_deferredSync = false;
    bool m_unsynced = false;
};

} // namespace kq
