/*
 * Reads the installation file beside the program into an Installation and copies it into the
 * Session. ReadInstallation opens the file at InstallationPath and hands at most 64 KiB to
 * ParseInstallation. ParseInstallation starts from DefaultInstallation and overwrites only the
 * keys it recognises. ApplyInstallation copies every field into the session, and SerialDeviceFor
 * later maps a card reader port through the parsed map.
 */
#include "core/shell/Installation.h"

#include "core/records/Text.h"
#include "core/shell/Session.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

namespace kq {

namespace {
// An installation file is a few lines; anything beyond this is not one.
constexpr qint64 kMaxInstallationBytes = 64 * 1024;
constexpr int kMaxSerialPort = 255;
} // namespace

QString InstallationPath(const QString &programDir)
{
    return QDir(programDir).filePath(QStringLiteral("kq.ini"));
}

Installation DefaultInstallation()
{
    Installation inst;
    inst.initialPassword = kDefaultInitialPassword;
    return inst;
}

Installation ParseInstallation(const QByteArray &content)
{
    Installation inst = DefaultInstallation();
    QStringDecoder decoder(QStringDecoder::Utf8);
    // Only the first kMaxInstallationBytes bytes are decoded, so a longer input is read as its
    // head.
    QString text = decoder(content.left(kMaxInstallationBytes));
    // A UTF-8 byte order mark decodes to U+FEFF; dropping it keeps a first line such as
    // [Installation] from failing the '[' test.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QString section;
    const auto lines = QStringView(text).split(u'\n');
    for (QStringView raw : lines) {
        const QStringView line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // A header without its closing bracket is skipped and leaves the previous section in
            // force; section names are lowered, so [SERIAL] matches.
            if (line.endsWith(u']'))
                section = line.sliced(1, line.size() - 2).trimmed().toString().toLower();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // -1 means the line has no '=' and 0 means the key is empty, as in "=x"; both lines are
        // skipped.
        if (eq <= 0)
            continue;
        const QString key = line.first(eq).trimmed().toString().toLower();
        QString value = line.sliced(eq + 1).trimmed().toString();
        // One pair of surrounding quotes is removed, so OrgName="A B" keeps its inner space; a
        // lone quote character stays as it is.
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.sliced(1, value.size() - 2);
        // Keys are lowered, so OrgName and ORGNAME match alike; a key given twice takes its last
        // value, and keys outside these two sections are ignored.
        if (section == u"installation") {
            if (key == u"orgname")
                inst.orgName = value;
            else if (key == u"userserial")
                inst.userSerial = value;
            else if (key == u"camera")
                inst.cameraChoice = value;
            else if (key == u"initialpassword")
                inst.initialPassword = value;
            else if (key == u"terminal")
                inst.terminalName = value;
            else if (key == u"backupfolder")
                inst.backupFolder = value;
        } else if (section == u"serial" && key.startsWith(u"com")) {
            bool ok = false;
            // "com12" gives 12; "com" or "comx" fails toInt and is skipped.
            const int port = key.sliced(3).toInt(&ok);
            // Ports outside 1..255 and empty values are dropped, so "COM2=" keeps the platform
            // default; a later line for the same port replaces the earlier one.
            if (ok && port >= 1 && port <= kMaxSerialPort && !value.isEmpty())
                inst.serialDevices.insert(port, value);
        }
    }
    return inst;
}

Installation ReadInstallation(const QString &programDir)
{
    QFile file(InstallationPath(programDir));
    // Every open failure, a missing file included, yields the defaults without reporting an error.
    if (!file.open(QIODevice::ReadOnly))
        return DefaultInstallation();
    return ParseInstallation(file.read(kMaxInstallationBytes));
}

QString SerialDeviceFor(const QMap<int, QString> &devices, int port)
{
    // QMap::value gives an empty string for an absent port, so absent and empty both fall through;
    // port 3 then becomes "COM3".
    QString chosen = devices.value(port);
    if (!chosen.isEmpty())
        return chosen;
    // The platform's serial link knows what COM n is on its system.
    return QStringLiteral("COM%1").arg(port);
}

void ApplyInstallation(Session &session, const Installation &installation)
{
    session.installationOrgName = StripSpaces(installation.orgName);
    // When kq.ini names no organisation this leaves orgName empty, so LoadSystemParameters must
    // run afterwards for ShownOrgName to supply the stored name.
    session.orgName = session.installationOrgName;
    session.userSerial = installation.userSerial;
    session.cameraChoice = installation.cameraChoice;
    session.serialDevices = installation.serialDevices;
    session.initialPassword = installation.initialPassword;
    session.terminalName = installation.terminalName;
    session.backupFolder = installation.backupFolder;
}

} // namespace kq
