#pragma once

#include "core/ports/Camera.h"
#include "core/ports/Clock.h"
#include "core/ports/PrintTarget.h"
#include "core/ports/Prompter.h"
#include "core/ports/SerialLink.h"
#include "core/ports/Settings.h"
#include "core/ports/Shutdown.h"
#include "core/ports/SoundPlayer.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <deque>
#include <utility>
#include <vector>

namespace kq::test {

// A clock that shows what the test sets.
class FakeClock final : public Clock
{
public:
    explicit FakeClock(QDateTime now = QDateTime(QDate(2023, 3, 10), QTime(8, 5))) : now(std::move(now)) {}
    QDateTime Now() const override { return now; }
    QDateTime now;
};

// Records every message box and answers from a script.
class FakePrompter final : public Prompter
{
public:
    void Warn(const QString &text, const QString &title) override
    {
        warnings.append(text), titles.append(title);
    }
    void Inform(const QString &text, const QString &) override { notes.append(text); }
    bool Ask(const QString &text, const QString &title, Default preset) override;
    QString AskText(const QString &text, const QString &title) override;
    QString OpenFileName(const QString &title, const QString &directory, const QString &filter) override;
    QString ExistingDirectory(const QString &title, const QString &directory) override;
    QString SaveFileName(const QString &title, const QString &suggested, const QString &filter,
                         QString *chosenFilter) override;
    void Beep() override { ++beeps; }

    QStringList warnings;
    QStringList titles;
    QStringList notes; // what the information boxes said
    QStringList questions;
    std::vector<Default> presets;  // the button each question offered first
    std::deque<bool> answers;      // next answers of Ask; No when empty
    std::deque<QString> texts;     // next answers of AskText; cancel when empty
    QStringList textQuestions;     // what each AskText asked
    std::deque<QString> fileNames; // next answers of OpenFileName; cancel when empty
    std::deque<QString> folders;   // next answers of ExistingDirectory; cancel when empty
    QStringList folderTitles;      // the folder dialogs shown
    // Next answers of SaveFileName (name, filter left selected); cancel when
    // empty. What each dialog offered is kept.
    std::deque<std::pair<QString, QString>> saveNames;
    QStringList saveSuggestions;
    QStringList saveFilters;
    QStringList fileFilters; // the filter each file dialog was given
    int beeps = 0;
};

// Keeps what was sent to the printer and answers from a script.
class FakePrintTarget final : public PrintTarget
{
public:
    Outcome Print(const PrintDocument &document) override
    {
        documents.push_back(document);
        return outcome;
    }
    Outcome outcome = Outcome::Printed;
    std::vector<PrintDocument> documents;
};

class FakeSettings final : public Settings
{
public:
    QString Value(const QString &section, const QString &key, const QString &fallback) const override
    {
        return values.value(section + u'/' + key, fallback);
    }
    void SetValue(const QString &section, const QString &key, const QString &value) override
    {
        values.insert(section + u'/' + key, value);
    }
    QMap<QString, QString> values;
};

class FakeSound final : public SoundPlayer
{
public:
    void PlayWave(const QString &path) override { played.append(path); }
    void OpenMp3(const QString &path) override { opened.append(path); }
    void PlayMp3() override { ++mp3Plays; }
    void StopMp3() override { ++mp3Stops; }
    QStringList played;
    QStringList opened;
    int mp3Plays = 0;
    int mp3Stops = 0;
};

class FakeShutdown final : public Shutdown
{
public:
    void RequestPowerOff() override { ++requests; }
    int requests = 0;
};

class FakeCamera final : public Camera
{
public:
    bool OpenPreview() override
    {
        ++openCalls;
        return open = available;
    }
    void ClosePreview() override { open = false; }
    bool TakeSnapshot(const QString &path) override
    {
        snapshots.append(path);
        return open;
    }
    bool available = true;
    bool open = false;
    int openCalls = 0;
    QStringList snapshots;
};

// A card reader line the test feeds by hand.
class FakeSerialLink final : public SerialLink
{
public:
    bool Open(const QString &device) override
    {
        openedDevice = device;
        return open = opens;
    }
    void Close() override { open = false; }
    bool IsOpen() const override { return open; }
    void DiscardInput() override { ++discards; }
    void Feed(const QByteArray &block)
    {
        if (open && onBlock)
            onBlock(block);
    }
    bool opens = true;
    bool open = false;
    QString openedDevice;
    int discards = 0;
};

} // namespace kq::test
