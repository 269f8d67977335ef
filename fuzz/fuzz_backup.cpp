// Backups: any bytes read as a backup's zip file, checked through and
// written out into a folder of their own. Bytes that begin with "{" are taken
// for the manifest and packed, with two small data files, into a zip first:
// the zip's checksums would turn nearly every change of packed bytes away
// before the manifest is read. Whatever is accepted must name only allowed
// files, and nothing may be written outside the folder.

#include "FuzzSupport.h"

#include "backup/Backup.h"

#include <QDirIterator>

#include <zip.h>

using namespace kq;

namespace {
QByteArray Pack(const QByteArray &manifest)
{
    const std::pair<const char *, QByteArray> parts[] = {
        {"manifest.json", manifest},
        {"data/RD_XX.DAT", QByteArray(122, ' ')},
        {"data/KQ_GS.DAT", "notice"},
    };
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(buffer);
    zip_t *archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    for (const auto &[name, data] : parts) {
        zip_source_t *part =
            zip_source_buffer(archive, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
        zip_file_add(archive, name, part, 0);
    }
    zip_close(archive);
    QByteArray out;
    if (zip_source_open(buffer) == 0) {
        char chunk[65536];
        zip_int64_t got = 0;
        while ((got = zip_source_read(buffer, chunk, sizeof chunk)) > 0)
            out.append(chunk, static_cast<qsizetype>(got));
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    zip_error_fini(&error);
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QByteArray bytes = fuzz::Bytes(data, size);
    if (bytes.startsWith('{')) {
        (void)backup::ParseManifest(bytes);
        bytes = Pack(bytes);
    }
    const QString path = fuzz::ScratchFile(QStringLiteral("backup.zip"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(bytes);
    file.close();
    const QString out = fuzz::ScratchFile(QStringLiteral("out"));
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    const Result<backup::Checked> checked = backup::VerifyBackup(path, out);
    if (!checked) {
        fuzz::Require(!checked.error().isEmpty());
    } else {
        for (const backup::Entry &e : checked->manifest.entries)
            fuzz::Require(backup::IsAllowedName(e.name));
    }
    // Only the two folders of a backup, and nothing but files and folders.
    QDirIterator it(out, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString inside = QDir(out).relativeFilePath(info.filePath());
        fuzz::Require(!info.isSymLink() && (inside.startsWith(QStringLiteral("data")) ||
                                            inside.startsWith(QStringLiteral("program"))));
    }
    // The scratch folder itself holds nothing else.
    fuzz::Require(QDir(fuzz::ScratchDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size() <= 2);
    return 0;
}
