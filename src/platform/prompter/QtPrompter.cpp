/*
 * Implements the program's prompts as modal Qt dialogs over whichever window is active at the time
 * of the call. Each call blocks until the user closes its dialog. An empty title falls back to the
 * program title. Cancelled text entry and file choices come back as an empty string, so a cancel
 * cannot be told apart from an accepted empty answer.
 */
#include "platform/prompter/QtPrompter.h"

#include "core/log/Log.h"
#include "core/shell/ProgramTitle.h"
#include "platform/prompter/ChineseFileDetails.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace kq::platform {

// An empty title is replaced by ProgramTitle(); any other title is used as given.
static QString TitleOr(const QString &title)
{
    return title.isEmpty() ? ProgramTitle() : title;
}

void QtPrompter::Warn(const QString &text, const QString &title)
{
    // Every failure a window puts to the user also stays in the log, where
    // it can still be read after the box is gone.
    const QWidget *window = QApplication::activeWindow();
    // The log line names the active window by its object name, or "-" when none is active, and
    // folds newlines into spaces so that one warning stays on one log line.
    qCWarning(kqWindow).noquote() << (window ? window->objectName() : QStringLiteral("-")) << ":"
                                  << QString(text).replace(u'\n', u' ');
    QMessageBox box(QMessageBox::Warning, TitleOr(title), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

void QtPrompter::Inform(const QString &text, const QString &title)
{
    QMessageBox box(QMessageBox::Information, TitleOr(title), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

bool QtPrompter::Ask(const QString &text, const QString &title, Default preset)
{
    QMessageBox box(QMessageBox::Question, TitleOr(title), text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    // The preset decides which button Enter triggers.
    box.setDefaultButton(preset == Default::Yes ? QMessageBox::Yes : QMessageBox::No);
    // Anything other than Yes, including closing the box, returns false.
    return box.exec() == QMessageBox::Yes;
}

QString QtPrompter::AskText(const QString &text, const QString &title)
{
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(TitleOr(title));
    dialog.setLabelText(text);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.textValue();
}

QString QtPrompter::OpenFileName(const QString &title, const QString &directory, const QString &filter)
{
    QFileDialog dialog(QApplication::activeWindow(), title, directory, filter);
    // Only a file that already exists can be chosen.
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Qt's own dialog everywhere, so its details can be given in Chinese.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The dialog owns the proxy, which is deleted together with the dialog.
    dialog.setProxyModel(new ChineseFileDetails(&dialog));
    // A cancel, or an accept with no selection, returns an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString QtPrompter::ExistingDirectory(const QString &title, const QString &directory)
{
    // Uses the static helper, so unlike OpenFileName the platform's native dialog may appear,
    // without the Chinese details.
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, directory);
}

QString QtPrompter::SaveFileName(const QString &title, const QString &suggested, const QString &filter,
                                 QString *chosenFilter)
{
    // When chosenFilter is not null, it receives the filter the user picked.
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, suggested, filter, chosenFilter);
}

void QtPrompter::Beep()
{
    QApplication::beep();
}

} // namespace kq::platform
