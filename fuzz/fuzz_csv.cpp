// kqctl's CSV imports: the file read as the imports stream it, then parsed
// whole into rows, each row taken as the punch import and the staff import
// take theirs.

#include "FuzzSupport.h"

#include "core/records/Calendar.h"
#include "core/records/Csv.h"
#include "core/records/Text.h"
#include "core/staff/StaffForm.h"

#include <QBuffer>

using namespace kq;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QByteArray bytes = fuzz::Bytes(data, size);
    {
        // The imports read through the streaming reader, a few lines at a time.
        QBuffer device(&bytes);
        device.open(QIODevice::ReadOnly);
        std::vector<kq::CsvRow> streamed;
        (void)kq::ReadCsv(device, streamed);
        qint64 line = 0;
        for (const kq::CsvRow &row : streamed) {
            fuzz::Require(row.line > line);
            line = row.line;
        }
    }
    std::vector<kq::CsvRow> rows;
    if (kq::ParseCsv(bytes, rows))
        return 0;
    // Within the reader's limits the stream gives the same rows.
    if (bytes.size() < kq::kMaxCsvRecordBytes) {
        QBuffer device(&bytes);
        device.open(QIODevice::ReadOnly);
        std::vector<kq::CsvRow> streamed;
        fuzz::Require(!kq::ReadCsv(device, streamed).has_value());
        fuzz::Require(streamed.size() == rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
            fuzz::Require(streamed[i].line == rows[i].line && streamed[i].fields == rows[i].fields);
    }
    qint64 previous = 0;
    for (const kq::CsvRow &row : rows) {
        fuzz::Require(row.line > previous);
        previous = row.line;
        if (row.fields.size() >= 3) {
            const std::optional<QDate> date = staff::ParseTypedDate(row.fields[1]);
            const std::optional<int> seconds = ParseTimeOfDay(row.fields[2]);
            if (date) {
                const DayPlace place = PlaceOf(*date, 26);
                fuzz::Require(place.position >= 1 && place.position <= 31);
                (void)ShortDate(*date);
            }
            (void)seconds;
            (void)StripSpaces(row.fields[0]);
        }
        if (row.fields.size() >= staff::BoxCount) {
            staff::StaffForm form;
            for (int box = 0; box < staff::BoxCount; ++box)
                form[box] = row.fields[box];
            StaffRecord record;
            (void)staff::FillRecord(record, form);
            (void)staff::ParseTypedDate(form[staff::SeniorityDateBox]);
        }
    }
    return 0;
}
