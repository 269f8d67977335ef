#include "core/staff/StaffRegister.h"

#include "core/records/Bytes.h"
#include "core/records/Codepage.h"
#include "core/records/FieldCatalogue.h"
#include "core/records/Text.h"
#include "core/register/Compaction.h"
#include "core/register/Register.h"

#include <QJsonObject>

#include <algorithm>
#include <limits>

namespace kq::staff {

namespace {
constexpr int kMaxRecordNo = std::numeric_limits<std::int16_t>::max();

constexpr const StaffField &kNumber = StaffFieldNamed("staff_number");

// The stripped staff number of a record's bytes, decoding that field alone.
QString NumberKeyAt(const QByteArray &records, int index)
{
    return DecodeStrippedText(QByteArrayView(records).sliced(
        qsizetype(index) * kStaffRecordLength + kNumber.offset, kNumber.width));
}

EditResult Refused(StaffEditError code, const QString &message)
{
    return {EditOutcome::Message, message, code};
}
EditResult Failed(const Status &status)
{
    return {EditOutcome::Failed, status.error(), status.code()};
}
} // namespace

namespace {
// Spaces are the field's fill; anything else a reader of the number cannot
// see (a control character, an escape sequence, a mark without a width)
// would make two members look alike, or reach a terminal or a file name.
bool Printable(const QString &number)
{
    for (const char32_t c : number.toUcs4()) {
        if (c != U' ' && !QChar::isPrint(c))
            return false;
    }
    return true;
}

// A look-alike among ASCII letters or digits passes for them: a number is
// either plain ASCII or plainly something else.
bool MixesLookAlikes(const QString &number, const QString &lookAlikes)
{
    if (lookAlikes.isEmpty())
        return false;
    return std::any_of(number.cbegin(), number.cend(),
                       [](QChar c) { return c.unicode() < 0x80 && (c.isLetterOrNumber()); });
}

QString LookAlikesText(const QString &lookAlikes)
{
    QStringList shown;
    for (const QChar c : lookAlikes)
        shown.append(QStringLiteral("“%1”（U+%2）")
                         .arg(c)
                         .arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0')));
    return shown.join(QStringLiteral("、"));
}
} // namespace

Result<QString> StoredStaffNumber(const QString &typed)
{
    const QString folded = FoldFullWidth(typed);
    if (!Printable(folded))
        return Result<QString>::failure(StaffEditError::NumberNotPrintable, kMsgNumberNotPrintable);
    QByteArray bytes = EncodeText(folded);
    if (DecodeText(bytes) != folded)
        return Result<QString>::failure(StaffEditError::NumberNotEncodable, kMsgNumberNotEncodable);
    while (bytes.endsWith(' '))
        bytes.chop(1);
    if (bytes.size() > 12)
        return Result<QString>::failure(StaffEditError::NumberTooLong, kMsgNumberTooLong);
    QString lookAlikes;
    LookAlikeAscii(folded, &lookAlikes);
    if (MixesLookAlikes(folded, lookAlikes))
        return Result<QString>::failure(
            StaffEditError::NumberLookAlike,
            QStringLiteral("职工工号中的%1不是拉丁字母或数字，只是形似；请全用半角字母、数字输入！   ")
                .arg(LookAlikesText(lookAlikes)));
    return StripSpaces(DecodeText(EncodeField(folded, 12)));
}

StaffRegister::StaffRegister(QString dataDir, QString place)
    : m_dataDir(std::move(dataDir)), m_place(std::move(place))
{}

Status StaffRegister::Open()
{
    Close();
    reg::Register::Options options;
    options.actor.place = m_place;
    Result<std::unique_ptr<reg::Register>> opened = reg::Register::OpenForWriting(m_dataDir, options);
    if (!opened)
        return Status::failure(opened.code(), opened.error());
    m_register = std::move(*opened);
    m_staff = &m_register->Staff();
    m_attendanceFile = &m_register->Attendance();
    m_lastRecordNo = m_staff->LastRecordNo();
    // Built at the first duplicate check, not here: the editor shows its
    // first record without waiting for every number of a large register.
    m_indexed = false;
    m_cursor = 2;
    m_current = StaffRecord::FromBytes({});
    m_attendance = AttendanceRecord();
    return {};
}

void StaffRegister::Close()
{
    // A batch's owner ends it and reports the sync before closing; this is
    // for one that stopped on an error, where nobody is left to tell.
    if (m_inBatch)
        static_cast<void>(EndBatch());
    m_staff = nullptr;
    m_attendanceFile = nullptr;
    m_register.reset();
}

bool StaffRegister::IsOpen() const
{
    return m_staff && m_attendanceFile;
}

ShowResult StaffRegister::Show(int n, const QDate &today)
{
    ShowResult shown;
    shown.result = n;
    if (n <= 1 || !IsOpen())
        return shown;
    // Beyond the last record in use is the new-entry position: an empty
    // form, whatever bytes a file may hold there.
    const bool inUse = n <= m_lastRecordNo;
    m_current = inUse ? m_staff->Read(n) : StaffRecord::FromBytes({});
    m_attendance = inUse ? m_attendanceFile->Read(n) : AttendanceRecord();
    if (m_current.IsDeleted()) {
        shown.result = -n;
        return shown;
    }
    shown.formChanged = true;
    shown.form = FormOf(m_current, m_attendance);
    const QString key = StripSpaces(shown.form[StaffNumberBox]);
    if (key.isEmpty())
        return shown;
    if (!StripSpaces(m_attendance.StaffKey()).isEmpty()) {
        shown.showPhoto = true;
        shown.photoKey = key;
        return shown;
    }
    SetUpAttendance(m_attendance, key, today);
    shown.repair = m_attendanceFile->Write(n, m_attendance);
    return shown;
}

int StaffRegister::BrowseTo(int position, const QDate &today, ShowResult *shown)
{
    if (m_lastRecordNo <= 1 || !IsOpen())
        return position;
    position = std::clamp(position, 1, m_lastRecordNo);
    // Moving back passes deleted records towards the start, so that the
    // members before a deleted one stay within reach.
    if (position < m_cursor - 1) {
        for (int p = position; p >= 1; --p) {
            ShowResult r = Show(p + 1, today);
            if (r.result >= 0) {
                m_cursor = p + 1;
                if (shown)
                    *shown = std::move(r);
                return p;
            }
        }
    }
    for (;;) {
        m_cursor = position + 1;
        ShowResult r = Show(m_cursor, today);
        if (r.result < 0 && position < m_lastRecordNo) {
            ++position;
            continue;
        }
        if (shown)
            *shown = std::move(r);
        return position;
    }
}

Status StaffRegister::WriteHeaderCount(int lastRecordNo)
{
    QByteArray header = m_staff->Raw().Read(1);
    PutI16(header, StaffFieldNamed("record_no").offset, static_cast<std::int16_t>(lastRecordNo));
    return m_staff->Raw().Write(1, header);
}

namespace {
QJsonObject JournalValueOf(const StaffRecord &r)
{
    return RecordJson(kStaffFields, r);
}

journal::Change StaffChange(const QString &what, const QString &number, const QJsonValue &before,
                            const QJsonValue &after)
{
    journal::Change c;
    c.what = what;
    c.staff = number;
    c.before = before;
    c.after = after;
    return c;
}

// The form as it is stored: the number's full-width characters as ASCII.
StaffForm WithFoldedNumber(const StaffForm &typed)
{
    StaffForm form = typed;
    form[StaffNumberBox] = FoldFullWidth(form[StaffNumberBox]);
    return form;
}

// The checks Add and Modify begin with, in their order; only the message for
// a bad date differs between the two.
std::optional<EditResult> CheckRequired(const StaffForm &form, const QString &badDateMessage, QString &number,
                                        QDate &seniority)
{
    if (StripSpaces(form[NameBox]).isEmpty())
        return Refused(StaffEditError::NameRequired, kMsgNameRequired);
    number = StripSpaces(form[StaffNumberBox]);
    if (number.isEmpty())
        return Refused(StaffEditError::NumberRequired, kMsgNumberRequired);
    const Result<QString> stored = StoredStaffNumber(form[StaffNumberBox]);
    if (!stored)
        return EditResult{EditOutcome::Message, stored.error(), stored.code()};
    number = *stored;
    const std::optional<QDate> date = ParseTypedDate(form[SeniorityDateBox]);
    if (!date)
        return Refused(StaffEditError::BadDate, badDateMessage);
    seniority = *date;
    return std::nullopt;
}
} // namespace

EditResult StaffRegister::Add(const StaffForm &typed)
{
    const StaffForm form = WithFoldedNumber(typed);
    QString number;
    QDate seniority;
    if (std::optional<EditResult> refused = CheckRequired(form, kMsgAddBadDate, number, seniority))
        return *refused;
    if (!IsOpen())
        return Failed(Status::failure(StaffEditError::NotOpen, QStringLiteral("员工文件未打开。")));
    if (std::optional<EditResult> replaced = FilesReplaced(false))
        return *replaced;
    // The deletion mark is no staff number: a member added under it would
    // vanish at the next compaction.
    if (IsDeletionMark(form[StaffNumberBox]))
        return {EditOutcome::Beep, {}, StaffEditError::DeletionMark};
    if (FindNumber(number))
        return {EditOutcome::Beep, {}, StaffEditError::DuplicateNumber};
    // A number of look-alikes only ("АВС" in Cyrillic) beside the member
    // whose number it passes for.
    QString lookAlikes;
    if (const QString ascii = LookAlikeAscii(number, &lookAlikes); !lookAlikes.isEmpty()) {
        if (const std::optional<int> twin = FindNumber(ascii))
            return Refused(StaffEditError::NumberLookAlike,
                           QStringLiteral("职工工号与名册中的 %1（记录 %2）只差形似的字符%3！   ")
                               .arg(ascii)
                               .arg(*twin)
                               .arg(LookAlikesText(lookAlikes)));
    }
    StaffRecord record = StaffRecord::FromBytes({});
    if (!FillRecord(record, form))
        return {EditOutcome::Silent, {}, StaffEditError::WageGradeOutOfRange};
    if (m_lastRecordNo >= kMaxRecordNo)
        return Refused(StaffEditError::RegisterFull, kMsgRegisterFull);

    AnnounceCuts(form);

    const int n = m_lastRecordNo + 1;
    record.recordNo = static_cast<std::int16_t>(n);
    const qint64 staffRecords = m_staff->Raw().RecordCount();
    const qint64 attendanceRecords = m_attendanceFile->Raw().RecordCount();
    // A refused write (a full disk) takes the whole add back: no half-added
    // member stays behind to be found by the terminal or the next add.
    const auto undo = [&](const Status &failed) {
        Status undone = m_staff->Raw().Truncate(std::max<qint64>(staffRecords, n - 1));
        if (undone)
            undone = m_attendanceFile->Raw().Truncate(std::max<qint64>(attendanceRecords, n - 1));
        if (undone && staffRecords >= n)
            undone = m_staff->Write(n, StaffRecord::FromBytes(QByteArray(kStaffRecordLength, '\0')));
        m_current = StaffRecord::FromBytes({});
        return Failed(undone ? failed
                             : Status::failure(failed.error() + QStringLiteral("\n") + undone.error()));
    };
    const Result<qint64> journaled = m_register->JournalChange(
        StaffChange(QStringLiteral("staff_add"), number, {}, JournalValueOf(record)));
    if (!journaled)
        return Failed(Status::failure(journaled.error()));
    const auto undoJournaled = [&](const Status &failed) {
        m_register->WithdrawChange(*journaled);
        return undo(failed);
    };
    m_current = record;
    if (Status s = m_staff->Write(n, m_current); !s)
        return undoJournaled(s);
    m_attendance = m_attendanceFile->Read(n);
    SetUpAttendance(m_attendance, number, seniority);
    KeepWholeTexts(m_attendance, form);
    if (Status s = m_attendanceFile->Write(n, m_attendance); !s)
        return undoJournaled(s);
    // The count goes to the disk with every add: after a crash the next add
    // must not overwrite this member.
    if (Status s = WriteHeaderCount(n); !s)
        return undoJournaled(s);
    m_lastRecordNo = n;
    Reindex(n);
    return {};
}

EditResult StaffRegister::Modify(const StaffForm &typed)
{
    const StaffForm form = WithFoldedNumber(typed);
    QString number;
    QDate seniority;
    if (std::optional<EditResult> refused = CheckRequired(form, kMsgModifyBadDate, number, seniority))
        return *refused;
    if (m_current.recordNo == 0)
        return Refused(StaffEditError::UseAdd, kMsgUseAdd);
    if (!IsOpen())
        return Failed(Status::failure(StaffEditError::NotOpen, QStringLiteral("员工文件未打开。")));
    if (std::optional<EditResult> replaced = FilesReplaced(true))
        return *replaced;
    // Refused as an add refuses it: the member would vanish at the next
    // compaction.
    if (IsDeletionMark(form[StaffNumberBox]))
        return {EditOutcome::Beep, {}, StaffEditError::DeletionMark};
    StaffRecord record = m_current;
    if (!FillRecord(record, form))
        return {EditOutcome::Silent, {}, StaffEditError::WageGradeOutOfRange};
    AnnounceCuts(form);
    const StaffRecord before = m_staff->Read(m_cursor);
    const Result<qint64> journaled = m_register->JournalChange(
        StaffChange(QStringLiteral("staff_change"), number, JournalValueOf(before), JournalValueOf(record)));
    if (!journaled)
        return Failed(Status::failure(journaled.error()));
    m_current = record;
    const Status written = m_staff->Write(m_cursor, m_current);
    // A failed write may still have changed the record.
    Reindex(m_cursor);
    if (!written) {
        m_register->WithdrawChange(*journaled);
        return Failed(written);
    }
    // A RecordNo of 1 names the attendance header, which is nobody's pair.
    const int pair = m_current.recordNo;
    if (pair < 2)
        return {};
    m_attendance = m_attendanceFile->Read(pair);
    m_attendance.SetStaffKey(AttendanceKeyOf(number));
    m_attendance.SetRecordDate(DateToSerial(seniority));
    KeepWholeTexts(m_attendance, form);
    if (Status s = m_attendanceFile->Write(pair, m_attendance); !s)
        return Failed(s);
    return {};
}

EditResult StaffRegister::Delete()
{
    if (m_cursor < 2 || m_cursor > m_lastRecordNo || !IsOpen())
        return {EditOutcome::Beep, {}, {}};
    if (std::optional<EditResult> replaced = FilesReplaced(true))
        return *replaced;
    const int pair = m_current.recordNo;
    const StaffRecord before = m_staff->Read(m_cursor);
    const Result<qint64> journaled = m_register->JournalChange(StaffChange(
        QStringLiteral("staff_delete"), StripSpaces(before.staffNumber), JournalValueOf(before), {}));
    if (!journaled)
        return Failed(Status::failure(journaled.error()));
    // The record as read or as last modified: text typed and not saved goes.
    m_current.staffNumber = kDeletedMark;
    const Status written = m_staff->Write(m_cursor, m_current);
    Reindex(m_cursor);
    if (!written) {
        m_register->WithdrawChange(*journaled);
        return Failed(written);
    }
    if (pair >= 2) {
        m_attendance = m_attendanceFile->Read(pair);
        m_attendance.SetStaffKey(kDeletedMark);
        if (Status s = m_attendanceFile->Write(pair, m_attendance); !s)
            return Failed(s);
    }
    return {};
}

// The editor keeps its files open while the user reads and types, under the
// data lock; a program that takes no lock (the old program, a copy made by
// hand) may meanwhile have put other files under the names, and what is
// written into the old ones would be lost. The files there now are taken,
// checked as at the opening. An add goes on against them; a change or a
// deletion is refused, since the member on the form may no longer be the one
// at its record.
std::optional<EditResult> StaffRegister::FilesReplaced(bool positional)
{
    const Status current = m_register->EnsureCurrent();
    if (current && !m_register->Reopened())
        return std::nullopt;
    m_staff = current ? &m_register->Staff() : nullptr;
    m_attendanceFile = current ? &m_register->Attendance() : nullptr;
    m_indexed = false;
    m_current = StaffRecord::FromBytes({});
    m_cursor = 2;
    if (!current)
        return Failed(current);
    m_lastRecordNo = m_staff->LastRecordNo();
    if (!positional)
        return std::nullopt;
    return Refused(StaffEditError::FilesReplaced, kMsgFilesReplaced);
}

QString StaffRegister::PhotoOwner(const QString &typedNumber) const
{
    const QString own = m_current.Key();
    return own.isEmpty() ? StripSpaces(typedNumber) : own;
}

Result<int> StaffRegister::CompactAndClose(const QDate &today)
{
    const int last = m_lastRecordNo;
    Close();
    return reg::CompactRegister(m_dataDir, today, last);
}

std::optional<int> StaffRegister::FindNumber(const QString &number) const
{
    if (!m_indexed && IsOpen()) {
        // The lock held since the opening keeps the file as the register
        // knows it: built now, the index is what it would have been then.
        m_index.Build(*m_staff, m_lastRecordNo);
        m_indexed = true;
    }
    return m_index.Find(number, 1);
}

void StaffRegister::AnnounceCuts(const StaffForm &form) const
{
    if (!m_announceCuts)
        return;
    if (const QString warning = CutTextsWarning(form); !warning.isEmpty())
        m_announceCuts(warning);
}

void StaffRegister::Reindex(int n)
{
    // Records past the last in use are outside the duplicate check; an
    // index not built yet reads the record when it is.
    if (n < 1 || n > m_lastRecordNo || !IsOpen() || !m_indexed)
        return;
    m_index.Set(n, NumberKeyAt(m_staff->Raw().Read(n), 0));
}

void StaffRegister::BeginBatch()
{
    if (!IsOpen())
        return;
    m_staff->Raw().SetDeferredSync(true);
    m_attendanceFile->Raw().SetDeferredSync(true);
    m_register->DeferJournalSync(true);
    m_inBatch = true;
}

Status StaffRegister::EndBatch()
{
    if (!m_inBatch)
        return {};
    m_inBatch = false;
    if (!IsOpen())
        return {};
    m_staff->Raw().SetDeferredSync(false);
    m_attendanceFile->Raw().SetDeferredSync(false);
    // The journal first: a change reported as made is in it.
    if (Status s = m_register->SyncJournal(); !s)
        return s;
    // Both files are pushed even when the first one fails; one that took no
    // write (a batch of duplicates) has nothing to wait for.
    const auto push = [](RecordFile &file) { return file.HasUnsyncedWrites() ? file.Sync() : Status{}; };
    const Status staff = push(m_staff->Raw());
    const Status attendance = push(m_attendanceFile->Raw());
    return staff ? attendance : staff;
}

Status MarkDeleted(StaffFile &staff, AttendanceFile &attendance, int recordNo)
{
    StaffRecord record = staff.Read(recordNo);
    const int pair = record.recordNo;
    record.staffNumber = kDeletedMark;
    if (Status s = staff.Write(recordNo, record); !s)
        return s;
    if (pair < 2)
        return {};
    AttendanceRecord a = attendance.Read(pair);
    a.SetStaffKey(kDeletedMark);
    return attendance.Write(pair, a);
}

Result<int> DeleteStaffNumber(const QString &dataDir, const QString &staffNumber, const QString &place)
{
    const QString wanted = StripSpaces(staffNumber);
    if (wanted.isEmpty() || wanted == kDeletedMark)
        return Result<int>::failure(StaffEditError::NumberRequired, kMsgNumberRequired);
    reg::Register::Options options;
    options.actor.place = place;
    Result<std::unique_ptr<reg::Register>> opened = reg::Register::OpenForWriting(dataDir, options);
    if (!opened)
        return Result<int>::failure(opened.code(), opened.error());
    StaffFile &staff = (*opened)->Staff();
    AttendanceFile &attendance = (*opened)->Attendance();
    const std::optional<int> found = staff.Find(wanted, 2, staff.LastRecordNo());
    if (!found)
        return Result<int>::failure(StaffEditError::NotFound,
                                    QStringLiteral("没有工号为 %1 的职工。").arg(wanted));
    const StaffRecord before = staff.Read(*found);
    const Result<qint64> journaled = (*opened)->JournalChange(
        StaffChange(QStringLiteral("staff_delete"), wanted, JournalValueOf(before), {}));
    if (!journaled)
        return Result<int>::failure(journaled.error());
    if (Status s = MarkDeleted(staff, attendance, *found); !s) {
        (*opened)->WithdrawChange(*journaled);
        return Result<int>::failure(s.error());
    }
    return *found;
}

} // namespace kq::staff
