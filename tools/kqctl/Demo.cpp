/*
 * Builds a fixed demo organisation and its attendance history without any stored state: a table of
 * staff rows becomes the staff records, and a small integer hash turns each member index, date and
 * salt into a stream of dice rolls. For each working day, DayPlan picks every punch's outcome from
 * the salt-1 stream, and both DemoPunches and DemoRemark call it, so the remark for a day always
 * agrees with that day's punches. DemoPunches (salt 2) and DemoRemark (salt 3) roll their own
 * streams. Given the same member and day, every result repeats.
 */
#include "Demo.h"

#include "core/records/Calendar.h"

namespace kqctl {

namespace {
// One staff row as text; the seniority date stays in the table's text form, and the wage grade is
// narrowed to std::int16_t when the record is built.
struct MemberRow
{
    const char16_t *name;
    const char16_t *sex;
    const char16_t *ethnicity;
    const char16_t *education;
    const char16_t *speciality;
    const char16_t *seniority;
    const char16_t *department;
    const char16_t *post;
    int wageGrade;
};

const MemberRow kRows[] = {
    {u"张建国", u"男", u"汉族", u"本科", u"行政管理", u"1996-7-1", u"办公室", u"主任", 8},
    {u"李秀英", u"女", u"汉族", u"大专", u"文秘", u"2005-3-15", u"办公室", u"文员", 4},
    {u"王芳", u"女", u"汉族", u"本科", u"会计", u"2010-9-1", u"办公室", u"会计", 5},
    {u"刘伟", u"男", u"回族", u"大专", u"计算机", u"2015-4-20", u"办公室", u"网管", 4},
    {u"陈静", u"女", u"汉族", u"中专", u"文秘", u"2018-11-5", u"办公室", u"文员", 3},
    {u"欧阳明华", u"男", u"汉族", u"本科", u"机械制造", u"2001-8-1", u"生产车间", u"车间主任", 7},
    {u"杨军", u"男", u"汉族", u"中专", u"机械", u"2003-2-10", u"生产车间", u"班长", 5},
    {u"赵磊", u"男", u"汉族", u"高中", u"钳工", u"2008-6-1", u"生产车间", u"操作工", 4},
    {u"黄丽", u"女", u"汉族", u"高中", u"质检", u"2011-3-1", u"生产车间", u"质检员", 4},
    {u"周强", u"男", u"满族", u"中专", u"电工", u"2012-7-16", u"生产车间", u"电工", 4},
    {u"吴刚", u"男", u"汉族", u"初中", u"焊工", u"2014-10-8", u"生产车间", u"操作工", 3},
    {u"徐敏", u"女", u"汉族", u"高中", u"仓储", u"2016-5-3", u"生产车间", u"库管员", 3},
    {u"孙涛", u"男", u"汉族", u"大专", u"机电一体化", u"2019-9-2", u"生产车间", u"技术员", 4},
    {u"马超", u"男", u"回族", u"高中", u"钳工", u"2021-3-8", u"生产车间", u"操作工", 2},
    {u"朱红梅", u"女", u"汉族", u"本科", u"市场营销", u"2007-4-1", u"销售部", u"经理", 7},
    {u"胡斌", u"男", u"汉族", u"大专", u"市场营销", u"2013-8-19", u"销售部", u"业务员", 4},
    {u"郭婷", u"女", u"汉族", u"本科", u"国际贸易", u"2017-7-10", u"销售部", u"业务员", 4},
    {u"何勇", u"男", u"汉族", u"大专", u"物流", u"2020-1-6", u"销售部", u"调度", 3},
    {u"高雪", u"女", u"汉族", u"本科", u"广告", u"2022-6-20", u"销售部", u"策划", 3},
};

// A small, fixed hash: the demo must come out the same on every computer.
quint32 Mix(quint32 a, quint32 b)
{
    // Depends only on a and b, with no seed or global state, so a given member, day and salt
    // always gives the same value.
    quint32 h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u + (a << 6) + (a >> 2));
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

class Dice
{
public:
    // Adding 1 to the member index keeps member 0 from feeding a zero into Mix. Each salt starts a
    // separate stream for the same member and day.
    Dice(int member, const QDate &day, quint32 salt)
        : m_state(Mix(Mix(static_cast<quint32>(member) + 1, static_cast<quint32>(day.toJulianDay())), salt))
    {}
    // Each call advances the state before taking the remainder, so the results are 0 to sides-1.
    // Sides must be positive.
    int Roll(int sides)
    {
        m_state = Mix(m_state, 0x85EBCA6Bu);
        return static_cast<int>(m_state % static_cast<quint32>(sides));
    }

private:
    quint32 m_state;
};

// Weekdays 0 and 6 are the rest days, the same pair DemoBoxes derives from DemoSettings::restDays
// (600 gives "0,6").
bool RestDay(const QDate &day)
{
    const int weekday = kq::WeekdayOf(day);
    return weekday == 0 || weekday == 6;
}

enum class Slot { OnTime, Off, Missing };

// How each of the four punches of a working day went; all missing on a day away.
std::array<Slot, 4> DayPlan(int member, const QDate &day, bool &away)
{
    // Away is rolled first. A roll under 3 out of 100 makes it about one day in 33, and members 0,
    // 6, 12 and 18 are never away.
    Dice dice(member, day, 1);
    away = member % 6 != 0 && dice.Roll(100) < 3;
    std::array<Slot, 4> plan{};
    for (Slot &slot : plan) {
        // A roll is taken for every slot, even for members who are always on time. Below 85 the
        // punch is on time, 85 to 92 it is off, and 93 to 99 it is missing.
        const int r = dice.Roll(100);
        // Every sixth member is never late and never forgets.
        slot = away                        ? Slot::Missing
               : member % 6 == 0 || r < 85 ? Slot::OnTime
               : r < 93                    ? Slot::Off
                                           : Slot::Missing;
    }
    return plan;
}
} // namespace

// Built once, on the first call. Row n gets staff number 1001+n, contact "0101234" followed by
// 5000+n, and record number n+2, so row 0 becomes record 2.
const std::vector<kq::StaffRecord> &DemoMembers()
{
    static const std::vector<kq::StaffRecord> members = [] {
        std::vector<kq::StaffRecord> list;
        int n = 0;
        for (const MemberRow &row : kRows) {
            kq::StaffRecord r;
            r.name = QString::fromUtf16(row.name);
            r.sex = QString::fromUtf16(row.sex);
            r.ethnicity = QString::fromUtf16(row.ethnicity);
            r.education = QString::fromUtf16(row.education);
            r.speciality = QString::fromUtf16(row.speciality);
            r.contact = QStringLiteral("0101234%1").arg(5000 + n);
            r.seniorityDate = QString::fromUtf16(row.seniority);
            r.staffNumber = QString::number(1001 + n);
            r.department = QString::fromUtf16(row.department);
            r.post = QString::fromUtf16(row.post);
            r.wageGrade = static_cast<std::int16_t>(row.wageGrade);
            r.recordNo = static_cast<std::int16_t>(n + 2);
            list.push_back(r);
            ++n;
        }
        return list;
    }();
    return members;
}

std::vector<QTime> DemoPunches(int member, const QDate &day)
{
    if (RestDay(day))
        return {};
    bool away = false;
    const std::array<Slot, 4> plan = DayPlan(member, day, away);
    // Schedule times in minutes; arrivals come before their time, departures
    // after it, late arrivals and early departures 11 to 19 minutes off.
    const int times[4] = {8 * 60, 12 * 60, 14 * 60, 18 * 60};
    // The second is rolled before the slot is looked at, so a missing slot still uses up one roll.
    Dice dice(member, day, 2);
    std::vector<QTime> punches;
    for (int i = 0; i < 4; ++i) {
        const bool arrival = i % 2 == 0;
        const int second = dice.Roll(60);
        int minute = 0;
        switch (plan[static_cast<size_t>(i)]) {
        case Slot::OnTime:
            // An on-time arrival is 1 to 9 minutes early. For example, 8:00 gives 7:51 to 7:59. An
            // on-time departure is 0 to 9 minutes late.
            minute = arrival ? times[i] - 1 - dice.Roll(9) : times[i] + dice.Roll(10);
            break;
        case Slot::Off:
            // Off means 11 to 19 minutes late on arrival, for example 8:11 to 8:19, or 11 to 19
            // minutes early on departure. That lies beyond the 10 minutes of grace.
            minute = arrival ? times[i] + 11 + dice.Roll(9) : times[i] - 19 + dice.Roll(9);
            break;
        case Slot::Missing:
            // This continues the for loop, so a missing punch adds no time.
            continue;
        }
        punches.emplace_back(minute / 60, minute % 60, second);
    }
    return punches;
}

std::optional<QString> DemoRemark(int member, const QDate &day)
{
    if (RestDay(day))
        return std::nullopt;
    bool away = false;
    const std::array<Slot, 4> plan = DayPlan(member, day, away);
    Dice dice(member, day, 3);
    // Half of the days get a remark at all. On an away day the remark is the "@@" correction.
    // Otherwise a missing morning punch wins over a missing afternoon one.
    const bool explained = dice.Roll(2) == 0;
    if (away)
        return explained ? std::optional<QString>(QStringLiteral("@@出差")) : std::nullopt;
    if (!explained)
        return std::nullopt;
    if (plan[0] == Slot::Missing || plan[1] == Slot::Missing)
        return QStringLiteral("@上午外出办事");
    if (plan[2] == Slot::Missing || plan[3] == Slot::Missing)
        return QStringLiteral("@下午补卡");
    // An explained late arrival gets the plain remark one time in three. The extra roll happens
    // only in that case.
    if (plan[0] == Slot::Off && dice.Roll(3) == 0)
        return QStringLiteral("路上堵车");
    return std::nullopt;
}

} // namespace kqctl
