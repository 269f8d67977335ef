// kqctl's CSV imports: the file parsed into rows, then each row taken as the
// punch import and the staff import take theirs.

#include "FuzzSupport.h"

#include "Csv.h"
#include "core/records/Calendar.h"
#include "core/records/Text.h"
#include "core/staff/StaffForm.h"

using namespace kq;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    std::vector<kqctl::CsvRow> rows;
    if (kqctl::ParseCsv(bytes, rows))
        return 0;
    qint64 previous = 0;
    for (const kqctl::CsvRow &row : rows) {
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
