#include "core/records/RecordFile.h"

#include "core/records/FileSync.h"
#include "core/records/RegularFile.h"

#include <QDir>

#include <algorithm>
#include <atomic>
#include <cstring>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <unistd.h>
#endif

namespace kq {

namespace {
std::atomic<WriteProbe> g_writeProbe{nullptr};
} // namespace

void SetWriteProbe(WriteProbe probe)
{
    g_writeProbe.store(probe);
}

void ProbeWrite(QFile &file, qint64 offset, QByteArrayView bytes)
{
    if (const WriteProbe probe = g_writeProbe.load())
        probe(file, offset, bytes);
}

RecordFile::RecordFile(QString path, int recordLength) : m_path(std::move(path)), m_recordLength(recordLength)
{}

RecordFile::~RecordFile()
{
    Close();
}

Status DataFile::Reopen(const QString &path, QIODevice::OpenMode mode)
{
    Close();
    auto file = std::make_unique<QFile>(path);
    if (!file->open(mode))
        return Status::failure(QStringLiteral("无法打开文件 %1：%2").arg(path, file->errorString()));
    m_file = std::move(file);
    return {};
}

Status DataFile::Open(const QString &path)
{
    if (IsLink(path))
        return Status::failure(QStringLiteral("%1 是符号链接，不写入（会写到数据目录以外）；请换成文件本身")
                                   .arg(QDir::toNativeSeparators(path)));
    // Unbuffered: a refused write (a full disk) is seen at the write that
    // made it, not at some later flush, and can be undone there.
    return Reopen(path, QIODevice::ReadWrite | QIODevice::Unbuffered);
}

Status DataFile::Create(const QString &path)
{
    Close();
    auto file = std::make_unique<QFile>();
    if (Status s = CreateNewFile(*file, path); !s)
        return s;
    m_file = std::move(file);
    return {};
}

Status DataFile::OpenReadOnly(const QString &path)
{
    return Reopen(path, QIODevice::ReadOnly);
}

void DataFile::Close()
{
    if (m_file) {
        m_file->close();
        m_file.reset();
    }
}

Status RecordFile::Open()
{
    Close();
    return m_file.Open(m_path);
}

Status RecordFile::Create()
{
    Close();
    return m_file.Create(m_path);
}

Status RecordFile::OpenReadOnly()
{
    Close();
    return m_file.OpenReadOnly(m_path);
}

bool RecordFile::IsOpen() const
{
    return m_file.IsOpen();
}

void RecordFile::Close()
{
    // Nobody is left to tell when this fails: the batch's owner syncs and
    // reports before closing; this only narrows a power cut's loss.
    if (m_file && m_unsynced)
        SyncToDisk(*m_file);
    m_unsynced = false;
    m_file.Close();
}

FileId RecordFile::Id() const
{
    return m_file ? IdOfOpenFile(*m_file) : FileId{};
}

qint64 RecordFile::SizeInBytes() const
{
    return m_file ? m_file->size() : 0;
}

qint64 RecordFile::RecordCount() const
{
    const qint64 size = SizeInBytes();
    return (size + m_recordLength - 1) / m_recordLength;
}

QByteArray RecordFile::Read(qint64 recordNo) const
{
    return ReadBlock(recordNo, 1);
}

namespace {
// Reads up to `length` bytes at `offset` and gives how many it got (fewer at
// the end of the file, -1 on an error). One system call per read where the
// system reads at an offset: no seek, no size query, and no read-ahead buffer
// of Qt's that a scattered single record would fill for nothing.
qint64 ReadAt(QFile &file, qint64 offset, char *data, qint64 length)
{
#ifdef Q_OS_UNIX
    const int handle = file.handle();
    if (handle >= 0) {
        qint64 got = 0;
        while (got < length) {
            const ssize_t n = ::pread(handle, data + got, static_cast<size_t>(length - got),
                                      static_cast<off_t>(offset + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return got > 0 ? got : -1;
            if (n == 0)
                break;
            got += n;
        }
        return got;
    }
#endif
    // Seeking past the end is allowed and the read then gives nothing.
    if (!file.seek(offset))
        return -1;
    return file.read(data, length);
}
} // namespace

QByteArray RecordFile::ReadBlock(qint64 first, int count) const
{
    QByteArray block;
    ReadBlock(first, count, block);
    return block;
}

void RecordFile::ReadBlock(qint64 first, int count, QByteArray &block) const
{
    const qint64 length = static_cast<qint64>(std::max(count, 0)) * m_recordLength;
    block.resize(length);
    qint64 got = 0;
    if (m_file && first >= 1 && count >= 1)
        got = ReadAt(*m_file, (first - 1) * m_recordLength, block.data(), length);
    std::fill(block.begin() + std::clamp<qint64>(got, 0, length), block.end(), '\0');
}

Status RecordFile::WriteUnsynced(qint64 recordNo, const QByteArray &record)
{
    if (!m_file)
        return Status::failure(QStringLiteral("文件未打开：%1").arg(m_path));
    if (recordNo < 1 || record.size() != m_recordLength)
        return Status::failure(QStringLiteral("记录号无效：%1").arg(recordNo));
    const qint64 offset = (recordNo - 1) * m_recordLength;
    const qint64 before = m_file->size();
    ProbeWrite(*m_file, offset, record);
    // Records skipped over when extending the file must read as zero; a
    // seek past the end followed by a write leaves a hole of zeros.
    if (!m_file->seek(offset) || m_file->write(record) != m_recordLength || !m_file->flush()) {
        const QString reason = m_file->errorString();
        // A record the disk took only in part must not stay behind as a
        // short last record.
        if (m_file->size() > before)
            m_file->resize(before);
        return Status::failure(QStringLiteral("无法写入文件 %1：%2").arg(m_path, reason));
    }
    return {};
}

Status RecordFile::WriteBlockUnsynced(qint64 first, const QByteArray &records)
{
    if (!m_file)
        return Status::failure(QStringLiteral("文件未打开：%1").arg(m_path));
    if (first < 1 || records.isEmpty() || records.size() % m_recordLength != 0)
        return Status::failure(QStringLiteral("记录号无效：%1").arg(first));
    const qint64 offset = (first - 1) * m_recordLength;
    const qint64 before = m_file->size();
    ProbeWrite(*m_file, offset, records);
    if (!m_file->seek(offset) || m_file->write(records) != records.size() || !m_file->flush()) {
        const QString reason = m_file->errorString();
        // As for a single record: what the disk took of a refused block
        // must not stay behind at the end of the file.
        if (m_file->size() > before)
            m_file->resize(before);
        return Status::failure(QStringLiteral("无法写入文件 %1：%2").arg(m_path, reason));
    }
    return {};
}

Result<bool> RecordFile::CopyBlockUnsynced(qint64 first, int sourceHandle, qint64 sourceOffset, qint64 bytes)
{
    using R = Result<bool>;
    if (!m_file)
        return R::failure(QStringLiteral("文件未打开：%1").arg(m_path));
    if (first < 1 || bytes <= 0 || bytes % m_recordLength != 0 || sourceOffset < 0)
        return R::failure(QStringLiteral("记录号无效：%1").arg(first));
#ifdef Q_OS_LINUX
    if (!m_file->flush())
        return R::failure(QStringLiteral("无法写入文件 %1：%2").arg(m_path, m_file->errorString()));
    const qint64 before = m_file->size();
    loff_t in = sourceOffset;
    loff_t out = (first - 1) * m_recordLength;
    qint64 done = 0;
    while (done < bytes) {
        const ssize_t n = ::copy_file_range(sourceHandle, &in, m_file->handle(), &out,
                                            static_cast<size_t>(bytes - done), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = errno;
            if (done == 0 && (n == 0 || error == EXDEV || error == ENOSYS || error == EOPNOTSUPP ||
                              error == EINVAL || error == EBADF))
                return false;
            // As for a write: what the disk took of a refused block must not
            // stay behind at the end of the file.
            if (m_file->size() > before)
                m_file->resize(before);
            return R::failure(QStringLiteral("无法写入文件 %1：%2")
                                  .arg(m_path, n == 0 ? QStringLiteral("源文件比预期的短")
                                                      : QString::fromLocal8Bit(std::strerror(error))));
        }
        done += n;
    }
    return true;
#else
    Q_UNUSED(sourceHandle)
    return false;
#endif
}

Status RecordFile::Write(qint64 recordNo, const QByteArray &record)
{
    if (Status s = WriteUnsynced(recordNo, record); !s)
        return s;
    if (!m_deferredSync)
        return Sync();
    m_unsynced = true;
    return {};
}

Status RecordFile::Truncate(qint64 records)
{
    if (!m_file)
        return Status::failure(QStringLiteral("文件未打开：%1").arg(m_path));
    if (m_file->size() > records * m_recordLength && !m_file->resize(records * m_recordLength))
        return Status::failure(QStringLiteral("无法写入文件 %1：%2").arg(m_path, m_file->errorString()));
    return {};
}

Status RecordFile::Sync()
{
    if (!m_file)
        return Status::failure(QStringLiteral("文件未打开：%1").arg(m_path));
    if (!SyncToDisk(*m_file))
        return Status::failure(QStringLiteral("无法写入文件 %1：%2").arg(m_path, m_file->errorString()));
    m_unsynced = false;
    return {};
}

} // namespace kq
