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
//   [Serial]
//   COM1=/dev/ttyUSB0    the device of card reader port 1 (default /dev/ttyS0)
struct Installation final
{
    QString orgName;
    QString userSerial;
    QString cameraChoice;
    // COM 1 to 9 always present (/dev/ttyS<n-1> unless the file says otherwise),
    // plus any other port the file names.
    QMap<int, QString> serialDevices;
};

QString InstallationPath(const QString &programDir);

// The defaults: empty texts, COM n on /dev/ttyS<n-1>.
Installation DefaultInstallation();

// Reads UTF-8 INI text; lines it does not understand are passed over, so any
// bytes give some installation (empty texts and defaults at worst).
Installation ParseInstallation(const QByteArray &content);

// A missing or unreadable file gives the defaults.
Installation ReadInstallation(const QString &programDir);

// The device path of COM n: the file's choice, else /dev/ttyS<n-1>.
QString SerialDeviceFor(const QMap<int, QString> &devices, int port);

// Puts the installation's values into the session; OrgName loses its spaces.
void ApplyInstallation(Session &session, const Installation &installation);

} // namespace kq
