#include "core/sysdef/HolidayEditor.h"

#include "core/ports/Prompter.h"
#include "core/shell/Session.h"

#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace kq {

namespace {

QString DateProblem(const QString &text)
{
    return QStringLiteral("日期“%1”无效，应为 年-月-日（如 2025-10-01）").arg(text.trimmed());
}

} // namespace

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

QList<int> HolidayEditor::Years(int thisYear) const
{
    QList<int> years = m_calendar.Years();
    years.append(ShippedHolidays().Years());
    years.append(thisYear);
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
    const QDate date = HolidayDateFromText(dateText);
    if (!date.isValid())
        return Status::failure(DateProblem(dateText));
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
    const QDate date = HolidayDateFromText(dateText);
    if (!date.isValid())
        return Status::failure(DateProblem(dateText));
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
