/*
 * Implements the do-nothing ports whose calls leave a trace. Each logs, under the camera, window
 * or terminal category, what a person would have seen or been asked, and then reports failure, No
 * or cancelled wherever it returns a value. The shared instances are function-local statics, built
 * on first use. SerialLinkMaker wraps a factory that falls back to the no-op card reader line.
 */
#include "core/ports/NoOp.h"

#include "core/log/Log.h"

#include <QtGlobal>

namespace kq {

bool NoOpCamera::OpenPreview()
{
    qCInfo(kqCamera) << "no camera in this program: the preview stays closed";
    return false;
}

bool NoOpCamera::TakeSnapshot(const QString &path)
{
    qCInfo(kqCamera).noquote() << "no camera in this program: no picture for" << path;
    return false;
}

PrintTarget::Outcome NoOpPrintTarget::Print(const PrintDocument &document)
{
    qCWarning(kqWindow).noquote() << "no printer in this program:" << document.title << "was not printed";
    // Reported as Failed, so the caller never takes the document as printed.
    return Outcome::Failed;
}

void NoOpPrompter::Warn(const QString &text, const QString &title)
{
    if (title.isEmpty())
        qCWarning(kqWindow).noquote() << text;
    else
        qCWarning(kqWindow).noquote() << title << text;
}

bool NoOpPrompter::Ask(const QString &text, const QString &title, Default)
{
    qCInfo(kqWindow).noquote() << "nobody to answer, taken as No:" << title << text;
    return false;
}

QString NoOpPrompter::AskText(const QString &text, const QString &title)
{
    qCInfo(kqWindow).noquote() << "nobody to answer, taken as cancelled:" << title << text;
    return {};
}

void NoOpShutdown::RequestPowerOff()
{
    qCWarning(kqTerminal) << "no shutdown in this program: the computer stays on";
}

Camera &NoCamera()
{
    static NoOpCamera camera;
    return camera;
}

Clock &TheSystemClock()
{
    static SystemClock clock;
    return clock;
}

PrintTarget &NoPrintTarget()
{
    static NoOpPrintTarget printTarget;
    return printTarget;
}

Prompter &NoPrompter()
{
    static NoOpPrompter prompter;
    return prompter;
}

Settings &NoSettings()
{
    static NoOpSettings settings;
    return settings;
}

Shutdown &NoShutdown()
{
    static NoOpShutdown shutdown;
    return shutdown;
}

SoundPlayer &NoSound()
{
    static NoOpSound sound;
    return sound;
}

// The default factory makes a NoOpSerialLink, so the maker works before any other factory is
// assigned.
SerialLinkMaker::SerialLinkMaker() : m_make([] { return std::make_unique<NoOpSerialLink>(); }) {}

SerialLinkMaker &SerialLinkMaker::operator=(Make make)
{
    // qFatal ends the program at the assignment itself, not later when a window asks for a line.
    if (!make)
        qFatal("an empty card reader maker was given to the session");
    m_make = std::move(make);
    return *this;
}

std::unique_ptr<SerialLink> SerialLinkMaker::operator()() const
{
    // Each call makes a new line, and the caller owns it.
    std::unique_ptr<SerialLink> link = m_make();
    if (!link)
        qFatal("the card reader maker made no line");
    return link;
}

} // namespace kq
