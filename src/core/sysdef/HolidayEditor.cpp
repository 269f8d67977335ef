/*
 * Implements the holiday window's edits to the data directory's holiday calendar, and the offer of
 * the shipped holidays after a system definition save. Load reads the file into m_calendar and
 * hands it to the session. Add, Change, Delete and the two imports first check against that window
 * copy, then go through Commit. Commit takes the register lock, rereads the file, makes it the
 * window copy, runs the same check again inside a callback against the fresh file, and writes only
 * when the bytes differ. Keep both stores the window copy and replaces session.holidays with a new
 * shared const calendar. m_readable blocks every write the editor makes, and m_refreshed tells the
 * window to redraw. OfferShippedHolidays follows the same order: ask first, then lock, then check
 * again.
 */
#include "core/sysdef/HolidayEditor.h"

#include "core/ports/Prompter.h"
#include "core/records/RegularFile.h"
#include "core/register/Register.h"
#include "core/shell/Session.h"
#include "core/shell/Startup.h"

#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace kq {

// The session is held by reference, so it must outlive the editor.
HolidayEditor::HolidayEditor(Session &session) : m_session(session) {}

Status HolidayEditor::Load()
{
    // A missing directory leaves the editor unreadable and empty, so Commit refuses until a later
    // Load succeeds.
    if (m_session.dataDir.isEmpty() || !QFileInfo(m_session.dataDir).isDir()) {
        m_readable = false;
        m_calendar = HolidayCalendar();
        return Status::failure(QStringLiteral("数据目录不存在，请先生效存档！"));
    }
    Result<HolidayCalendar> loaded = LoadHolidayCalendar(m_session.dataDir);
    m_readable = loaded.ok();
    // On a bad file the window copy is emptied, but the session's calendar is left as it was,
    // because the return below comes first.
    m_calendar = loaded ? *loaded : HolidayCalendar();
    if (!loaded)
        return Status::failure(QStringLiteral("节假日文件有误，请先改正后再编辑：\n%1").arg(loaded.error()));
    // Only a successful read is handed to the session.
    m_session.holidays = std::make_shared<const HolidayCalendar>(m_calendar);
    return {};
}

QList<int> HolidayEditor::Years(const QDate &today) const
{
    // Example: calendar {2023, 2024}, shipped {2024, 2025}, today 2025-12-03 gives 2023, 2024,
    // 2024, 2025, 2025, 2026, which sort and unique reduce to 2023, 2024, 2025, 2026.
    QList<int> years = m_calendar.Years();
    years.append(ShippedHolidays().Years());
    years.append(today.year());
    if (today.month() == 12)
        years.append(today.year() + 1);
    std::sort(years.begin(), years.end());
    years.erase(std::unique(years.begin(), years.end()), years.end());
    return years;
}

Status HolidayEditor::Commit(const std::function<Status(HolidayCalendar &)> &change)
{
    // Cleared first, so that a refusal before the reread never reports the previous call's
    // refresh.
    m_refreshed = false;
    if (!m_readable)
        return Status::failure(QStringLiteral("节假日文件有误，请先改正后再编辑。"));
    // Another program directory naming the same data (the tool, or this
    // window of another copy) may have changed the file since it was read:
    // the change is made to the file as it is now, under the lock every
    // writer of the data directory takes, never to the copy read before.
    Result<std::unique_ptr<reg::Register>> held =
        reg::Register::Hold(m_session.dataDir, journal::ThisProcess(QStringLiteral("节假日")));
    // A lock that cannot be taken passes its code through, so the caller can tell a busy directory
    // from other failures.
    if (!held)
        return Status::failure(held.code(), held.error());
    Result<HolidayCalendar> current = LoadHolidayCalendar(m_session.dataDir);
    if (!current)
        return Status::failure(
            QStringLiteral("节假日文件有误，没有写入；请先改正：\n%1").arg(current.error()));
    // The window shows the file as it is from now on, whether the change is
    // made or refused.
    m_refreshed = current->Entries() != m_calendar.Entries();
    // The reread file is kept before the change runs, so a refused change still leaves the window
    // showing the file.
    Keep(*current);
    // The change works on a copy, and current stays the before-image that the journaled save is
    // given.
    HolidayCalendar changed = *current;
    if (Status s = change(changed); !s)
        return s;
    // A change that leaves the bytes as they were writes nothing and succeeds, for example an
    // import of dates the file already has.
    if (changed.ToBytes() == current->ToBytes())
        return {};
    // If this fails, m_calendar stays the reread file and never becomes the unwritten change.
    if (Status s = reg::SaveHolidaysJournaled(**held, *current, changed); !s)
        return s;
    Keep(std::move(changed));
    return {};
}

void HolidayEditor::Keep(HolidayCalendar calendar)
{
    m_calendar = std::move(calendar);
    m_session.holidays = std::make_shared<const HolidayCalendar>(m_calendar);
}

namespace {

QString Shown(const HolidayEntry &entry)
{
    // Example shape: the date text, a blank and the kind caption, then a blank and the name only
    // when there is one.
    QString text = HolidayDateText(entry.date) + u' ' + HolidayKindCaption(entry.kind);
    if (!entry.name.isEmpty())
        text += u' ' + entry.name;
    return text;
}

// The day as the window showed it is no longer the day in the file.
Status ChangedElsewhere(const HolidayEntry &seen, const std::optional<HolidayEntry> &now)
{
    // No entry now means the other program removed the date; any other difference is reported with
    // the entry as it now is.
    if (!now)
        return Status::failure(
            QStringLiteral("%1 已被其他程序从节假日中删除，没有改动；列表已按文件重新显示。")
                .arg(HolidayDateText(seen.date)));
    return Status::failure(
        QStringLiteral("%1 已被其他程序改为“%2”，没有改动；列表已按文件重新显示，请核对后再试。")
            .arg(HolidayDateText(seen.date), Shown(*now)));
}

} // namespace

Status HolidayEditor::Add(const QString &dateText, HolidayKind kind, const QString &name)
{
    // The date and name are checked before the lock, so typing mistakes never wait for another
    // writer.
    const Result<QDate> typed = HolidayDateTyped(dateText);
    if (!typed)
        return Status::failure(typed.error());
    const QDate date = *typed;
    if (const auto problem = HolidayNameProblem(name.simplified()))
        return Status::failure(*problem);
    // This check uses the window copy; the callback repeats it against the file under the lock.
    if (m_calendar.Find(date))
        return Status::failure(
            QStringLiteral("%1 已在节假日中，请在列表中选中后修改。").arg(HolidayDateText(date)));
    return Commit([&](HolidayCalendar &calendar) {
        // Found only in the reread file: another program added the same date since the window last
        // read it.
        if (const std::optional<HolidayEntry> now = calendar.Find(date))
            return Status::failure(
                QStringLiteral("%1 已被其他程序加入节假日（%2），没有改动；列表已按文件重新显示。")
                    .arg(HolidayDateText(date), Shown(*now)));
        calendar.Set({date, kind, name});
        return Status();
    });
}

Status HolidayEditor::Change(const QDate &selected, const QString &dateText, HolidayKind kind,
                             const QString &name)
{
    // An invalid `selected` means nothing is selected in the list.
    const std::optional<HolidayEntry> seen = selected.isValid() ? m_calendar.Find(selected) : std::nullopt;
    if (!seen)
        return Status::failure(QStringLiteral("请先在列表中选中要修改的日期。"));
    const Result<QDate> typed = HolidayDateTyped(dateText);
    if (!typed)
        return Status::failure(typed.error());
    const QDate date = *typed;
    if (const auto problem = HolidayNameProblem(name.simplified()))
        return Status::failure(*problem);
    // Moving onto a date that already has an entry is refused; keeping the same date overwrites
    // its own entry.
    if (date != selected && m_calendar.Find(date))
        return Status::failure(QStringLiteral("%1 已在节假日中。").arg(HolidayDateText(date)));
    return Commit([&](HolidayCalendar &calendar) {
        // Any difference in the entry at `selected`, including its removal, refuses the change, so
        // the user's edit never overwrites an unseen one.
        if (const std::optional<HolidayEntry> now = calendar.Find(selected); now != seen)
            return ChangedElsewhere(*seen, now);
        if (date != selected && calendar.Find(date))
            return Status::failure(
                QStringLiteral("%1 已被其他程序加入节假日，没有改动；列表已按文件重新显示。")
                    .arg(HolidayDateText(date)));
        // The old date is removed only when the entry moves; on the same date, Set replaces it in
        // place.
        if (date != selected)
            calendar.Remove(selected);
        calendar.Set({date, kind, name});
        return Status();
    });
}

Status HolidayEditor::Delete(const QDate &date)
{
    const std::optional<HolidayEntry> seen = date.isValid() ? m_calendar.Find(date) : std::nullopt;
    if (!seen)
        return Status::failure(QStringLiteral("请先在列表中选中要删除的日期。"));
    return Commit([&](HolidayCalendar &calendar) {
        // The file's entry must still equal the one the user selected, or nothing is deleted.
        if (const std::optional<HolidayEntry> now = calendar.Find(date); now != seen)
            return ChangedElsewhere(*seen, now);
        calendar.Remove(date);
        return Status();
    });
}

Result<int> HolidayEditor::ImportShippedYear(int year)
{
    const HolidayCalendar &shipped = ShippedHolidays();
    // A year the shipped list lacks is refused with the shipped range; an empty shipped list shows
    // 0 for both ends.
    if (shipped.EntriesOf(year).empty()) {
        const QList<int> years = shipped.Years();
        return Result<int>::failure(QStringLiteral("程序自带的国家节假日安排中没有 %1 年（自带 %2—%3 年）。")
                                        .arg(year)
                                        .arg(years.isEmpty() ? 0 : years.front())
                                        .arg(years.isEmpty() ? 0 : years.back()));
    }
    int count = 0;
    // `count` is captured by reference and set only if the callback runs.
    if (Status s = Commit([&](HolidayCalendar &calendar) {
            count = ImportHolidays(calendar, shipped, {year});
            return Status();
        });
        !s)
        return Result<int>::failure(s.error());
    return count;
}

Result<HolidayEditor::FileImport> HolidayEditor::ReadImportFile(const QString &path) const
{
    using R = Result<FileImport>;
    // A bad calendar file is refused here too, because the import would be written over it.
    if (!m_readable)
        return R::failure(QStringLiteral("节假日文件有误，请先改正后再编辑。"));
    Result<HolidayCalendar> read = ReadHolidayFile(path);
    if (!read)
        return R::failure(read.error());
    // A file that reads but holds no dates is refused, so FileImport.years is never built from an
    // empty calendar here.
    if (read->IsEmpty())
        return R::failure(QStringLiteral("%1 中没有日期。").arg(path));
    FileImport import;
    import.path = path;
    import.dates = std::move(*read);
    import.count = CountHolidayImport(m_calendar, import.dates);
    import.years = import.dates.Years();
    return import;
}

QString HolidayEditor::ImportQuestion(const FileImport &import)
{
    const QList<int> &years = import.years;
    // Expects a FileImport from ReadImportFile, because front() on an empty list is undefined.
    // Example: {2025} gives "2025", and {2024, 2025, 2026} gives "2024—2026".
    const QString span = years.size() == 1 ? QString::number(years.front())
                                           : QStringLiteral("%1—%2").arg(years.front()).arg(years.back());
    return QStringLiteral("将 %1 中 %2 年的 %3 个日期放入本单位的节假日？\n"
                          "其中新增 %4 天，修改 %5 天；同一日期以导入的为准。")
        .arg(import.path, span)
        .arg(import.dates.Size())
        .arg(import.count.added)
        .arg(import.count.changed);
}

Status HolidayEditor::Import(const FileImport &import)
{
    return Commit([&import](HolidayCalendar &calendar) {
        // The count ImportHolidays returns is not used here; the question shown before already
        // gave the counts.
        ImportHolidays(calendar, import.dates);
        return Status();
    });
}

QString ShippedHolidaysQuestion()
{
    // With no shipped years, the range reads 0—0.
    const QList<int> years = ShippedHolidays().Years();
    return QStringLiteral(
               "本单位还没有节假日安排。\n是否放入程序自带的 %1—%2 年国家法定节假日与调休上班日？\n"
               "（以后可在“节假日”中增删修改）")
        .arg(years.isEmpty() ? 0 : years.front())
        .arg(years.isEmpty() ? 0 : years.back());
}

Status OfferShippedHolidays(Session &session)
{
    const QString path = HolidayCalendarPath(session.dataDir);
    // Nothing is asked without a data directory, or when the path already holds a file or a link.
    if (session.dataDir.isEmpty() || QFileInfo::exists(path) || IsLink(path))
        return {};
    // The question is asked before the lock, so the lock is not held while the user answers.
    const bool shipped = session.prompter->Ask(ShippedHolidaysQuestion(), QStringLiteral("节假日"));
    // Under the data directory's lock, and only while there is still no
    // calendar: another program may have written one while the question
    // was asked, and that one stays.
    Result<std::unique_ptr<reg::Register>> held =
        reg::Register::Hold(session.dataDir, journal::ThisProcess(QStringLiteral("节假日")));
    if (!held)
        return Status::failure(held.code(), held.error());
    // A calendar written by another program while the question was open is loaded and kept.
    if (QFileInfo::exists(path) || IsLink(path))
        return LoadHolidays(session);
    // On No, an empty calendar is still written, so the file now exists and the question is not
    // asked again.
    HolidayCalendar calendar;
    if (shipped)
        ImportHolidays(calendar, ShippedHolidays());
    // The empty before-image records that there was no calendar.
    if (Status s = reg::SaveHolidaysJournaled(**held, {}, calendar); !s)
        return s;
    session.holidays = std::make_shared<const HolidayCalendar>(std::move(calendar));
    return {};
}

} // namespace kq
