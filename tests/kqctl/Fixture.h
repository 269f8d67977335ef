/*
 * Test helpers for kqctl. Home builds a throwaway program directory holding saved system
 * parameters and a DATA folder, and opens the staff, attendance and remarks files in it. Tests add
 * members with Add, then shape attendance with SetWord, SetRemark and SetYear; each of these reads
 * a record, changes it and writes it back. Run then drives the tool against that directory. RunIn
 * runs the tool in this process, with output and errors captured in buffers and a fixed clock.
 * RunResult carries the exit code and the raw bytes, decoded as UTF-8 text or JSON on demand.
 */
#pragma once

#include "Tool.h"

#include "core/records/Attendance.h"
#include "core/records/Remarks.h"
#include "core/records/Staff.h"
#include "core/records/SysParam.h"
#include "core/records/Text.h"
#include "core/shell/Startup.h"
#include "support/Fakes.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace kqctl::test {

struct RunResult
{
    // Holds -1 until RunIn stores the tool's exit code.
    int code = -1;
    QByteArray out;
    QByteArray err;

    QString Out() const { return QString::fromUtf8(out); }
    QString Err() const { return QString::fromUtf8(err); }
    // When out is not a JSON object, as with table output, fromJson yields a null document and
    // object() an empty one, so lookups return default values instead of failing.
    QJsonObject Json() const { return QJsonDocument::fromJson(out).object(); }
};

// A program directory with a defined system (default schedule, rest days 0
// and 6) and an empty data directory, filled by the test.
class Home
{
public:
    // cutoff and restDays are saved as given, narrowed to 16 bits. A failed save is recorded by
    // EXPECT_TRUE, but construction carries on.
    explicit Home(int cutoff = 25, int restDays = 600)
    {
        kq::SysParamRecord fields;
        fields.userName = QStringLiteral("测试单位");
        fields.storagePath = dir.path();
        fields.databaseName = QStringLiteral("DATA");
        fields.cutoffDay = static_cast<std::int16_t>(cutoff);
        fields.morningOn = QStringLiteral("8:00");
        fields.morningOff = QStringLiteral("12:00");
        fields.afternoonOn = QStringLiteral("14:00");
        fields.afternoonOff = QStringLiteral("18:00");
        fields.graceMinutes = -10;
        fields.restDays = static_cast<std::int16_t>(restDays);
        // Saved in the program directory itself; the data lives below it in the folder named by
        // databaseName.
        const auto saved = kq::SaveSysParams(dir.path(), fields);
        EXPECT_TRUE(saved.ok());
        // The three file members were already built on this same path, because members are
        // initialised before the constructor body runs. The folder is made here so that the Open
        // calls below find it.
        dataDir = QDir(dir.path()).filePath(QStringLiteral("DATA"));
        QDir().mkpath(dataDir);
        EXPECT_TRUE(staff.Open().ok());
        EXPECT_TRUE(attendance.Open().ok());
        EXPECT_TRUE(remarks.Open().ok());
    }

    // Adds a member as the staff editor does: the pair at the next number.
    int Add(const QString &number, const QString &name, const QString &department)
    {
        // The new member takes the number after the staff file's last record. The same number
        // addresses its attendance record, which keeps the two files paired record for record.
        const int n = staff.LastRecordNo() + 1;
        kq::StaffRecord r;
        r.name = name;
        r.staffNumber = number;
        r.department = department;
        r.seniorityDate = QStringLiteral("2003-9-1");
        r.recordNo = static_cast<std::int16_t>(n);
        EXPECT_TRUE(staff.Write(n, r).ok());
        kq::AttendanceRecord a;
        // The attendance record is keyed by the staff number with its spaces stripped.
        a.SetStaffKey(kq::StripSpaces(number));
        EXPECT_TRUE(attendance.Write(n, a).ok());
        // The header takes n only after both records are on disk.
        EXPECT_TRUE(staff.WriteHeader(n).ok());
        return n;
    }

    void SetWord(int recordNo, int month, int position, std::int32_t word)
    {
        // Read-modify-write: only the word at this month and day position changes, and the rest of
        // the stored record is kept.
        kq::AttendanceRecord a = attendance.Read(recordNo);
        a.SetStatusWord(position, month, word);
        EXPECT_TRUE(attendance.Write(recordNo, a).ok());
    }

    void SetRemark(int recordNo, int month, int position, const QString &text)
    {
        // The text is appended to the remarks file first, and its pointer is then stored in the
        // attendance record. If the append fails, ASSERT_TRUE returns from this void method, so no
        // record is written with a missing pointer.
        const auto pointer = remarks.Append(text);
        ASSERT_TRUE(pointer.ok());
        kq::AttendanceRecord a = attendance.Read(recordNo);
        a.SetRemarkPointer(position, month, *pointer);
        EXPECT_TRUE(attendance.Write(recordNo, a).ok());
    }

    void SetYear(int recordNo, int month, int year)
    {
        kq::AttendanceRecord a = attendance.Read(recordNo);
        a.SetYear(month, year);
        EXPECT_TRUE(attendance.Write(recordNo, a).ok());
    }

    // arguments is taken by value, so --home can be appended without touching the caller's list.
    RunResult Run(QStringList arguments, const QDate &today = QDate(2023, 3, 10)) const
    {
        arguments << QStringLiteral("--home") << dir.path();
        return RunIn(arguments, today);
    }

    // The tool runs in this process, not as a child. Both streams go to in-memory buffers, and the
    // clock is fixed at 9:00 on today, so results never depend on the real date.
    static RunResult RunIn(const QStringList &arguments, const QDate &today = QDate(2023, 3, 10))
    {
        QBuffer out;
        QBuffer err;
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        // io only points at clock and the buffers. That holds because RunKqctl returns before this
        // frame ends.
        const kq::test::FakeClock clock(QDateTime(today, QTime(9, 0)));
        ToolIo io;
        io.out = &out;
        io.err = &err;
        io.clock = &clock;
        RunResult r;
        r.code = RunKqctl(arguments, io);
        r.out = out.data();
        r.err = err.data();
        return r;
    }

    // A file of the test's own beside the system, as an import reads it.
    QString WriteFile(const QString &name, const QByteArray &bytes) const
    {
        // The file goes in the program directory beside the system file, not in DATA; an existing
        // file of that name is truncated.
        QString path = QDir(dir.path()).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }

    kq::test::TempDir dir;
    QString dataDir;
    // dir is declared first, so its path already exists when these members are built from it.
    kq::StaffFile staff{QDir(dir.path()).filePath(QStringLiteral("DATA"))};
    kq::AttendanceFile attendance{QDir(dir.path()).filePath(QStringLiteral("DATA"))};
    kq::RemarksFile remarks{QDir(dir.path()).filePath(QStringLiteral("DATA"))};
};

// Returns an empty array both for an empty file and for one that cannot be opened.
inline QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace kqctl::test
