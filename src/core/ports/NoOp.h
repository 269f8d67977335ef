#pragma once

#include "core/ports/Camera.h"
#include "core/ports/Clock.h"
#include "core/ports/PrintTarget.h"
#include "core/ports/Prompter.h"
#include "core/ports/SerialLink.h"
#include "core/ports/Settings.h"
#include "core/ports/Shutdown.h"
#include "core/ports/SoundPlayer.h"

#include <functional>
#include <memory>

// Ports that do nothing, for a program or a test that has no outside world
// to offer: nobody is asked (every question is answered No, every dialog is
// cancelled), nothing sounds or prints, no camera or card reader opens, the
// computer stays on and settings are not kept. What a person would have been
// told goes to the log instead. The clock has no such stand-in: the system's
// clock is always there.

namespace kq {

class NoOpCamera final : public Camera
{
public:
    bool OpenPreview() override;
    void ClosePreview() override {}
    bool TakeSnapshot(const QString &path) override;
};

class NoOpPrintTarget final : public PrintTarget
{
public:
    // Nothing was printed, and the caller is told so.
    Outcome Print(const PrintDocument &document) override;
};

class NoOpPrompter final : public Prompter
{
public:
    void Warn(const QString &text, const QString &title) override;
    void Inform(const QString &, const QString &) override {}
    bool Ask(const QString &text, const QString &title, Default preset) override;
    QString AskText(const QString &text, const QString &title) override;
    QString OpenFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString ExistingDirectory(const QString &, const QString &) override { return {}; }
    QString SaveFileName(const QString &, const QString &, const QString &, QString *) override { return {}; }
    void Beep() override {}
};

class NoOpSerialLink final : public SerialLink
{
public:
    bool Open(const QString &) override { return false; }
    void Close() override {}
    bool IsOpen() const override { return false; }
    void DiscardInput() override {}
};

class NoOpSettings final : public Settings
{
public:
    QString Value(const QString &, const QString &, const QString &fallback) const override
    {
        return fallback;
    }
    void SetValue(const QString &, const QString &, const QString &) override {}
};

class NoOpShutdown final : public Shutdown
{
public:
    void RequestPowerOff() override;
};

class NoOpSound final : public SoundPlayer
{
public:
    void PlayWave(const QString &) override {}
    void OpenMp3(const QString &) override {}
    void PlayMp3() override {}
    void StopMp3() override {}
};

// Shared instances that live as long as the program; they keep no state.
Camera &NoCamera();
Clock &TheSystemClock();
PrintTarget &NoPrintTarget();
Prompter &NoPrompter();
Settings &NoSettings();
Shutdown &NoShutdown();
SoundPlayer &NoSound();

// Makes the card reader line of each window that reads cards. It is never
// empty and never makes a null line: the no-op line, which never opens,
// stands in until a real one is given.
class SerialLinkMaker final
{
public:
    using Make = std::function<std::unique_ptr<SerialLink>()>;

    SerialLinkMaker();
    // An empty function stops the program, as a null port does.
    SerialLinkMaker &operator=(Make make);

    std::unique_ptr<SerialLink> operator()() const;

private:
    Make m_make;
};

} // namespace kq
