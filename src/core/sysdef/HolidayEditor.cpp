#include "core/sysdef/HolidayEditor.h"

#include "core/ports/Prompter.h"
#include "core/shell/Session.h"

#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace kq {

HolidayEditor::HolidayEditor(Session &session) : m_session(session) {}

Status HolidayEditor::Load()
{
    if (m_session.dataDir.isEmpty() || !QFileInfo(m_session.dataDir).isDir()) {
        m_readable = false;
        m_calendar = HolidayCalendar();
        return Status::failure(QStringLiteral("数据目录不存在，请先生效存档！"));
    }
    Result<HolidayCalendar> loaded = LoadHolidayCalendar(m_session.dataDir);
    m_readable = loaded.ok();
    m_calendar = loaded ? *loaded : HolidayCalendar();
    if (!loaded)
        return Status::failure(QStringLiteral("节假日文件有误，请先改正后再编辑：\n%1").arg(loaded.error()));
    m_session.holidays = std::make_shared<const HolidayCalendar>(m_calendar);
    return {};
}

QList<int> HolidayEditor::Years(const QDate &today) const
{
    QList<int> years = m_calendar.Years();
    years.append(ShippedHolidays().Years());
    years.append(today.year());
    if (today.month() == 12)
        years.append(today.year() + 1);
    std::sort(years.begin(), years.end());
    years.erase(std::unique(years.begin(), years.end()), years.end());
    return years;
}

Status HolidayEditor::Commit(const HolidayCalendar &changed)
{
    if (!m_readable)
        return Status::failure(QStringLiteral("节假日文件有误，请先改正后再编辑。"));
    if (Status s = SaveHolidayCalendar(m_session.dataDir, changed); !s)
        return s;
    m_calendar = changed;
    m_session.holidays = std::make_shared<const HolidayCalendar>(m_calendar);
    return {};
}

Status HolidayEditor::Add(const QString &dateText, HolidayKind kind, const QString &name)
{
    const Result<QDate> typed = HolidayDateTyped(dateText);
    if (!typed)
        return Status::failure(typed.error());
    const QDate date = *typed;
    if (const auto problem = HolidayNameProblem(name.simplified()))
        return Status::failure(*problem);
    if (m_calendar.Find(date))
        return Status::failure(
            QStringLiteral("%1 已在节假日中，请在列表中选中后修改。").arg(HolidayDateText(date)));
    HolidayCalendar changed = m_calendar;
    changed.Set({date, kind, name});
    return Commit(changed);
}

Status HolidayEditor::Change(const QDate &selected, const QString &dateText, HolidayKind kind,
                             const QString &name)
{
    if (!selected.isValid() || !m_calendar.Find(selected))
        return Status::failure(QStringLiteral("请先在列表中选中要修改的日期。"));
    const Result<QDate> typed = HolidayDateTyped(dateText);
    if (!typed)
        return Status::failure(typed.error());
    const QDate date = *typed;
    if (const auto problem = HolidayNameProblem(name.simplified()))
        return Status::failure(*problem);
    if (date != selected && m_calendar.Find(date))
        return Status::failure(QStringLiteral("%1 已在节假日中。").arg(HolidayDateText(date)));
    HolidayCalendar changed = m_calendar;
    if (date != selected)
        changed.Remove(selected);
    changed.Set({date, kind, name});
    return Commit(changed);
}

Status HolidayEditor::Delete(const QDate &date)
{
    if (!date.isValid() || !m_calendar.Find(date))
        return Status::failure(QStringLiteral("请先在列表中选中要删除的日期。"));
    HolidayCalendar changed = m_calendar;
    changed.Remove(date);
    return Commit(changed);
}

Result<int> HolidayEditor::ImportShippedYear(int year)
{
    const HolidayCalendar &shipped = ShippedHolidays();
    if (shipped.EntriesOf(year).empty()) {
        const QList<int> years = shipped.Years();
        return Result<int>::failure(QStringLiteral("程序自带的国家节假日安排中没有 %1 年（自带 %2—%3 年）。")
                                        .arg(year)
                                        .arg(years.isEmpty() ? 0 : years.front())
                                        .arg(years.isEmpty() ? 0 : years.back()));
    }
    HolidayCalendar changed = m_calendar;
    const int count = ImportHolidays(changed, shipped, {year});
    if (count == 0)
        return 0;
    if (Status s = Commit(changed); !s)
        return Result<int>::failure(s.error());
    return count;
}

Result<HolidayEditor::FileImport> HolidayEditor::ReadImportFile(const QString &path) const
{
    using R = Result<FileImport>;
    if (!m_readable)
        return R::failure(QStringLiteral("节假日文件有误，请先改正后再编辑。"));
    Result<HolidayCalendar> read = ReadHolidayFile(path);
    if (!read)
        return R::failure(read.error());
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
    HolidayCalendar changed = m_calendar;
    ImportHolidays(changed, import.dates);
    return Commit(changed);
}

QString ShippedHolidaysQuestion()
{
    const QList<int> years = ShippedHolidays().Years();
    return QStringLiteral(
               "本单位还没有节假日安排。\n是否放入程序自带的 %1—%2 年国家法定节假日与调休上班日？\n"
               "（以后可在“节假日”中增删修改）")
        .arg(years.isEmpty() ? 0 : years.front())
        .arg(years.isEmpty() ? 0 : years.back());
}

Status OfferShippedHolidays(Session &session)
{
    if (session.dataDir.isEmpty() || QFileInfo::exists(HolidayCalendarPath(session.dataDir)))
        return {};
    HolidayCalendar calendar;
    if (session.prompter->Ask(ShippedHolidaysQuestion(), QStringLiteral("节假日")))
        ImportHolidays(calendar, ShippedHolidays());
    if (Status s = SaveHolidayCalendar(session.dataDir, calendar); !s)
        return s;
    session.holidays = std::make_shared<const HolidayCalendar>(std::move(calendar));
    return {};
}

} // namespace kq
