/*
 * Adopts an existing data folder by pointing SYS_KQ.DAT at it. Adopt reads the first SYS_KQ.DAT
 * record and checks that the folder's parent path and name fit the storage path and database name
 * fields. It finds the data files and the KQ_SXDA snapshot folder under any letter case, then
 * plans the renames, record stamps and new record bytes. A dry run stops with that plan. Otherwise
 * every write is tried first, then the beforeChanging hook runs, followed by the renames, the
 * stamping and the record write in that order. OfferAdoptionAtStart drives all this from a folder
 * dialog at start.
 */
#include "core/adopt/Adoption.h"

#include "core/ports/Clock.h"
#include "core/ports/Prompter.h"
#include "core/records/Attendance.h"
#include "core/records/Calendar.h"
#include "core/records/Codepage.h"
#include "core/records/FieldCatalogue.h"
#include "core/records/FileSync.h"
#include "core/records/RecordFile.h"
#include "core/records/Staff.h"
#include "core/records/SysParam.h"
#include "core/records/Text.h"
#include "core/shell/Session.h"
#include "core/shell/Startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryFile>

#include <vector>

namespace kq::adopt {

namespace {
// These widths, in encoded bytes, are the limits FieldProblem holds the parent path and the folder
// name to.
constexpr const SysParamField &kStoragePath = SysParamFieldNamed("storage_path");
constexpr const SysParamField &kDatabaseName = SysParamFieldNamed("database_name");
constexpr int kStoragePathWidth = kStoragePath.width;
constexpr int kDatabaseNameWidth = kDatabaseName.width;

// The path of the usual name `usual` in `dir` as it is there, and whether it
// is there under two or more letter cases.
struct Found final
{
    QStringList names; // every entry whose name equals `usual` but for case
};

// Every entry equal to usual but for letter case is returned, files and folders alike. This lets
// the caller refuse a folder that holds two such names.
Found FindIgnoringCase(const QDir &dir, const QString &usual)
{
    Found found;
    const QStringList entries =
        dir.entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : entries) {
        if (name.compare(usual, Qt::CaseInsensitive) == 0)
            found.names.append(name);
    }
    return found;
}

// Renames to the usual letter case; on a file system that ignores case the
// target "exists" already, so the file goes through a temporary name.
Status RenameToUsual(const Rename &r)
{
    const auto failed = [&r] {
        return Status::failure(QStringLiteral("无法把 %1 改名为 %2")
                                   .arg(QDir::toNativeSeparators(r.from), QDir::toNativeSeparators(r.to)));
    };
    // When the target name is free, the file is renamed straight away. Otherwise, as with
    // "rd_xx.dat" to "RD_XX.DAT" on a case-ignoring file system, it goes through
    // "RD_XX.DAT.renaming". If the second step fails, the file is moved back, whatever that move's
    // result.
    if (!QFileInfo::exists(r.to))
        return QFile::rename(r.from, r.to) ? Status() : failed();
    const QString temporary = r.to + QStringLiteral(".renaming");
    if (!QFile::rename(r.from, temporary))
        return failed();
    if (!QFile::rename(temporary, r.to)) {
        (void)QFile::rename(temporary, r.from);
        return failed();
    }
    return {};
}

// Refused with what to do; nothing was changed.
template <typename T> Result<T> Refuse(const QString &message)
{
    return Result<T>::failure(message);
}

// Gives the length in bytes after EncodeText, which is the measure the SYS_KQ.DAT field widths
// use.
int Cp936Length(const QString &text)
{
    return static_cast<int>(EncodeText(text).size());
}

// Text counts as encodable only when encoding and then decoding gives back the same text.
bool Cp936Encodable(const QString &text)
{
    return DecodeText(EncodeText(text)) == text;
}

// The checks run in order and the first that fails gives the message: encodable text, a parent
// that NormalizeSpaces leaves unchanged, a nonempty name that StripSpaces leaves unchanged, then
// the byte widths. For example, a parent one byte over kStoragePathWidth is refused.
std::optional<QString> FieldProblem(const QString &parent, const QString &name)
{
    if (!Cp936Encodable(parent) || !Cp936Encodable(name))
        return QStringLiteral("路径 %1 含有 GBK 编码无法表示的字符，SYS_KQ.DAT 记不下它。"
                              "请把数据文件夹移到只含中英文字母、数字的路径下再接管。")
            .arg(QDir::toNativeSeparators(QDir(parent).filePath(name)));
    if (NormalizeSpaces(parent) != parent)
        return QStringLiteral("存储路径 %1 的开头、结尾或连续的空格在 SYS_KQ.DAT 中会被去掉。"
                              "请把数据文件夹移到不含这些空格的路径下再接管。")
            .arg(QDir::toNativeSeparators(parent));
    if (StripSpaces(name) != name || name.isEmpty())
        return QStringLiteral("数据库名“%1”含有空格，SYS_KQ.DAT 中的数据库名不能有空格。"
                              "请给数据文件夹改一个不含空格的名字再接管。")
            .arg(name);
    if (const int length = Cp936Length(parent); length > kStoragePathWidth)
        return QStringLiteral("存储路径 %1 有 %2 字节（GBK 编码），SYS_KQ.DAT 最多记下 %3 字节。"
                              "请把数据文件夹移到较短的路径下（例如 /srv/kq/%4）再接管。")
            .arg(QDir::toNativeSeparators(parent))
            .arg(length)
            .arg(kStoragePathWidth)
            .arg(name);
    if (const int length = Cp936Length(name); length > kDatabaseNameWidth)
        return QStringLiteral("数据库名“%1”有 %2 字节（GBK 编码），SYS_KQ.DAT 最多记下 %3 字节。"
                              "请给数据文件夹改一个较短的名字再接管。")
            .arg(name)
            .arg(length)
            .arg(kDatabaseNameWidth);
    return std::nullopt;
}

int LiveMembers(const QString &staffPath)
{
    RecordFile file(staffPath, kStaffRecordLength);
    if (!file.OpenReadOnly())
        return 0;
    // Record 1 is read as a header whose recordNo is the last record number; max with 1 makes a
    // zero or negative value count nothing. Members are records 2 to last that have a key and are
    // not deleted. A file that cannot be opened counts 0.
    const int last = std::max<int>(1, StaffRecord::FromBytes(file.Read(1)).recordNo);
    int members = 0;
    for (int n = 2; n <= last; ++n) {
        const StaffRecord r = StaffRecord::FromBytes(file.Read(n));
        if (!r.Key().isEmpty() && !r.IsDeleted())
            ++members;
    }
    return members;
}

// Whether a new file can be made in `dir`, as a rename or a copy makes one.
bool TakesNewFiles(const QString &dir)
{
    // The probe file is removed when probe goes out of scope, so the check leaves nothing behind.
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral("kq-adopt-XXXXXX")));
    return probe.open();
}

// Everything the adoption is going to write, tried before anything is: a
// read-only file met half way would leave the files renamed and the rest
// not done.
Status CheckWritable(const AdoptionReport &report, const QString &sysPath, const QString &attendancePath)
{
    const auto refused = [](const QString &path) {
        return Status::failure(QStringLiteral("%1 不能写入：接管没有改动任何文件。请让它可以写入后再接管。")
                                   .arg(QDir::toNativeSeparators(path)));
    };
    const auto opens = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadWrite);
    };
    // A source folder that is not there yet is passed over.
    for (const Rename &r : report.renames) {
        // The snapshot marker is named under its folder's new name, which
        // the folder's own rename before it is checked for.
        const QString dir = QFileInfo(r.from).absolutePath();
        if (QFileInfo(dir).isDir() && !TakesNewFiles(dir))
            return refused(dir);
    }
    // Stamping writes the attendance file and makes a new file in the folder, so both are tried
    // only when records are to be stamped.
    if (report.stamps.records > 0) {
        if (!opens(attendancePath))
            return refused(attendancePath);
        if (!TakesNewFiles(report.folder))
            return refused(report.folder);
    }
    if (report.sysParamChanged && !opens(sysPath))
        return refused(sysPath);
    return {};
}

} // namespace

Status StampBeforeWriting(const Session &session)
{
    // With either the attendance or the staff file absent there is nothing to stamp, and success
    // is returned.
    if (!QFileInfo::exists(AttendanceFile::PathIn(session.dataDir)) ||
        !QFileInfo::exists(StaffFile::PathIn(session.dataDir)))
        return {};
    const Result<reg::StampReport> r =
        reg::StampUnmarkedRecords(session.dataDir, session.clock->Now().date(), session.sysParam.cutoffDay);
    return r ? Status() : Status::failure(r.error());
}

Result<AdoptionReport> Adopt(const QString &programDir, const QString &folder, const QDate &today,
                             bool dryRun, const std::function<Status(const AdoptionReport &)> &beforeChanging)
{
    using R = Result<AdoptionReport>;
    const QString sysPath = SysParamPath(programDir);
    QByteArray sysBytes;
    {
        RecordFile sys(sysPath, kSysParamLength);
        // A missing, unopenable or empty SYS_KQ.DAT is refused before anything else. Only record 1
        // is kept, as the bytes the new record is built from.
        if (!QFileInfo::exists(sysPath) || !sys.OpenReadOnly() || sys.SizeInBytes() == 0)
            return Refuse<AdoptionReport>(
                QStringLiteral("%1 不存在或为空：请先把原来电脑上程序目录中的 SYS_KQ.DAT 复制到 %2。")
                    .arg(QDir::toNativeSeparators(sysPath), QDir::toNativeSeparators(programDir)));
        sysBytes = sys.Read(1);
    }
    const SysParamRecord old = SysParamRecord::FromBytes(sysBytes);

    const QFileInfo folderInfo(folder);
    if (folder.isEmpty() || !folderInfo.isDir())
        return Refuse<AdoptionReport>(QStringLiteral("文件夹 %1 不存在：请给出存放原有数据文件的文件夹。")
                                          .arg(QDir::toNativeSeparators(folder)));
    AdoptionReport report;
    report.dryRun = dryRun;
    // The folder is made absolute and clean, so its last part is the database name and the rest,
    // in native separators, is the storage path; a root folder has no last part.
    report.folder = QDir::cleanPath(folderInfo.absoluteFilePath());
    const QFileInfo cleaned(report.folder);
    const QString name = cleaned.fileName();
    const QString parent = QDir::toNativeSeparators(cleaned.absolutePath());
    if (name.isEmpty())
        return Refuse<AdoptionReport>(
            QStringLiteral("不能把根目录当作数据文件夹：请把数据文件放在一个单独的文件夹里再接管。"));
    if (const std::optional<QString> problem = FieldProblem(parent, name))
        return Refuse<AdoptionReport>(*problem);
    report.oldStoragePath = NormalizeSpaces(old.storagePath);
    report.oldDatabaseName = StripSpaces(old.databaseName);
    report.oldDataDir = DataDirAsNamed(old);
    report.storagePath = parent;
    report.databaseName = name;

    // The files under their usual names, whatever letter case they came in.
    const QDir dataDir(report.folder);
    const QDir storageDir(cleaned.absolutePath());
    struct Wanted
    {
        QDir dir;
        QString usual;
        bool required;
    };
    // RD_XX.DAT and KQ_JL.DAT must be in the folder, while KQ_BZ.DAT and KQ_GS.DAT are optional.
    // KQ_SXDA is looked for beside the folder, in its parent.
    const std::vector<Wanted> wanted = {
        {dataDir, QStringLiteral("RD_XX.DAT"), true},   {dataDir, QStringLiteral("KQ_JL.DAT"), true},
        {dataDir, QStringLiteral("KQ_BZ.DAT"), false},  {dataDir, QStringLiteral("KQ_GS.DAT"), false},
        {storageDir, QStringLiteral("KQ_SXDA"), false},
    };
    QStringList missing;
    QString staffPath;
    QString attendancePath;
    QString snapshotDir;
    for (const Wanted &w : wanted) {
        const Found found = FindIgnoringCase(w.dir, w.usual);
        // Two names differing only in case leave no way to tell which one holds the data, so
        // adoption is refused with all the paths listed.
        if (found.names.size() > 1) {
            QStringList paths;
            for (const QString &n : found.names)
                paths.append(QDir::toNativeSeparators(w.dir.filePath(n)));
            return Refuse<AdoptionReport>(QStringLiteral("%1 只应有一个，这里却有 %2 个只差大小写的：%3。"
                                                         "请确认哪一个是原有的数据，把其余的移走后再接管。")
                                              .arg(w.usual)
                                              .arg(found.names.size())
                                              .arg(paths.join(QStringLiteral("、"))));
        }
        if (found.names.isEmpty()) {
            if (w.required)
                missing.append(w.usual);
            continue;
        }
        const QString now = w.dir.filePath(found.names.first());
        // A name found in another case gets a planned rename to the usual one. The paths kept for
        // reading stay as found, since nothing is renamed until later.
        if (found.names.first() != w.usual)
            report.renames.append({now, w.dir.filePath(w.usual)});
        if (w.usual == QStringLiteral("RD_XX.DAT"))
            staffPath = now;
        else if (w.usual == QStringLiteral("KQ_JL.DAT"))
            attendancePath = now;
        else if (w.usual == QStringLiteral("KQ_SXDA"))
            snapshotDir = now;
    }
    if (!missing.isEmpty())
        return Refuse<AdoptionReport>(
            QStringLiteral("文件夹 %1 中没有 %2：请选择存放原有数据文件的文件夹。")
                .arg(QDir::toNativeSeparators(report.folder), missing.join(QStringLiteral("、"))));
    // The SX.DAT marker is looked for only when KQ_SXDA was found. When two markers differ only by
    // case, no rename is planned for either.
    if (!snapshotDir.isEmpty()) {
        const QDir snapshots(snapshotDir);
        const Found marker = FindIgnoringCase(snapshots, QStringLiteral("SX.DAT"));
        if (marker.names.size() == 1 && marker.names.first() != QStringLiteral("SX.DAT")) {
            // Renamed after its folder, so both paths are taken under the
            // folder's usual name.
            const QDir usualFolder(storageDir.filePath(QStringLiteral("KQ_SXDA")));
            report.renames.append(
                {usualFolder.filePath(marker.names.first()), usualFolder.filePath(QStringLiteral("SX.DAT"))});
        }
    }

    // Stamps are counted here on the files as found. The stamping further down, run after the
    // renames, replaces these numbers.
    report.members = LiveMembers(staffPath);
    const Result<reg::StampReport> planned =
        reg::StampFiles(staffPath, attendancePath, today, old.cutoffDay, true);
    if (!planned)
        return Refuse<AdoptionReport>(planned.error());
    report.stamps = *planned;

    // Only the two fields change; every other byte stays as the old program wrote it.
    QByteArray newSys = sysBytes;
    SysParamRecord moved = old;
    moved.storagePath = report.storagePath;
    moved.databaseName = report.databaseName;
    kStoragePath.Encode(moved, newSys);
    kDatabaseName.Encode(moved, newSys);
    // The record counts as changed only if its bytes differ, so adopting the very path and name it
    // already holds writes nothing to SYS_KQ.DAT.
    report.sysParamChanged = newSys != sysBytes;
    if (dryRun)
        return report;
    // Writability is checked before the hook, so a refusal here leaves no journal line. The hook
    // runs only when report.Changed(), and its failure stops everything before the first rename.
    if (Status s = CheckWritable(report, sysPath, attendancePath); !s)
        return R::failure(s.error());
    if (beforeChanging && report.Changed())
        if (Status s = beforeChanging(report); !s)
            return R::failure(s.error());

    // Renames run in planned order, the folder's before its marker's. If one fails, the renames
    // done before it stay done.
    for (const Rename &r : report.renames) {
        if (Status s = RenameToUsual(r); !s)
            return R::failure(s.error());
    }
    // Stamping runs on report.folder after the renames, so the files are found under their usual
    // names.
    const Result<reg::StampReport> stamped =
        reg::StampUnmarkedRecords(report.folder, today, old.cutoffDay, false);
    if (!stamped)
        return R::failure(stamped.error());
    report.stamps = *stamped;
    if (report.sysParamChanged) {
        RecordFile sys(sysPath, kSysParamLength);
        if (Status s = sys.Open(); !s)
            return R::failure(s.error());
        if (Status s = sys.Write(1, newSys); !s)
            return R::failure(s.error());
    }
    return report;
}

QString DataDirAsNamed(const SysParamRecord &record)
{
    // The separator follows the stored path: a backslash if the path holds one, else the
    // platform's. For example, storage "D:\KQ" and name "DATA " give "D:\KQ\DATA".
    const QString storage = NormalizeSpaces(record.storagePath);
    const QChar separator = storage.contains(u'\\') ? QChar(u'\\') : QDir::separator();
    return storage + separator + StripSpaces(record.databaseName);
}

bool DataDirMissing(const Session &session)
{
    if (!SystemDefined(session))
        return false;
    return !QFileInfo(session.dataDir).isDir();
}

// The journal line keeps the old storage path and database name as before. As after, it keeps the
// new ones together with the program directory, member count and stamped record count.
journal::Change AdoptionChange(const QString &programDir, const AdoptionReport &planned)
{
    journal::Change change;
    change.what = QStringLiteral("adopt");
    change.before = QJsonObject{{QStringLiteral("storage_path"), planned.oldStoragePath},
                                {QStringLiteral("database_name"), planned.oldDatabaseName}};
    change.after = QJsonObject{{QStringLiteral("program_dir"), programDir},
                               {QStringLiteral("storage_path"), planned.storagePath},
                               {QStringLiteral("database_name"), planned.databaseName},
                               {QStringLiteral("members"), planned.members},
                               {QStringLiteral("records_stamped"), planned.stamps.records}};
    return change;
}

StartOffer OfferAdoptionAtStart(Session &session)
{
    if (!DataDirMissing(session))
        return StartOffer::NotNeeded;
    session.prompter->Warn(
        QStringLiteral("系统定义中的数据目录 %1 不存在。\n"
                       "如果数据文件是从原来的电脑复制过来的，请在下面的对话框中选择存放它们"
                       "（RD_XX.DAT、KQ_JL.DAT 等）的文件夹；取消则不做任何改动。")
            .arg(DataDirAsNamed(session.sysParam)));
    // A folder without the files, or with one of them under two letter
    // cases, is explained and the dialog comes again: otherwise the only
    // way left would be a system definition that cannot change the path.
    QString startIn = session.programDir;
    // Each failed Adopt is explained and the dialog is shown again, starting in the folder just
    // tried. This repeats until an adoption succeeds or the dialog is cancelled.
    for (;;) {
        const QString folder =
            session.prompter->ExistingDirectory(QStringLiteral("选择原有数据文件所在的文件夹"), startIn);
        if (folder.isEmpty())
            return StartOffer::Cancelled;
        // Journaled in the folder taken, once every check has passed.
        std::unique_ptr<journal::Journal> journaled;
        qint64 line = 0;
        const journal::Actor who = journal::ThisProcess(QStringLiteral("首次启动"));
        const auto journal = [&](const AdoptionReport &planned) -> Status {
            Result<std::unique_ptr<journal::Journal>> opened = journal::Journal::Open(planned.folder);
            if (!opened)
                return Status::failure(opened.error());
            const Result<qint64> seq =
                (*opened)->Append(who, AdoptionChange(session.programDir, planned), session.clock->Now());
            if (!seq)
                return Status::failure(seq.error());
            journaled = std::move(*opened);
            line = *seq;
            return {};
        };
        const Result<AdoptionReport> adopted =
            Adopt(session.programDir, folder, session.clock->Now().date(), false, journal);
        if (adopted)
            break;
        // An adoption that failed after the hook had journaled gets its line withdrawn; the
        // withdrawal's own result is ignored.
        if (journaled)
            (void)journaled->Withdraw(line, who, session.clock->Now());
        session.prompter->Warn(adopted.error() + QStringLiteral("\n\n请重新选择；取消则不做任何改动。"));
        startIn = folder;
    }
    // The system parameters are read again from the SYS_KQ.DAT just written. A failure there
    // returns Refused, not Cancelled.
    if (Status s = LoadSystemParameters(session); !s) {
        session.prompter->Warn(s.error());
        return StartOffer::Refused;
    }
    return StartOffer::Adopted;
}

} // namespace kq::adopt
