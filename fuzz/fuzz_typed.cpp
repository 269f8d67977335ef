// What people type: staff numbers at the terminal, times and dates in the
// system definition, the staff editor and the holidays window, wage grades, and the code page
// conversions every typed text goes through on its way to a record.

#include "FuzzSupport.h"

#include "core/records/Attendance.h"
#include "core/records/Codepage.h"
#include "core/records/Holidays.h"
#include "core/records/Staff.h"
#include "core/records/Text.h"
#include "core/staff/StaffForm.h"

using namespace kq;

namespace {
// A register of three members the typed numbers are looked up in.
StaffFile &Register()
{
    static StaffFile *file = [] {
        auto *f = new StaffFile(fuzz::ScratchDir());
        if (!f->Open())
            std::abort();
        const char *numbers[] = {"1001", "A-7", "工号3"};
        int n = 2;
        for (const char *number : numbers) {
            StaffRecord r;
            r.name = QStringLiteral("某人");
            r.staffNumber = QString::fromUtf8(number);
            r.recordNo = static_cast<std::int16_t>(n);
            if (!f->Write(n++, r))
                std::abort();
        }
        if (!f->WriteHeader(n - 1))
            std::abort();
        return f;
    }();
    return *file;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    const QString text = QString::fromUtf8(bytes);

    const QString number = StripSpaces(text);
    (void)NormalizeSpaces(text);
    if (!number.isEmpty() && number.size() <= 10) {
        StaffFile &file = Register();
        (void)file.Find(number, 2, file.LastRecordNo());
    }
    (void)AttendanceKeyOf(text);

    (void)LeadingNumber(text);
    (void)RoundHalfEven(LeadingNumber(text));
    (void)TypedInt16(text);
    if (const std::optional<int> seconds = ParseTimeOfDay(text))
        fuzz::Require(*seconds >= 0 && *seconds < 86400);
    if (const std::optional<QDate> date = staff::ParseTypedDate(text))
        fuzz::Require(date->isValid());
    if (const Result<QDate> day = HolidayDateTyped(text))
        fuzz::Require(day->isValid() && day->year() >= kFirstHolidayYear && day->year() <= kLastHolidayYear);

    for (int width : {2, 8, 10, 12, 16, 68})
        fuzz::Require(EncodeField(text, width).size() == width);
    (void)DecodeText(EncodeText(text));

    // The same bytes as a field read from a record.
    const QString decoded = DecodeText(bytes);
    const int characters = CharacterCount(bytes);
    fuzz::Require(characters <= bytes.size());
    for (int n : {0, 1, characters / 2, characters, characters + 1})
        fuzz::Require(ByteLengthOfCharacters(bytes, n) <= bytes.size());
    (void)decoded;

    staff::StaffForm form;
    for (int box = 0; box < staff::BoxCount; ++box)
        form[box] = text.mid(box, 20);
    StaffRecord record;
    if (staff::FillRecord(record, form))
        fuzz::Require(StaffRecord::FromBytes(record.ToBytes()).ToBytes().size() == kStaffRecordLength);
    return 0;
}
