// The small text files of the program and data directories: the notice
// (KQ_GS.DAT), the tips (Vo_sm.TXT) and the installation (kq.ini), each
// parsed from bytes and loaded from its file.

#include "FuzzSupport.h"

#include "core/records/Notice.h"
#include "core/shell/Installation.h"
#include "core/shell/Tips.h"

using namespace kq;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    // The loaders read through a buffer of the largest size they accept,
    // which the sanitizer fills on every call: one input in eight goes
    // through the files, all of them through the parsers.
    const bool throughFiles = size > 0 && data[size - 1] % 8 == 0;

    (void)ParseNoticeLine(bytes);
    if (throughFiles) {
        fuzz::WriteScratch(QStringLiteral("KQ_GS.DAT"), bytes);
        (void)LoadNotice(fuzz::ScratchDir());
    }

    const QStringList tips = SplitTips(bytes);
    TipCycle cycle(tips);
    for (qsizetype i = 0; i <= tips.size(); ++i) {
        cycle.Next();
        (void)cycle.Text();
    }
    if (throughFiles) {
        fuzz::WriteScratch(QString::fromUtf16(kTipsFileName), bytes);
        (void)LoadTips(fuzz::ScratchDir());
    }

    const Installation installation = ParseInstallation(bytes);
    for (int port = 0; port <= 10; ++port)
        (void)SerialDeviceFor(installation.serialDevices, port);
    if (throughFiles) {
        fuzz::WriteScratch(QStringLiteral("kq.ini"), bytes);
        (void)ReadInstallation(fuzz::ScratchDir());
    }
    (void)TipsWanted(QString::fromUtf8(bytes));
    return 0;
}
