// SYS_KQ.DAT: the parameter record as the program loads it, and the
// schedule and paths it derives from the record's texts.

#include "FuzzSupport.h"

#include "core/records/Holidays.h"
#include "core/records/SysParam.h"
#include "core/terminal/Schedule.h"

using namespace kq;

// Runs the bytes through the parameter record directly and through the file loader, and checks
// what must hold for any input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    const SysParamRecord record = SysParamRecord::FromBytes(bytes);
    // Whatever the input's length, the record must write back at its fixed length.
    fuzz::Require(record.ToBytes().size() == kSysParamLength);
    (void)record.GraceMinutesAbs();
    const RestDayRule rest(record.restDays);
    for (int weekday = 0; weekday < 7; ++weekday)
        (void)rest.IsRestWeekday(weekday);
    (void)DefinesDataDir(record);
    (void)DataDirOf(record);
    (void)SnapshotDirOf(record);
    if (const Result<Schedule> schedule = LoadSchedule(record)) {
        // Steps of 599 seconds give 145 sample times across the day, from 0 to 86256, so the
        // classification is tried at many different minutes.
        for (std::int32_t s = 0; s < 86400; s += 599)
            (void)ClassifyNow(*schedule, s);
    }

    fuzz::WriteScratch(QStringLiteral("SYS_KQ.DAT"), bytes);
    if (const Result<LoadedSysParams> loaded = LoadSysParams(fuzz::ScratchDir())) {
        // After loading from the file, the reader port must be in 0 to 9, whatever the file held.
        fuzz::Require(loaded->record.readerPort >= 0 && loaded->record.readerPort <= 9);
        (void)LoadSchedule(loaded->record);
    }
    return 0;
}
