/*
 * Sends Qt's messages to a log file, one timestamped line per message, and moves the file to an
 * older copy when the next line would pass the size limit. All shared state sits in one
 * function-local static guarded by its mutex. Handle formats and writes under that lock, then
 * passes the message on, outside the lock, to the handler that was installed before. Install can
 * be called again to change the path or limit without installing the handler twice, and Uninstall
 * puts the earlier handler back.
 */
#include "core/log/FileLog.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace kq {

namespace {

struct LogState
{
    QMutex mutex;
    QString path;
    qint64 limit = FileLog::kDefaultLimit;
    bool installed = false;
    QtMessageHandler previous = nullptr;
};

LogState &State()
{
    // Built on first use; C++ guarantees that start-up happens once, even across threads.
    static LogState state;
    return state;
}

const char *LevelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "?";
}

// Called with the mutex held. With a limit of 1000, a 990-byte file and a 20-byte line, 1010 >
// 1000, so the file is moved aside first. A failed rename removes the current file so that it does
// not keep growing. A single line longer than the limit is still written, into the fresh file.
void Append(LogState &state, const QByteArray &line)
{
    const QFileInfo info(state.path);
    if (info.exists() && info.size() + line.size() > state.limit) {
        const QString older = FileLog::OlderCopyOf(state.path);
        QFile::remove(older);
        if (!QFile::rename(state.path, older))
            QFile::remove(state.path);
    }
    QFile file(state.path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line);
    // A log that cannot be written is given up silently: logging must never
    // become a failure of its own.
}

void Handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    LogState &state = State();
    QtMessageHandler previous = nullptr;
    {
        QMutexLocker lock(&state.mutex);
        previous = state.previous;
        // While not installed or without a path, a message is only passed on.
        if (state.installed && !state.path.isEmpty()) {
            const QString text =
                QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + u' ' +
                QString::fromLatin1(LevelName(type)) + u' ' +
                QString::fromUtf8(context.category ? context.category : "default") + QStringLiteral(": ") +
                QString(message).replace(u'\n', u' ') + u'\n';
            Append(state, text.toUtf8());
        }
    }
    // The earlier handler runs after the lock is released, so this mutex is not held while it
    // runs.
    if (previous)
        previous(type, context, message);
}

} // namespace

void FileLog::Install(const QString &path, qint64 limit)
{
    LogState &state = State();
    bool first = false;
    {
        QMutexLocker lock(&state.mutex);
        state.path = path;
        // A limit of zero or below falls back to the default.
        state.limit = limit > 0 ? limit : kDefaultLimit;
        first = !state.installed;
        state.installed = true;
    }
    // Only the first Install replaces Qt's handler; later calls change only the path and limit.
    if (first) {
        QtMessageHandler previous = qInstallMessageHandler(Handle);
        QMutexLocker lock(&state.mutex);
        state.previous = previous;
    }
}

void FileLog::Uninstall()
{
    LogState &state = State();
    QtMessageHandler previous = nullptr;
    {
        QMutexLocker lock(&state.mutex);
        if (!state.installed)
            return;
        state.installed = false;
        previous = state.previous;
        state.previous = nullptr;
    }
    // Restores the handler that was in place before the first Install.
    qInstallMessageHandler(previous);
}

} // namespace kq
