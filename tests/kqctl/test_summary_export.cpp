// The summary as a file: the workbook, the CSV and the options around them.
#include "Fixture.h"

#include "core/summary/SummaryCsv.h"
#include "export/SummaryExport.h"
#include "support/DiskFull.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

using namespace kqctl::test;

TEST(KqctlSummaryExport, OptionsOfTheWorkbook)
{
    Home home;
    home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"));
    const QString book = home.dir.file(QStringLiteral("m.xlsx"));

    RunResult r = home.Run(
        {QStringLiteral("summary"), QStringLiteral("3"), QStringLiteral("--format"), QStringLiteral("xlsx")});
    EXPECT_EQ(r.code, kqctl::kExitUsage);
    EXPECT_TRUE(r.Err().contains(QStringLiteral("--output"))) << r.Err().toStdString();
    r = home.Run({QStringLiteral("staff"), QStringLiteral("list"), QStringLiteral("--format"),
                  QStringLiteral("xlsx")});
    EXPECT_EQ(r.code, kqctl::kExitUsage);
    r = home.Run({QStringLiteral("staff"), QStringLiteral("list"), QStringLiteral("--output"), book});
    EXPECT_EQ(r.code, kqctl::kExitUsage);
    EXPECT_FALSE(QFile::exists(book));

    r = home.Run({QStringLiteral("summary"), QStringLiteral("3"), QStringLiteral("--format"),
                  QStringLiteral("xlsx"), QStringLiteral("--output"), book});
    ASSERT_EQ(r.code, kqctl::kExitOk) << r.Err().toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(ReadAll(book).startsWith("PK"));
    // Readable by others like any file the user saves, not private as a
    // temporary file is.
    EXPECT_TRUE(QFile::permissions(book).testFlag(QFileDevice::ReadOther));

    // A folder that is not there: an error, and no file.
    const QString nowhere = home.dir.file(QStringLiteral("none/m.xlsx"));
    r = home.Run({QStringLiteral("summary"), QStringLiteral("3"), QStringLiteral("--format=xlsx"),
                  QStringLiteral("--output"), nowhere});
    EXPECT_EQ(r.code, kqctl::kExitError);
    EXPECT_TRUE(r.Err().contains(QStringLiteral("无法写入"))) << r.Err().toStdString();
    EXPECT_FALSE(QFile::exists(nowhere));
    // Nothing is left behind beside the workbook either.
    EXPECT_EQ(QDir(home.dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("m.xlsx")),
              QStringList{QStringLiteral("m.xlsx")});
}

TEST(KqctlSummaryExport, OutputFileHoldsWhatStandardOutputWould)
{
    Home home;
    home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"));
    for (const QString &format : {QStringLiteral("csv"), QStringLiteral("json"), QStringLiteral("table")}) {
        const QString file = home.dir.file(QStringLiteral("out.") + format);
        const RunResult toFile =
            home.Run({QStringLiteral("summary"), QStringLiteral("3"), QStringLiteral("--format"), format,
                      QStringLiteral("--output"), file});
        const RunResult toOut =
            home.Run({QStringLiteral("summary"), QStringLiteral("3"), QStringLiteral("--format"), format});
        ASSERT_EQ(toFile.code, kqctl::kExitOk) << format.toStdString();
        EXPECT_TRUE(toFile.out.isEmpty());
        EXPECT_EQ(ReadAll(file), toOut.out) << format.toStdString();
    }
}

// A file the disk takes only in part is not left cut and reported written.
TEST(KqctlSummaryExport, AFullDiskLeavesNoCutFile)
{
    Home home;
    home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"));
    const QString file = home.dir.file(QStringLiteral("out.csv"));
    const QString window = home.dir.file(QStringLiteral("window.csv"));
    RunResult r;
    kq::Status saved;
    {
        kq::test::DiskFullAt full(16);
        r = home.Run({QStringLiteral("summary"), QStringLiteral("3"), QStringLiteral("--format"),
                      QStringLiteral("csv"), QStringLiteral("--output"), file});
        saved = kq::WriteSummaryCsv(window, {});
    }
    EXPECT_EQ(r.code, kqctl::kExitError) << r.Err().toStdString();
    EXPECT_TRUE(r.Err().contains(QStringLiteral("无法写入"))) << r.Err().toStdString();
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(saved.ok());
    EXPECT_FALSE(QFile::exists(window));
    EXPECT_TRUE(
        QDir(home.dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".csv")).isEmpty());
}

// The workbook on a full disk: one kqctl line says so, and nothing of the
// library that writes it reaches standard error.
TEST(KqctlSummaryExport, AFullDiskGivesOneLineForTheWorkbook)
{
    Home home;
    home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"));
    const QString book = home.dir.file(QStringLiteral("m.xlsx"));
    // What reaches the process's standard error, which the library writes
    // to directly.
    QTemporaryFile captured;
    ASSERT_TRUE(captured.open());
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ASSERT_GE(saved, 0);
    ::dup2(captured.handle(), STDERR_FILENO);
    RunResult r;
    {
        kq::test::DiskFullAt full(4096);
        r = home.Run({QStringLiteral("summary"), QStringLiteral("3"), QStringLiteral("--format"),
                      QStringLiteral("xlsx"), QStringLiteral("--output"), book});
    }
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    EXPECT_EQ(r.code, kqctl::kExitError);
    EXPECT_TRUE(r.err.startsWith("kqctl: ")) << r.err.toStdString();
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    captured.seek(0);
    const QByteArray library = captured.readAll();
    EXPECT_TRUE(library.isEmpty()) << library.toStdString();
    EXPECT_FALSE(QFile::exists(book));
}

TEST(KqctlSummaryExport, CurrentMonthCountsUpToToday)
{
    // Cutoff 31, Saturday and Sunday at rest; today is Wednesday 20 March
    // 2024, nine in the morning: 13 working days have come and gone, today
    // is still under way, 21 in the whole month.
    Home home(31, 600);
    const int member = home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"));
    home.SetWord(member, 3, 4, 85);
    home.SetWord(member, 3, 22, 85); // Friday 22 March: not yet
    const auto totals = [&home](const QDate &today) {
        const RunResult r = home.Run({QStringLiteral("summary"), QStringLiteral("3"),
                                      QStringLiteral("--format"), QStringLiteral("json")},
                                     today);
        EXPECT_EQ(r.code, kqctl::kExitOk) << r.Err().toStdString();
        return r.Json()[QStringLiteral("rows")].toArray().at(0).toObject();
    };
    const QJsonObject now = totals(QDate(2024, 3, 20));
    EXPECT_EQ(now[QStringLiteral("normal")].toDouble(), 4);
    EXPECT_EQ(now[QStringLiteral("vacancy")].toDouble(), 13 * 4 - 4);
    const QJsonObject later = totals(QDate(2024, 4, 2));
    EXPECT_EQ(later[QStringLiteral("normal")].toDouble(), 8);
    EXPECT_EQ(later[QStringLiteral("vacancy")].toDouble(), 21 * 4 - 8);
}

TEST(KqctlSummaryExport, WorksheetNames)
{
    struct Case
    {
        const char *department;
        QStringList taken;
        const char *name;
    };
    const Case cases[] = {
        {"办公室", {}, "办公室"},
        {"生产[一]/二:三*?\\", {}, "生产_一__二_三___"},
        {"'引号'", {}, "引号"},
        {"", {}, "部门"},
        {"Office", {QStringLiteral("office")}, "Office(2)"},
        {"Office", {QStringLiteral("office"), QStringLiteral("Office(2)")}, "Office(3)"},
        {"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三",
         {},
         "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kq::WorksheetName(QString::fromUtf8(c.department), c.taken), QString::fromUtf8(c.name))
            << c.department;
    EXPECT_EQ(kq::WorksheetName(
                  QStringLiteral("一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三"),
                  {QStringLiteral("一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一")})
                  .size(),
              31);
}
