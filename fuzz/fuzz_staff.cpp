// RD_XX.DAT: staff records one by one, the register read through its
// header, the editor's boxes filled from a record, and a typed number looked
// up in it.

#include "FuzzSupport.h"

#include "core/records/Attendance.h"
#include "core/records/Staff.h"
#include "core/staff/StaffForm.h"
#include "core/summary/Summary.h"

using namespace kq;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    const StaffRecord one =
        StaffRecord::FromBytes(bytes.first(qMin<qsizetype>(bytes.size(), kStaffRecordLength)));
    fuzz::Require(one.ToBytes().size() == kStaffRecordLength);
    (void)one.Key();
    (void)one.IsLive();
    staff::StaffForm form = staff::FormOf(one);
    StaffRecord filled;
    (void)staff::FillRecord(filled, form);
    (void)staff::ParseTypedDate(form[staff::SeniorityDateBox]);

    fuzz::WriteScratch(QStringLiteral("RD_XX.DAT"), bytes);
    StaffFile file(fuzz::ScratchDir());
    if (!file.OpenReadOnly())
        return 0;
    const int last = file.LastRecordNo();
    // The header may claim any count: read what it names, bounded, as the
    // summary does, and records past the end of the file too.
    const int bounded = qBound(1, last, static_cast<int>(file.Raw().RecordCount()) + 2);
    const std::vector<StaffRecord> records = ReadStaffRecords(file, bounded);
    (void)DepartmentsOf(records);
    for (int n = 1; n <= bounded; ++n) {
        const StaffRecord r = file.Read(n);
        (void)r.Key();
        (void)AttendanceKeyOf(r.staffNumber);
    }
    if (!records.empty())
        (void)file.Find(records.front().staffNumber, 2, bounded);
    (void)file.Find(QStringLiteral("1001"), 2, bounded);
    return 0;
}
