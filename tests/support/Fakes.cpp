/*
 * Scripted answers for FakePrompter's dialogs. Each call first records what it was shown, then
 * takes the next answer from that method's own queue. An empty queue gives the cancel value: false
 * for Ask and an empty string for the others. The queues are separate, so a test lines up answers
 * for each kind of dialog in the order those calls will come.
 */
#include "support/Fakes.h"

namespace kq::test {

bool FakePrompter::Ask(const QString &text, const QString &title, Default preset)
{
    questions.append(text);
    presets.push_back(preset);
    titles.append(title);
    if (answers.empty())
        return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

QString FakePrompter::AskText(const QString &text, const QString &)
{
    textQuestions.append(text);
    if (texts.empty())
        return {};
    QString answer = texts.front();
    texts.pop_front();
    return answer;
}

QString FakePrompter::ExistingDirectory(const QString &title, const QString &)
{
    folderTitles.append(title);
    if (folders.empty())
        return {};
    QString folder = folders.front();
    folders.pop_front();
    return folder;
}

QString FakePrompter::SaveFileName(const QString &, const QString &suggested, const QString &filter,
                                   QString *chosenFilter)
{
    saveSuggestions.append(suggested);
    saveFilters.append(filter);
    if (saveNames.empty())
        return {};
    // The chosen filter is written only when the caller passed a place for it; on cancel it is
    // left untouched.
    auto [name, chosen] = saveNames.front();
    saveNames.pop_front();
    if (chosenFilter)
        *chosenFilter = chosen;
    return name;
}

QString FakePrompter::OpenFileName(const QString &, const QString &, const QString &filter)
{
    fileFilters.append(filter);
    if (fileNames.empty())
        return {};
    QString name = fileNames.front();
    fileNames.pop_front();
    return name;
}

} // namespace kq::test
