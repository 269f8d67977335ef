// KQ_RZ_<year>.LOG: the change journal read whole and at its end, and a
// line appended behind whatever the file holds.

#include "FuzzSupport.h"

#include "core/journal/Journal.h"

using namespace kq;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    fuzz::WriteScratch(journal::FileName(2026), bytes);
    qint64 lines = 0;
    const journal::Reading reading = journal::Read(fuzz::ScratchDir(), [&lines](const journal::Line &l) {
        fuzz::Require(l.seq > 0 && l.hash.size() == journal::kHashLength);
        ++lines;
        return true;
    });
    fuzz::Require(reading.lines == lines);
    const Status end = journal::CheckEnd(fuzz::ScratchDir());
    Result<std::unique_ptr<journal::Journal>> opened = journal::Journal::Open(fuzz::ScratchDir());
    // A writer appends exactly where a check says it may.
    fuzz::Require(opened.ok() == end.ok());
    if (opened) {
        const qint64 seq = (*opened)->LastSeq();
        journal::Change change;
        change.what = QStringLiteral("punch");
        const Result<qint64> appended = (*opened)->Append(journal::ThisProcess(QStringLiteral("fuzz")),
                                                          change, QDateTime(QDate(2026, 3, 9), QTime(8, 0)));
        fuzz::Require(appended.ok() && *appended == seq + 1);
        fuzz::Require(journal::CheckEnd(fuzz::ScratchDir()).ok());
    }
    return 0;
}
