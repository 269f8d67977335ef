/*
 * Runs one print job in three steps over a single high-resolution A4 printer: a preview dialog,
 * then the toolkit's print dialog, then the real painting. The preview and the job both paint
 * through PaintDocument on the same printer object. As a result, the orientation and document name
 * set at the start apply to what is previewed and to what is printed. Cancelling either dialog
 * returns Cancelled before anything is sent to a printer.
 */
#include "platform/printing/QtPrintTarget.h"

#include "platform/printing/PagePainter.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace kq::platform {

PrintTarget::Outcome QtPrintTarget::Print(const PrintDocument &document)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    // Set before the preview widget is built, so the preview lays out its pages in the orientation
    // the job will use.
    printer.setPageOrientation(document.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setDocName(document.title);

    // May be null when no window of the program is active; both dialogs then open without a
    // parent.
    QWidget *parent = QApplication::activeWindow();
    {
        // The preview paints exactly what the job will print.
        QDialog preview(parent);
        preview.setWindowTitle(QStringLiteral("打印预览 - %1").arg(document.title));
        auto *layout = new QVBoxLayout(&preview);
        auto *pages = new QPrintPreviewWidget(&printer, &preview);
        pages->setViewMode(QPrintPreviewWidget::SinglePageView);
        pages->fitInView();
        // The document is captured by reference; the dialog and this connection end before Print
        // returns.
        QObject::connect(pages, &QPrintPreviewWidget::paintRequested, &preview,
                         [&document](QPrinter *target) { PaintDocument(*target, document); });
        layout->addWidget(pages);
        auto *buttons = new QDialogButtonBox(&preview);
        buttons->addButton(QStringLiteral("打 印"), QDialogButtonBox::AcceptRole);
        buttons->addButton(QStringLiteral("取 消"), QDialogButtonBox::RejectRole);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &preview, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &preview, &QDialog::reject);
        layout->addWidget(buttons);
        if (const QScreen *screen = QApplication::primaryScreen()) {
            const QSize available = screen->availableSize();
            // Shaped like the paper, so that a page fills the preview.
            const QSize wanted = document.landscape ? QSize(1100, 820) : QSize(760, 980);
            // Each side is clamped to the screen's available area; for example, a portrait preview
            // on a 1366x768 screen opens at 760x768.
            preview.resize(std::min(available.width(), wanted.width()),
                           std::min(available.height(), wanted.height()));
        }
        // The block closes here, so the preview dialog is destroyed before the printer dialog
        // opens.
        if (preview.exec() != QDialog::Accepted)
            return Outcome::Cancelled;
    }
    QPrintDialog dialog(&printer, parent);
    // Lets the user send the job to a file instead of an installed printer.
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    if (dialog.exec() != QDialog::Accepted)
        return Outcome::Cancelled;
    // Failed is returned only when PaintDocument reports that the printer refused the job.
    return PaintDocument(printer, document) ? Outcome::Printed : Outcome::Failed;
}

} // namespace kq::platform
