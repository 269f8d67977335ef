/*
 * Makes, checks, lists and rotates zip backups of the data directory's files, the live members'
 * photos and the program directory's two files. WriteBackup hashes every collected file into a
 * manifest and packs the manifest first and the files after it into a ".part" file. It then syncs
 * that file, reads it back through VerifyBackup and only then renames it to its final name.
 * VerifyBackup checks each entry's name, kind and encryption, matches the entries one to one
 * against the parsed manifest, and streams every entry against its listed size and SHA-256. It can
 * also extract the entries, or only the register pair for the structure check. MakeBackup chooses
 * a free name in the backup folder, copies the result to a second folder and rotates both folders;
 * DailyBackup calls it at most once a day while it holds the register.
 */
#include "backup/Backup.h"

#include "backup/Sha256.h"
#include "core/journal/Journal.h"
#include "core/log/Log.h"
#include "core/records/Attendance.h"
#include "core/records/FileSync.h"
#include "core/records/Holidays.h"
#include "core/records/Notice.h"
#include "core/records/RegularFile.h"
#include "core/records/Remarks.h"
#include "core/records/Staff.h"
#include "core/records/SysParam.h"
#include "core/register/Inspection.h"
#include "core/register/Register.h"
#include "core/register/YearStamps.h"
#include "core/shell/Installation.h"
#include "core/staff/Photo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace kq::backup {

namespace {

// Caps a reader keeps to, far above what any organisation's data needs,
// so that a hostile zip cannot make it run for ever or fill the disk.
constexpr qint64 kMaxEntries = 200000;
// Bounds the manifest's JSON, which is read whole into memory before it is parsed.
constexpr qint64 kMaxManifestBytes = 64 * 1024 * 1024;
// The largest size a manifest may list for any one file; the read of an entry stops once it passes
// its listed size.
constexpr qint64 kMaxFileBytes = qint64(8) * 1024 * 1024 * 1024;
// The buffer size used for hashing and for reading entries, and the most that one read callback
// hands to libzip.
constexpr qint64 kChunk = 1024 * 1024;

// Photos in this folder are carried as the data prefix, this name, "/" and the photo's name.
const QString kPhotoFolder = QStringLiteral("KQ_STAFF_PHOTOS");

// The program directory's two files a backup carries.
QString SysName()
{
    // The name is taken from the path function given an empty directory, so it stays the name the
    // loaders use.
    return QFileInfo(SysParamPath(QString())).fileName();
}
QString IniName()
{
    return QFileInfo(InstallationPath(QString())).fileName();
}

// Every refusal names the backup file in native separators, followed by the reason.
QString Failed(const QString &path, const QString &why)
{
    return QStringLiteral("备份 %1：%2").arg(QDir::toNativeSeparators(path), why);
}

// Turns a libzip error code into text through a zip_error_t that is initialised and freed here.
QString ZipError(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// The text of the archive's last error.
QString ZipError(zip_t *zip)
{
    return QString::fromUtf8(zip_strerror(zip));
}

// The archive is dropped without writing anything; a successful write closes it with zip_close and
// releases the pointer instead.
struct ZipDiscard final
{
    void operator()(zip_t *zip) const { zip_discard(zip); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipDiscard>;

struct ZipFileClose final
{
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileClose>;

// The data directory's own files a backup carries, by name.
bool IsDataFileName(const QString &name)
{
    // The old program's folders may hold them in any case until adopted.
    static const QRegularExpression yearly(QStringLiteral("^KQ_JL_[0-9]{4}\\.DAT$"));
    // Matching is done on the upper-case name, so "rd_xx.dat" counts as "RD_XX.DAT"; the caller
    // still stores the name in its original case.
    static const QRegularExpression journal(QStringLiteral("^KQ_RZ_[0-9]{4}\\.LOG$"));
    static const QStringList fixed = {
        QStringLiteral("RD_XX.DAT"),  QStringLiteral("KQ_JL.DAT"),
        QStringLiteral("KQ_BZ.DAT"),  QStringLiteral("KQ_GS.DAT"),
        QStringLiteral("KQ_JJR.TXT"), QStringLiteral("KQ_JL.DAT.BEFORE-ADOPTION"),
        QStringLiteral("KQ_YJ.TXT"),
    };
    const QString upper = name.toUpper();
    return fixed.contains(upper) || yearly.match(upper).hasMatch() || journal.match(upper).hasMatch();
}

// A name a photo may have: one path part, no name of the data directory's
// own, nothing a file system reads as a way out of the folder.
bool IsPhotoName(const QString &name)
{
    // A leading dot also refuses "." and "..".
    if (name.isEmpty() || name.size() > 64 || name.startsWith(u'.'))
        return false;
    for (const QChar c : name) {
        // Control characters, DEL, both path separators and the characters Windows refuses in
        // names all rule a name out.
        if (c.unicode() < 0x20 || c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' ||
            c == u'"' || c == u'<' || c == u'>' || c == u'|' || c.unicode() == 0x7f)
            return false;
    }
    return !staff::IsDataDirectoryFileName(name);
}

// One file to put in the zip: read again at the zip's close, through the
// same refusals as every other read (no link, no device).
struct FileSource final
{
    // The size field is the size hashed earlier, reported at STAT; the error field keeps the last
    // failure for the ZIP_SOURCE_ERROR command.
    QString path;
    qint64 size = 0;
    QFile file;
    zip_error_t error{};
};

// libzip calls this while zip_close writes the archive. OPEN opens the file through the same
// refusals as every other read, and READ hands it over in pieces. STAT reports only the size, and
// FREE deletes the source, so from the moment zip_source_function succeeds the callback owns it.
zip_int64_t ReadFileSource(void *userdata, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto *source = static_cast<FileSource *>(userdata);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        if (!OpenRegularFile(source->file, source->path)) {
            zip_error_set(&source->error, ZIP_ER_OPEN, 0);
            return -1;
        }
        return 0;
    case ZIP_SOURCE_READ: {
        // libzip may ask for more than one chunk; a read of 0 bytes tells it that the data has
        // ended.
        const qint64 wanted = static_cast<qint64>(std::min<zip_uint64_t>(length, kChunk));
        const qint64 read = source->file.read(static_cast<char *>(data), wanted);
        if (read < 0) {
            zip_error_set(&source->error, ZIP_ER_READ, EIO);
            return -1;
        }
        return read;
    }
    case ZIP_SOURCE_CLOSE:
        source->file.close();
        return 0;
    case ZIP_SOURCE_STAT: {
        // The caller's buffer must hold a whole zip_stat_t before one is written into it.
        if (length < sizeof(zip_stat_t)) {
            zip_error_set(&source->error, ZIP_ER_INVAL, 0);
            return -1;
        }
        auto *stat = static_cast<zip_stat_t *>(data);
        zip_stat_init(stat);
        stat->size = static_cast<zip_uint64_t>(source->size);
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        // Copies the stored error into libzip's buffer.
        return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&source->error);
        // FREE is the last command a source receives, so nothing else may delete it after this
        // point.
        delete source;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        // Advertises exactly the six commands handled here; anything that reaches the default is
        // refused with ZIP_ER_OPNOTSUPP.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

struct Collected final
{
    QString name; // in the zip
    QString path; // on the disk
};

// The live members' staff numbers, for the photos kept beside the data
// files under a bare number, and their count.
struct Members final
{
    int count = 0;
    QSet<QString> numbers;
};

// Gives zero members and no numbers when the staff file is absent or cannot be opened, so such a
// backup carries no photos stored by bare number.
Members ReadMembers(const QString &dataDir)
{
    Members members;
    StaffFile staff(dataDir);
    if (!QFileInfo::exists(StaffFile::PathIn(dataDir)) || !staff.OpenReadOnly())
        return members;
    // The loop stops at the smaller of the header's last record number and the records the file
    // really holds, so a header that claims more is not followed past the end.
    const qint64 last = std::min<qint64>(staff.LastRecordNo(), staff.Raw().RecordCount());
    for (int no = 2; no <= static_cast<int>(last); ++no) {
        const StaffRecord record = staff.Read(no);
        if (!record.IsLive())
            continue;
        ++members.count;
        members.numbers.insert(record.Key());
    }
    return members;
}

// Gathers files in three passes: the data directory's files sorted by name, then the photo folder,
// then the two program files. Links and anything that is not a plain file are skipped everywhere.
// WriteBackup relies on this order staying the same as the order of the manifest's entries.
std::vector<Collected> CollectFiles(const Sources &sources, const Members &members)
{
    std::vector<Collected> files;
    const QDir data(sources.dataDir);
    for (const QFileInfo &info : data.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        if (info.isSymLink() || !info.isFile())
            continue;
        const QString name = info.fileName();
        // A file under a bare name is carried only if that name is a live member's key and is also
        // a valid photo name.
        if (IsDataFileName(name) || (members.numbers.contains(name) && IsPhotoName(name)))
            files.push_back({kDataPrefix + name, info.filePath()});
    }
    const QDir photos(data.filePath(kPhotoFolder));
    const QFileInfo photoDir(photos.path());
    // A photo folder that is itself a link is not entered.
    if (photoDir.isDir() && !photoDir.isSymLink()) {
        for (const QFileInfo &info :
             photos.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
            if (!info.isSymLink() && info.isFile() && IsPhotoName(info.fileName()))
                files.push_back({kDataPrefix + kPhotoFolder + u'/' + info.fileName(), info.filePath()});
        }
    }
    for (const QString &name : {SysName(), IniName()}) {
        const QFileInfo info(QDir(sources.programDir).filePath(name));
        if (info.isFile() && !info.isSymLink())
            files.push_back({kProgramPrefix + name, info.filePath()});
    }
    return files;
}

// The register pair's structure as the check sees it: the faults' codes
// and records, "missing" without the pair, nothing when sound.
QStringList StructureOf(const QString &staffPath, const QString &attendancePath)
{
    // If either file is absent the result is the single code "missing"; an empty list means the
    // check found no fault.
    if (!QFileInfo::exists(staffPath) || !QFileInfo::exists(attendancePath))
        return {QStringLiteral("missing")};
    QStringList codes;
    for (const reg::RegisterFault &fault : reg::InspectPair(staffPath, attendancePath).faults)
        codes.append(QStringLiteral("%1@%2").arg(fault.code).arg(fault.record));
    return codes;
}

// The size is counted from the bytes actually hashed, not from the file's stat, so size and sum
// describe the same read.
Result<QString> HashFile(const QString &path, qint64 &size)
{
    QFile file;
    if (Status s = OpenRegularFile(file, path); !s)
        return Result<QString>::failure(s.error());
    Sha256 hash;
    size = 0;
    QByteArray buffer(kChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(buffer.data(), buffer.size());
        if (read < 0)
            return Result<QString>::failure(QStringLiteral("%1：%2").arg(path, file.errorString()));
        if (read == 0)
            break;
        hash.AddData(QByteArrayView(buffer.constData(), read));
        size += read;
    }
    return hash.HexResult();
}

// Matches names made by BackupFileName, with an optional number added by MakeBackup. It captures
// the stamp, the reason and that number; for example "-manual-3.zip" captures "manual" and 3.
const QRegularExpression &FileNamePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^kq-backup-([0-9]{8}-[0-9]{6})-(daily|manual|adopt|repair|restore|month-close)"
                       "(?:-([0-9]{1,4}))?\\.zip$"));
    return pattern;
}

} // namespace

QString ReasonName(Reason reason)
{
    switch (reason) {
    case Reason::Daily:
        return QStringLiteral("daily");
    case Reason::Manual:
        return QStringLiteral("manual");
    case Reason::Adopt:
        return QStringLiteral("adopt");
    case Reason::Repair:
        return QStringLiteral("repair");
    case Reason::Restore:
        return QStringLiteral("restore");
    case Reason::MonthClose:
        return QStringLiteral("month-close");
    }
    // Reached only for a value outside the six enumerators, which then gets an empty name.
    return {};
}

// Works as the inverse of ReasonName, by trying each of the six reasons in turn; an unknown text
// gives nullopt.
std::optional<Reason> ReasonFromName(const QString &name)
{
    for (const Reason r : {Reason::Daily, Reason::Manual, Reason::Adopt, Reason::Repair, Reason::Restore,
                           Reason::MonthClose}) {
        if (ReasonName(r) == name)
            return r;
    }
    return std::nullopt;
}

// Returns the first entry with that name; ParseManifest refuses duplicate names, so at most one
// can match.
const Entry *Manifest::Find(const QString &name) const
{
    for (const Entry &e : entries) {
        if (e.name == name)
            return &e;
    }
    return nullptr;
}

// Sizes and the journal position are written as doubles, the only kind of number JSON holds.
// ParseManifest accepts them only up to 2^53, where every whole number is exact.
QByteArray ManifestJson(const Manifest &manifest)
{
    QJsonArray files;
    for (const Entry &e : manifest.entries)
        files.append(QJsonObject{{QStringLiteral("name"), e.name},
                                 {QStringLiteral("size"), static_cast<double>(e.size)},
                                 {QStringLiteral("sha256"), e.sha256}});
    // The time is converted to a fixed offset equal to its own current one, so the ISO text
    // carries that offset explicitly.
    const QJsonObject root{
        {QStringLiteral("format"), manifest.format},
        {QStringLiteral("made_at"),
         manifest.madeAt.toOffsetFromUtc(manifest.madeAt.offsetFromUtc()).toString(Qt::ISODate)},
        {QStringLiteral("reason"), ReasonName(manifest.reason)},
        {QStringLiteral("data_dir"), manifest.dataDir},
        {QStringLiteral("program_dir"), manifest.programDir},
        {QStringLiteral("members"), manifest.members},
        {QStringLiteral("journal_seq"), static_cast<double>(manifest.journalSeq)},
        {QStringLiteral("journal_h"), manifest.journalHash},
        {QStringLiteral("files"), files},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Refuses on the first bad field, in this order: the JSON itself, the format, the time and reason,
// the counts and journal position, the file list, and then each entry.
Result<Manifest> ParseManifest(const QByteArray &json)
{
    using R = Result<Manifest>;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return R::failure(QStringLiteral("清单不是有效的 JSON"));
    const QJsonObject root = document.object();
    Manifest m;
    m.format = root.value(QStringLiteral("format")).toInt(-1);
    if (m.format != kFormat)
        return R::failure(QStringLiteral("清单的格式版本 %1 无法识别").arg(m.format));
    m.madeAt = QDateTime::fromString(root.value(QStringLiteral("made_at")).toString(), Qt::ISODate);
    const std::optional<Reason> reason = ReasonFromName(root.value(QStringLiteral("reason")).toString());
    if (!m.madeAt.isValid() || !reason)
        return R::failure(QStringLiteral("清单缺少制作时间或原因"));
    m.reason = *reason;
    m.dataDir = root.value(QStringLiteral("data_dir")).toString();
    m.programDir = root.value(QStringLiteral("program_dir")).toString();
    m.members = root.value(QStringLiteral("members")).toInt(-1);
    // The position must be a whole number from 0 to 2^53; for example 1.5 fails because casting it
    // to qint64 gives 1. A 64-digit lowercase hex hash is required only when the position is above
    // 0.
    const double seq = root.value(QStringLiteral("journal_seq")).toDouble(-1);
    m.journalHash = root.value(QStringLiteral("journal_h")).toString();
    static const QRegularExpression hex64(QStringLiteral("^[0-9a-f]{64}$"));
    if (m.members < 0 || seq < 0 || seq > 9007199254740992.0 ||
        seq != static_cast<double>(static_cast<qint64>(seq)) ||
        (seq > 0 && !hex64.match(m.journalHash).hasMatch()))
        return R::failure(QStringLiteral("清单中的人数或更改日志位置无效"));
    m.journalSeq = static_cast<qint64>(seq);
    const QJsonValue files = root.value(QStringLiteral("files"));
    // A list longer than kMaxEntries is refused before any of it is looped over.
    if (!files.isArray() || files.toArray().size() > kMaxEntries)
        return R::failure(QStringLiteral("清单没有文件列表"));
    QSet<QString> seen;
    for (const QJsonValue value : files.toArray()) {
        const QJsonObject o = value.toObject();
        Entry e;
        e.name = o.value(QStringLiteral("name")).toString();
        const double size = o.value(QStringLiteral("size")).toDouble(-1);
        e.sha256 = o.value(QStringLiteral("sha256")).toString();
        // An entry may not name the manifest itself, and a name listed twice is refused further
        // down.
        if (!IsAllowedName(e.name) || e.name == kManifestName)
            return R::failure(QStringLiteral("清单列出了不允许的文件名“%1”").arg(e.name));
        if (size < 0 || size > static_cast<double>(kMaxFileBytes) ||
            size != static_cast<double>(static_cast<qint64>(size)) || !hex64.match(e.sha256).hasMatch())
            return R::failure(QStringLiteral("清单中 %1 的大小或校验和无效").arg(e.name));
        if (seen.contains(e.name))
            return R::failure(QStringLiteral("清单两次列出 %1").arg(e.name));
        seen.insert(e.name);
        e.size = static_cast<qint64>(size);
        m.entries.push_back(e);
    }
    return m;
}

// Accepts the manifest's name, the program prefix followed by exactly one of the two program
// files, or the data prefix followed by a data file, a photo, or a photo inside the photo folder.
bool IsAllowedName(const QString &name)
{
    if (name == kManifestName)
        return true;
    if (name.startsWith(kProgramPrefix)) {
        const QString rest = name.mid(kProgramPrefix.size());
        return rest == SysName() || rest == IniName();
    }
    if (!name.startsWith(kDataPrefix))
        return false;
    const QString rest = name.mid(kDataPrefix.size());
    // Only one level of folder is possible, because IsPhotoName refuses any further "/".
    if (rest.startsWith(kPhotoFolder + u'/'))
        return IsPhotoName(rest.mid(kPhotoFolder.size() + 1));
    return IsDataFileName(rest) || IsPhotoName(rest);
}

QString BackupDirOf(const QString &programDir)
{
    return QDir(programDir).filePath(QStringLiteral("backup"));
}

// The name carries no number; MakeBackup inserts one when the same second is already taken.
QString BackupFileName(const QDateTime &at, Reason reason)
{
    return QStringLiteral("kq-backup-%1-%2.zip")
        .arg(at.toString(QStringLiteral("yyyyMMdd-HHmmss")), ReasonName(reason));
}

// Checks a zip before anything in it is trusted. With an empty extractTo and Inspect::Sums nothing
// is written to disk; otherwise entries go to "data" and "program" folders under the target.
Result<Checked> VerifyBackup(const QString &path, const QString &extractTo, Inspect inspect)
{
    using R = Result<Checked>;
    const auto refuse = [&path](const QString &why) { return R::failure(Failed(path, why)); };
    QFile file;
    if (Status s = OpenRegularFile(file, path); !s)
        return R::failure(s.error());
    // zip_fdopen takes ownership of the descriptor it is given, while the QFile keeps its own.
    // That is why a duplicate is passed, and why it is closed by hand only when the open fails.
    const int fd = ::dup(file.handle());
    if (fd < 0)
        return refuse(QStringLiteral("无法打开"));
    int code = 0;
    // ZIP_CHECKCONS asks libzip to run consistency checks on the archive as it opens it.
    ZipPtr zip(zip_fdopen(fd, ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!zip) {
        ::close(fd);
        return refuse(QStringLiteral("不是完整的 zip 文件（%1）").arg(ZipError(code)));
    }
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    // There must be at least the manifest, and at most kMaxEntries files plus the manifest.
    if (count < 1 || count > kMaxEntries + 1)
        return refuse(QStringLiteral("文件数目不对（%1）").arg(count));

    // Every entry: an allowed name, once, a plain file, not encrypted.
    QSet<QString> names;
    zip_int64_t manifestIndex = -1;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        // An entry without a name cannot be checked against the allowed names, so it is refused.
        if (zip_stat_index(zip.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0 ||
            !(st.valid & ZIP_STAT_NAME))
            return refuse(QStringLiteral("第 %1 个文件读不出（%2）").arg(i + 1).arg(ZipError(zip.get())));
        const QString name = QString::fromUtf8(st.name);
        if (!IsAllowedName(name))
            return refuse(QStringLiteral("含有不允许的文件名“%1”").arg(name));
        if (names.contains(name))
            return refuse(QStringLiteral("两次含有 %1").arg(name));
        names.insert(name);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(zip.get(), static_cast<zip_uint64_t>(i), 0, &system,
                                             &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX) {
            // In Unix external attributes the upper 16 bits hold the file mode. A mode of 0 (none
            // recorded) passes, but a link, for example 0120777, or a directory is refused;
            // entries from other systems are not checked this way.
            const zip_uint32_t mode = attributes >> 16;
            if (mode != 0 && (mode & S_IFMT) != S_IFREG)
                return refuse(QStringLiteral("%1 不是普通文件（链接或目录）").arg(name));
        }
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            return refuse(QStringLiteral("%1 是加密的").arg(name));
        if (name == kManifestName)
            manifestIndex = i;
    }
    if (manifestIndex < 0)
        return refuse(QStringLiteral("没有清单 %1").arg(kManifestName));

    // Reads one entry through, at most `cap` bytes, into `sink`.
    const auto readEntry = [&zip](zip_int64_t index, qint64 cap, Sha256 &hash, qint64 &size,
                                  const std::function<bool(const char *, qint64)> &sink) -> QString {
        ZipFilePtr entry(zip_fopen_index(zip.get(), static_cast<zip_uint64_t>(index), 0));
        if (!entry)
            return ZipError(zip.get());
        QByteArray buffer(kChunk, Qt::Uninitialized);
        size = 0;
        for (;;) {
            const zip_int64_t read =
                zip_fread(entry.get(), buffer.data(), static_cast<zip_uint64_t>(buffer.size()));
            if (read < 0)
                return QString::fromUtf8(zip_file_strerror(entry.get()));
            if (read == 0)
                return {};
            size += read;
            if (size > cap)
                return QStringLiteral("比清单所记的长");
            hash.AddData(QByteArrayView(buffer.constData(), read));
            if (sink && !sink(buffer.constData(), read))
                return QStringLiteral("无法写出");
        }
    };

    Checked checked;
    {
        QByteArray json;
        // The manifest's own hash is not compared with anything; its checks are those of
        // ParseManifest.
        Sha256 ignored;
        qint64 size = 0;
        const QString problem =
            readEntry(manifestIndex, kMaxManifestBytes, ignored, size, [&json](const char *bytes, qint64 n) {
                json.append(bytes, n);
                return true;
            });
        if (!problem.isEmpty())
            return refuse(QStringLiteral("清单读不出（%1）").arg(problem));
        Result<Manifest> manifest = ParseManifest(json);
        if (!manifest)
            return refuse(manifest.error());
        checked.manifest = std::move(*manifest);
    }
    // Every name the manifest lists must be present in the zip.
    for (const Entry &e : checked.manifest.entries) {
        if (!names.contains(e.name))
            return refuse(QStringLiteral("缺少清单列出的 %1").arg(e.name));
    }
    // Names in the zip are unique and every listed name is present, so equal counts already mean
    // the two sets are the same; the scan for unlisted names runs only when the counts differ.
    if (names.size() != static_cast<qsizetype>(checked.manifest.entries.size()) + 1) {
        for (const QString &name : names) {
            if (name != kManifestName && !checked.manifest.Find(name))
                return refuse(QStringLiteral("含有清单没有列出的 %1").arg(name));
        }
    }

    // Where the checked files go: all of them into `extractTo`, else the
    // register pair alone into a folder of its own for the structure check.
    const bool structure = !extractTo.isEmpty() || inspect == Inspect::Structure;
    // A scratch folder is made only for the structure check without extraction; QTemporaryDir
    // removes it when the function returns.
    std::optional<QTemporaryDir> scratch;
    QString target = extractTo;
    if (target.isEmpty() && structure) {
        scratch.emplace();
        if (!scratch->isValid())
            return refuse(QStringLiteral("无法建立临时文件夹（%1）").arg(scratch->errorString()));
        target = scratch->path();
    }
    const QString dataOut = QDir(target).filePath(QStringLiteral("data"));
    const QString programOut = QDir(target).filePath(QStringLiteral("program"));
    const QString staffName = kDataPrefix + QStringLiteral("RD_XX.DAT");
    const QString attendanceName = kDataPrefix + QStringLiteral("KQ_JL.DAT");
    // Both output folders are made only when something is to be written.
    for (const QString &dir : {dataOut, programOut})
        if (structure && !QDir().mkpath(dir))
            return refuse(QStringLiteral("无法建立文件夹 %1").arg(dir));

    for (zip_int64_t i = 0; i < count; ++i) {
        if (i == manifestIndex)
            continue;
        const QString name = QString::fromUtf8(zip_get_name(zip.get(), static_cast<zip_uint64_t>(i), 0));
        // This is never null here: every name other than the manifest was found in the manifest
        // above.
        const Entry *e = checked.manifest.Find(name);
        // When extracting, every entry is written; for a structure check alone, only the staff and
        // attendance files are.
        const bool write =
            !extractTo.isEmpty() || (structure && (name == staffName || name == attendanceName));
        QFile out;
        if (write) {
            const QString outPath = name.startsWith(kProgramPrefix)
                                        ? QDir(programOut).filePath(name.mid(kProgramPrefix.size()))
                                        : QDir(dataOut).filePath(name.mid(kDataPrefix.size()));
            if (!QDir().mkpath(QFileInfo(outPath).path()))
                return refuse(QStringLiteral("无法建立 %1 的文件夹").arg(outPath));
            if (Status s = CreateNewFile(out, outPath); !s)
                return refuse(s.error());
        }
        std::function<bool(const char *, qint64)> sink;
        if (write)
            sink = [&out](const char *bytes, qint64 n) { return out.write(bytes, n) == n; };
        Sha256 hash;
        qint64 size = 0;
        // Using the listed size as the cap stops a longer entry, and the comparison below catches
        // a shorter one.
        const QString problem = readEntry(i, e->size, hash, size, sink);
        if (!problem.isEmpty())
            return refuse(QStringLiteral("%1 读不出（%2）").arg(name, problem));
        if (size != e->size || hash.HexResult() != e->sha256)
            return refuse(QStringLiteral("%1 与清单所记的大小或校验和不符").arg(name));
        if (write && !out.flush())
            return refuse(QStringLiteral("无法写出 %1（%2）").arg(out.fileName(), out.errorString()));
    }
    // The check reads the pair from the output "data" folder, which holds the extracted copies in
    // either case.
    if (structure)
        checked.registerFaults = StructureOf(QDir(dataOut).filePath(QStringLiteral("RD_XX.DAT")),
                                             QDir(dataOut).filePath(QStringLiteral("KQ_JL.DAT")));
    return checked;
}

// Every file is hashed before packing, and the zip is built as a ".part" file. It is then synced,
// read back against those sums, and renamed over `path` only if all of that succeeds; on any
// failure the part file is removed.
Result<Manifest> WriteBackup(const Sources &sources, const QString &path, Reason reason, const QDateTime &at)
{
    using R = Result<Manifest>;
    const auto refuse = [&path](const QString &why) { return R::failure(Failed(path, why)); };
    // A link at the path counts as taken, even if it points nowhere.
    if (QFileInfo::exists(path) || IsLink(path))
        return refuse(QStringLiteral("这个文件已经存在"));

    Manifest manifest;
    manifest.madeAt = at;
    manifest.reason = reason;
    manifest.dataDir = QDir(sources.dataDir).absolutePath();
    manifest.programDir = QDir(sources.programDir).absolutePath();
    const Members members = ReadMembers(sources.dataDir);
    manifest.members = members.count;
    if (const std::optional<journal::ChainEnd> end = journal::LastLine(sources.dataDir)) {
        manifest.journalSeq = end->seq;
        manifest.journalHash = end->hash;
    }
    const std::vector<Collected> files = CollectFiles(sources, members);
    // The manifest's entries are pushed in the same order as `files`, so entries[i] gives the size
    // that files[i]'s source reports.
    for (const Collected &f : files) {
        qint64 size = 0;
        const Result<QString> sum = HashFile(f.path, size);
        if (!sum)
            return refuse(sum.error());
        manifest.entries.push_back({f.name, size, *sum});
    }

    const QString part = path + QStringLiteral(".part");
    // ZIP_EXCL below fails if the part file exists, so any leftover is removed first.
    if ((QFileInfo::exists(part) || IsLink(part)) && !QFile::remove(part))
        return refuse(QStringLiteral("无法删除上次留下的 %1").arg(part));
    const auto dropPart = [&part]() { QFile::remove(part); };
    {
        // The library writes a file of its own beside the name and renames
        // it over the name at the close; leftovers of a run cut short are
        // removed before the next.
        int code = 0;
        ZipPtr zip(zip_open(QFile::encodeName(part).constData(), ZIP_CREATE | ZIP_EXCL, &code));
        if (!zip) {
            dropPart();
            return refuse(ZipError(code));
        }
        // zip_source_buffer with freep 0 uses this buffer without copying it, so `json` must live
        // until zip_close, which it does in this scope.
        const QByteArray json = ManifestJson(manifest);
        const auto addSource = [&zip](const QString &name, zip_source_t *source, const QDateTime &mtime) {
            if (!source)
                return false;
            const zip_int64_t index =
                zip_file_add(zip.get(), name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
            // When zip_file_add fails, the source still belongs to the caller and is freed here.
            if (index < 0) {
                zip_source_free(source);
                return false;
            }
            const auto i = static_cast<zip_uint64_t>(index);
            // The records are mostly zero bytes: the fastest deflate already
            // packs them to a few hundredths, and the slower levels gain little
            // but take several times as long.
            return zip_set_file_compression(zip.get(), i, ZIP_CM_DEFLATE, 1) == 0 &&
                   zip_file_set_external_attributes(zip.get(), i, 0, ZIP_OPSYS_UNIX,
                                                    (S_IFREG | 0644U) << 16) == 0 &&
                   zip_file_set_mtime(zip.get(), i, static_cast<time_t>(mtime.toSecsSinceEpoch()), 0) == 0;
        };
        // The manifest is added first, before any of the data files.
        bool added =
            addSource(kManifestName, zip_source_buffer(zip.get(), json.constData(), json.size(), 0), at);
        for (std::size_t i = 0; added && i < files.size(); ++i) {
            auto *source = new FileSource;
            source->path = files[i].path;
            source->size = manifest.entries[i].size;
            zip_error_init(&source->error);
            zip_source_t *zipSource = zip_source_function(zip.get(), ReadFileSource, source);
            // If zip_source_function fails it has not taken the source, so the source is freed
            // here; once it succeeds, the callback's FREE command deletes it.
            if (!zipSource) {
                zip_error_fini(&source->error);
                delete source;
                added = false;
                break;
            }
            added = addSource(files[i].name, zipSource, QFileInfo(files[i].path).lastModified());
        }
        if (!added) {
            // The error text is taken before reset, because reset discards the archive along with
            // its error.
            const QString why = ZipError(zip.get());
            zip.reset();
            dropPart();
            return refuse(why);
        }
        // Only at this point are the files read through ReadFileSource. If zip_close fails the
        // archive is still open and is discarded by the reset.
        if (zip_close(zip.get()) != 0) {
            const QString why = ZipError(zip.get());
            zip.reset();
            dropPart();
            return refuse(QStringLiteral("无法写完（%1）").arg(why));
        }
        (void)zip.release(); // closed
    }
    {
        // The part file is opened again only so that its contents can be synced to disk.
        QFile written(part);
        if (!written.open(QIODevice::ReadWrite) || !SyncToDisk(written)) {
            dropPart();
            return refuse(QStringLiteral("无法写到磁盘上（%1）").arg(written.errorString()));
        }
    }
    // The sums were taken of the files before they were packed: a file
    // another program changed meanwhile differs from its sum here.
    const Result<Checked> checked = VerifyBackup(part, {}, Inspect::Sums);
    if (!checked) {
        dropPart();
        return refuse(QStringLiteral("读回检查没有通过，数据可能正被别的程序改动：%1").arg(checked.error()));
    }
    // QFile::rename does not overwrite an existing file, so a file that appeared at `path` in the
    // meantime makes this fail.
    if (!QFile::rename(part, path)) {
        dropPart();
        return refuse(QStringLiteral("无法改名"));
    }
    // Syncing the directory makes the rename itself last.
    SyncDirectory(QFileInfo(path).absolutePath());
    return manifest;
}

// Lists matching non-link files, dropping any whose stamp is not a valid time, newest first. The
// stamp has fixed-width digits, so ordering its text orders by time. Within one second a higher
// number comes first, and the unnumbered file counts as 0.
std::vector<Listed> ListBackups(const QString &dir)
{
    std::vector<Listed> found;
    struct Keyed final
    {
        Listed listed;
        QString stamp;
        int number = 0;
    };
    std::vector<Keyed> keyed;
    for (const QFileInfo &info : QDir(dir).entryInfoList(QDir::Files, QDir::Name)) {
        const QRegularExpressionMatch m = FileNamePattern().match(info.fileName());
        if (!m.hasMatch() || info.isSymLink())
            continue;
        Keyed k;
        k.listed.path = info.filePath();
        k.listed.bytes = info.size();
        k.listed.madeAt = QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMdd-HHmmss"));
        k.listed.reason = ReasonFromName(m.captured(2)).value_or(Reason::Manual);
        k.stamp = m.captured(1);
        k.number = m.captured(3).toInt();
        if (k.listed.madeAt.isValid())
            keyed.push_back(k);
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        return a.stamp != b.stamp ? a.stamp > b.stamp : a.number > b.number;
    });
    found.reserve(keyed.size());
    for (Keyed &k : keyed)
        found.push_back(std::move(k.listed));
    return found;
}

// Keeps the newest `keep` backups apart from month-close ones, which are never removed and are not
// counted. Only files that were actually removed are returned.
QStringList Rotate(const QString &dir, int keep)
{
    QStringList removed;
    int kept = 0;
    for (const Listed &l : ListBackups(dir)) {
        if (l.reason == Reason::MonthClose)
            continue;
        if (kept < keep) {
            ++kept;
            continue;
        }
        if (QFile::remove(l.path))
            removed.append(l.path);
    }
    return removed;
}

// Goes by the time stamp in the file's name, not by the file's modification time, and counts a
// backup made for any reason.
bool MadeOn(const QString &dir, const QDate &day)
{
    const std::vector<Listed> all = ListBackups(dir);
    return std::any_of(all.begin(), all.end(), [&day](const Listed &l) { return l.madeAt.date() == day; });
}

Result<Made> MakeBackup(const Sources &sources, Reason reason, const QDateTime &at,
                        const QString &secondFolder)
{
    using R = Result<Made>;
    const QString dir = BackupDirOf(sources.programDir);
    if (!QDir().mkpath(dir))
        return R::failure(QStringLiteral("无法建立备份文件夹 %1").arg(QDir::toNativeSeparators(dir)));
    // What a backup cut short left: its part file, or the library's own
    // temporary file beside it.
    for (const QFileInfo &info : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        // Matching ".zip.part" anywhere in the name catches both the part file and libzip's
        // temporary file, whose name continues past it.
        if (info.fileName().startsWith(QStringLiteral("kq-backup-")) &&
            info.fileName().contains(QStringLiteral(".zip.part")))
            QFile::remove(info.filePath());
    }
    // Backups made within one second are told apart, and ordered, by a
    // number after the first.
    const QString stamp = QStringLiteral("kq-backup-%1-").arg(at.toString(QStringLiteral("yyyyMMdd-HHmmss")));
    // Counts the backups already made in this second. For example, with two already there n
    // becomes 3 and the name ends "-3.zip"; with none n becomes 1 and no number is added. The loop
    // keeps going past names that are taken.
    const qsizetype sameSecond =
        QDir(dir)
            .entryList({stamp + QStringLiteral("*.zip")}, QDir::Files | QDir::System | QDir::Hidden)
            .size();
    qsizetype n = sameSecond;
    QString path;
    do {
        ++n;
        QString name = BackupFileName(at, reason);
        if (n > 1)
            name.replace(QStringLiteral(".zip"), QStringLiteral("-%1.zip").arg(n));
        path = QDir(dir).filePath(name);
    } while (QFileInfo::exists(path) || IsLink(path));
    Result<Manifest> manifest = WriteBackup(sources, path, reason, at);
    if (!manifest)
        return R::failure(manifest.error());
    Made made;
    made.path = path;
    made.manifest = std::move(*manifest);
    // A missing second folder or a failed copy becomes a warning, not a failure, and the second
    // folder is rotated only after a copy succeeds.
    if (!secondFolder.isEmpty()) {
        const QFileInfo folder(secondFolder);
        if (!folder.isDir()) {
            made.copyWarning = QStringLiteral("备份副本文件夹 %1 不存在或无法访问，副本没有做")
                                   .arg(QDir::toNativeSeparators(secondFolder));
        } else {
            const QString copy = QDir(secondFolder).filePath(QFileInfo(path).fileName());
            if (Status s = CopyThroughPart(path, copy); !s) {
                made.copyWarning = QStringLiteral("备份副本没有做：%1").arg(s.error());
            } else {
                made.copyPath = copy;
                made.removed += Rotate(secondFolder);
            }
        }
    }
    made.removed += Rotate(dir);
    return made;
}

// Does nothing without a data directory or a staff file, or if a backup of any reason already
// exists for the day. Failures are only logged.
void DailyBackup(const Sources &sources, const QDateTime &now, const QString &secondFolder)
{
    if (sources.dataDir.isEmpty() || !QFileInfo::exists(StaffFile::PathIn(sources.dataDir)) ||
        MadeOn(BackupDirOf(sources.programDir), now.date()))
        return;
    // The register is held for the whole backup and released when `held` goes out of scope on
    // return.
    const Result<std::unique_ptr<reg::Register>> held = reg::Register::Hold(sources.dataDir);
    if (!held) {
        qCWarning(kqBackup).noquote() << "no daily backup:" << held.error();
        return;
    }
    const Result<Made> made = MakeBackup(sources, Reason::Daily, now, secondFolder);
    if (!made) {
        qCWarning(kqBackup).noquote() << "daily backup failed:" << made.error();
        return;
    }
    qCInfo(kqBackup).noquote() << "daily backup" << made->path;
    if (!made->copyWarning.isEmpty())
        qCWarning(kqBackup).noquote() << made->copyWarning;
}

// Returns an empty string when no folder is set or no backup exists yet. Otherwise it checks the
// newest backup's copy by name and size only, not by content.
QString SecondFolderProblem(const QString &programDir, const QString &secondFolder)
{
    if (secondFolder.isEmpty())
        return {};
    if (!QFileInfo(secondFolder).isDir())
        return QStringLiteral("kq.ini 指定的备份副本文件夹 %1 不存在或无法访问")
            .arg(QDir::toNativeSeparators(secondFolder));
    const std::vector<Listed> backups = ListBackups(BackupDirOf(programDir));
    if (backups.empty())
        return {};
    const QFileInfo copy(QDir(secondFolder).filePath(QFileInfo(backups.front().path).fileName()));
    if (!copy.isFile() || copy.size() != backups.front().bytes)
        return QStringLiteral("备份副本文件夹 %1 中没有最新的备份 %2")
            .arg(QDir::toNativeSeparators(secondFolder), QFileInfo(backups.front().path).fileName());
    return {};
}

} // namespace kq::backup
