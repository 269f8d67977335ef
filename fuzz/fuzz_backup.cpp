// Backups: any bytes read as a backup's zip file, checked through and
// written out into a folder of their own. Bytes that begin with "{" are taken
// for the manifest and packed, with two small data files, into a zip first:
// the zip's checksums would turn nearly every change of packed bytes away
// before the manifest is read. Whatever is accepted must name only allowed
// files, and nothing may be written outside the folder.

#include "FuzzSupport.h"
#include "FuzzZip.h"

#include "backup/Backup.h"

#include <QDirIterator>

using namespace kq;

namespace {
QByteArray Pack(const QByteArray &manifest)
{
    const std::vector<std::pair<const char *, QByteArray>> parts = {
        {"manifest.json", manifest},
        {"data/RD_XX.DAT", QByteArray(122, ' ')},
        {"data/KQ_GS.DAT", "notice"},
    };
    return fuzz::Zip(parts);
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
