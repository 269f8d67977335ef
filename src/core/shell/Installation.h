#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace kq {

struct Session;

// kq.ini beside the program: values of this installation that the program
// shows but never changes.
//
//   [Installation]
//   OrgName=...          the organisation's name (spaces are dropped)
//   UserSerial=...       the user number of the installation
//   Camera=...           which camera the clock-in terminal uses (empty: the first)
//   InitialPassword=...  the work password the first definition offers
//   Terminal=...         this clock-in terminal's name in the change journal
//   BackupFolder=...     a second folder every backup is copied to (a USB
//                        disk, a network share); empty for none
//   [Serial]
//   COM1=/dev/ttyUSB0    the device of card reader port 1 (default: COM1 as
//                        the system names it, /dev/ttyS0 on Linux)
struct Installation final
{
    QString orgName;
    QString userSerial;
    QString cameraChoice;
    QString initialPassword;
    QString terminalName;
    QString backupFolder;
    // The ports the file names; the others are "COM n" to the platform.
    QMap<int, QString> serialDevices;
};

// Offered in the password box of the first definition unless kq.ini names
// another; the organisation is expected to change it there.
inline const QString kDefaultInitialPassword = QStringLiteral("80417");

QString InstallationPath(const QString &programDir);

// The defaults: empty texts, no device named.
Installation DefaultInstallation();

// Reads UTF-8 INI text; lines it does not understand are passed over, so any
// bytes give some installation (empty texts and defaults at worst).
Installation ParseInstallation(const QByteArray &content);

// A missing or unreadable file gives the defaults.
Installation ReadInstallation(const QString &programDir);

// The device of COM n: the file's choice, else "COMn" for the platform to map.
QString SerialDeviceFor(const QMap<int, QString> &devices, int port);

// Puts the installation's values into the session; OrgName loses its spaces.
void ApplyInstallation(Session &session, const Installation &installation);

} // namespace kq
