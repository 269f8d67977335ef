/*
 * Decodes and encodes the single parameter record of SYS_KQ.DAT, derives the data and snapshot
 * directories from its storage path and database name, and loads or saves it. The record keeps its
 * raw bytes, so encoding starts from them and bytes that no field covers are written back as read.
 * LoadSysParams repairs an out-of-range reader port in place. SaveSysParams rebuilds the file from
 * the new record followed by whatever came after the old first record.
 */
#include "core/records/SysParam.h"

#include "core/records/FieldCatalogue.h"
#include "core/records/RecordFile.h"
#include "core/records/Text.h"
#include "core/records/WholeFile.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

namespace kq {

SysParamRecord SysParamRecord::FromBytes(const QByteArray &bytes)
{
    SysParamRecord r;
    // Short input is padded with zeros, so a missing or cut record decodes every field as zero or
    // blank.
    r.raw = bytes.left(kSysParamLength);
    r.raw.append(QByteArray(kSysParamLength - r.raw.size(), '\0'));
    for (const SysParamField &f : kSysParamFields)
        f.Decode(r.raw, r);
    return r;
}

QByteArray SysParamRecord::ToBytes() const
{
    QByteArray b = raw;
    b.resize(kSysParamLength, '\0');
    // A grace other than 0 says by its sign whether the camera is on.
    SysParamRecord stored = *this;
    // With grace 0 the flag is stored as given. With a grace of 5 or -5 it is stored false, and
    // the sign of the grace carries the camera state.
    stored.cameraOffAtZeroGrace = graceMinutes == 0 && cameraOffAtZeroGrace;
    for (const SysParamField &f : kSysParamFields)
        f.Encode(stored, b);
    return b;
}

int SysParamRecord::GraceMinutesAbs() const
{
    return std::abs(static_cast<int>(graceMinutes));
}

bool DefinesDataDir(const SysParamRecord &record)
{
    return !StripSpaces(record.databaseName).isEmpty() && !NormalizeSpaces(record.storagePath).isEmpty();
}

QString DataDirOf(const SysParamRecord &record)
{
    return NormalizeSpaces(record.storagePath) + QDir::separator() + StripSpaces(record.databaseName);
}

QString SnapshotDirOf(const SysParamRecord &record)
{
    return NormalizeSpaces(record.storagePath) + QDir::separator() + QStringLiteral("KQ_SXDA");
}

QString SysParamPath(const QString &programDir)
{
    return QDir(programDir).filePath(QStringLiteral("SYS_KQ.DAT"));
}

Result<LoadedSysParams> LoadSysParams(const QString &programDir)
{
    RecordFile file(SysParamPath(programDir), kSysParamLength);
    if (Status s = file.Open(); !s)
        return Result<LoadedSysParams>::failure(s.error());
    LoadedSysParams loaded;
    // Open creates a missing file, so a size of 0 marks a file that had no record, and Read(1)
    // then yields zeros.
    loaded.present = file.SizeInBytes();
    loaded.record = SysParamRecord::FromBytes(file.Read(1));
    if (loaded.record.readerPort > 9 || loaded.record.readerPort < 1) {
        // A blank record has port 0 too, which is how a new file receives its
        // first record.
        loaded.record.readerPort = 0;
        const QByteArray bytes = loaded.record.ToBytes();
        if (Status s = file.Write(1, bytes); !s)
            return Result<LoadedSysParams>::failure(s.error());
        loaded.record.raw = bytes;
        loaded.portCorrected = true;
    }
    // A file that was empty before this load defines no data directory, even after the port
    // correction has written its first record.
    if (loaded.present != 0 && DefinesDataDir(loaded.record))
        loaded.dataDir = DataDirOf(loaded.record);
    return loaded;
}

Result<LoadedSysParams> SaveSysParams(const QString &programDir, const SysParamRecord &fields)
{
    using R = Result<LoadedSysParams>;
    const QString path = SysParamPath(programDir);
    QByteArray old;
    if (QFile::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return R::failure(QStringLiteral("无法打开文件 %1：%2").arg(path, file.errorString()));
        old = file.readAll();
    }
    LoadedSysParams saved;
    saved.present = old.size();
    SysParamRecord record = fields;
    // The new fields are laid over the old record's bytes, so bytes that no field covers survive
    // the save; a missing file starts from zeros.
    record.raw = old.left(kSysParamLength);
    record.raw.append(QByteArray(kSysParamLength - record.raw.size(), '\0'));
    const QByteArray bytes = record.ToBytes();
    // The whole file is replaced: a save cut short by a full disk or a
    // power cut leaves the old definition, never part of the new one.
    if (Status s = WriteWholeFile(path, bytes + old.mid(kSysParamLength)); !s)
        return R::failure(s.error());
    saved.record = SysParamRecord::FromBytes(bytes);
    if (DefinesDataDir(saved.record))
        saved.dataDir = DataDirOf(saved.record);
    return saved;
}

} // namespace kq
