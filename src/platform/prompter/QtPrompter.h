/*
 * Declares the Qt implementation of the Prompter port. Every method opens a modal dialog or box
 * over the active window and returns only once the user has closed it.
 */
#pragma once

#include "core/ports/Prompter.h"

namespace kq::platform {

// Message boxes and the file dialog of the toolkit, over the active window.
class QtPrompter final : public Prompter
{
public:
    void Warn(const QString &text, const QString &title) override;
    void Inform(const QString &text, const QString &title) override;
    // The preset chooses the default button; the result is true only for Yes.
    bool Ask(const QString &text, const QString &title, Default preset) override;
    // Empty when the user cancels.
    QString AskText(const QString &text, const QString &title) override;
    QString OpenFileName(const QString &title, const QString &directory, const QString &filter) override;
    QString ExistingDirectory(const QString &title, const QString &directory) override;
    QString SaveFileName(const QString &title, const QString &suggested, const QString &filter,
                         QString *chosenFilter) override;
    void Beep() override;
};

} // namespace kq::platform
