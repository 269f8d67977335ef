/*
 * Builds the about dialog: a vertical stack of labels for the program name, the application
 * version, the session's data and program directories and the licence, above an OK button that
 * accepts. The dialog deletes itself when closed.
 */
#include "ui/shell/AboutWindow.h"

#include "core/shell/Session.h"
#include "ui/common/Fonts.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QVBoxLayout>

namespace kq::ui {

AboutWindow::AboutWindow(const Session &session, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ZELK_BQ"));
    setWindowTitle(QStringLiteral("关于考勤管理系统"));
    // Deleted on close, so a caller may create it with new and keep no pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(SongFont(10.5));

    auto *layout = new QVBoxLayout(this);
    auto *name = new QLabel(QStringLiteral("考勤管理系统"), this);
    name->setObjectName(QStringLiteral("AboutName"));
    name->setFont(HeiFont(16, true));
    layout->addWidget(name);

    const QString version = QCoreApplication::applicationVersion();
    auto *versionLabel = new QLabel(
        QStringLiteral("版本：%1").arg(version.isEmpty() ? QStringLiteral("开发版") : version), this);
    versionLabel->setObjectName(QStringLiteral("AboutVersion"));
    layout->addWidget(versionLabel);

    // An empty data directory is shown as not yet defined; otherwise the path is shown with the
    // platform's separators and can be selected with the mouse.
    const QString dir = session.dataDir.isEmpty() ? QStringLiteral("（系统尚未定义）")
                                                  : QDir::toNativeSeparators(session.dataDir);
    auto *dataLabel = new QLabel(QStringLiteral("数据目录：%1").arg(dir), this);
    dataLabel->setObjectName(QStringLiteral("AboutDataDir"));
    dataLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(dataLabel);

    auto *programLabel =
        new QLabel(QStringLiteral("程序目录：%1").arg(QDir::toNativeSeparators(session.programDir)), this);
    programLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(programLabel);

    auto *licence = new QLabel(QStringLiteral("许可证：%1 许可证。本软件按“原样”提供，不附带任何担保。")
                                   .arg(QStringLiteral(KQ_LICENSE_SPDX)),
                               this);
    licence->setObjectName(QStringLiteral("AboutLicence"));
    licence->setWordWrap(true);
    layout->addWidget(licence);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

} // namespace kq::ui
