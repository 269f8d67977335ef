#pragma once

#include "core/records/Result.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace kq {

inline constexpr int kSysParamLength = 214;

// Record 1 of SYS_KQ.DAT. Texts hold the decoded field, padding included;
// `raw` keeps the bytes as read so that reserved bytes survive a save. Where
// each field lies and how it is stored is in FieldCatalogue.h.
struct SysParamRecord final
{
    QString userName;
    QString workPassword;
    QString storagePath;
    QString databaseName;
    std::int16_t cutoffDay = 0;
    QString morningOn;
    QString morningOff;
    QString afternoonOn;
    QString afternoonOff;
    std::int16_t graceMinutes = 0;
    // The sign of the grace cannot say "camera off" when the grace is 0, so
    // a byte of its own does (1 exactly then).
    bool cameraOffAtZeroGrace = false;
    std::int16_t restDays = 0;
    std::int16_t readerPort = 0;
    std::int16_t shutdownMinutes = 0;
    QByteArray raw = QByteArray(kSysParamLength, '\0');

    static SysParamRecord FromBytes(const QByteArray &bytes);
    QByteArray ToBytes() const;

    int GraceMinutesAbs() const;
    bool CameraOn() const { return graceMinutes > 0 || (graceMinutes == 0 && !cameraOffAtZeroGrace); }
    int RestFirst() const { return restDays % 100; }
    int RestSecond() const { return restDays / 100; }
};

// A record names a data directory only with both a database name and a
// storage path; a blank one (a first run left without saving) does not.
bool DefinesDataDir(const SysParamRecord &record);

// NormalizeSpaces(StoragePath) + separator + StripSpaces(DatabaseName).
QString DataDirOf(const SysParamRecord &record);
// NormalizeSpaces(StoragePath) + separator + "KQ_SXDA".
QString SnapshotDirOf(const SysParamRecord &record);

QString SysParamPath(const QString &programDir);

struct LoadedSysParams final
{
    SysParamRecord record;
    qint64 present = 0; // length of SYS_KQ.DAT when it was opened
    QString dataDir;    // empty while the system is not defined (see DefinesDataDir)
    bool portCorrected = false;
};

// Start-up load: creates a missing file, reads record 1 (blank beyond the
// end), puts a reader port outside 1..9 to 0 and writes the record back.
Result<LoadedSysParams> LoadSysParams(const QString &programDir);

// Save: reads record 1, overwrites every settable field with those of
// `fields`, writes the whole record and gives it back as stored.
Result<LoadedSysParams> SaveSysParams(const QString &programDir, const SysParamRecord &fields);

} // namespace kq
