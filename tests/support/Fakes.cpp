#include "support/Fakes.h"

namespace kq::test {

bool FakePrompter::Ask(const QString &text, const QString &title)
{
    questions.append(text);
    titles.append(title);
    if (answers.empty())
        return false;
    const bool answer = answers.front();
    answers.pop_front();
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

QString FakePrompter::OpenFileName(const QString &, const QString &, const QString &)
{
    if (fileNames.empty())
        return {};
    QString name = fileNames.front();
    fileNames.pop_front();
    return name;
}

} // namespace kq::test
