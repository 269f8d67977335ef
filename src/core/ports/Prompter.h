#pragma once

#include <QString>

namespace kq {

// Message boxes, questions, the open-file and folder dialogs and the beep.
class Prompter
{
public:
    virtual ~Prompter() = default;
    // A warning box with one OK button.
    virtual void Warn(const QString &text, const QString &title = {}) = 0;
    // A message box with one OK button that tells what was done.
    virtual void Inform(const QString &text, const QString &title = {}) = 0;
    enum class Default { Yes, No };
    // A question with Yes and No; true for Yes. `preset` is the button that
    // Enter takes.
    virtual bool Ask(const QString &text, const QString &title = {}, Default preset = Default::Yes) = 0;
    // A question answered with a line of text, with OK and Cancel; the empty
    // text when it was cancelled.
    virtual QString AskText(const QString &text, const QString &title = {}) = 0;
    // An open-file dialog; the empty text when it was cancelled.
    virtual QString OpenFileName(const QString &title, const QString &directory, const QString &filter) = 0;
    // A dialog choosing an existing folder; the empty text when it was
    // cancelled.
    virtual QString ExistingDirectory(const QString &title, const QString &directory) = 0;
    // A save-file dialog offering `filter` (Qt's "Name (*.ext);;..." form),
    // starting at `suggested`; the empty text when it was cancelled.
    // `chosenFilter` receives the filter the user left selected.
    virtual QString SaveFileName(const QString &title, const QString &suggested, const QString &filter,
                                 QString *chosenFilter) = 0;
    virtual void Beep() = 0;
};

} // namespace kq
