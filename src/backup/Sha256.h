#pragma once

#include <QByteArrayView>
#include <QString>

#include <memory>

namespace kq::backup {

// SHA-256 through the system's crypto library, which uses the processor's
// own instructions where it has them: a backup sums every byte of the
// register twice, and the toolkit's portable sum took most of its time.
class Sha256 final
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void AddData(QByteArrayView bytes);
    // The sum in lower-case hex; the sum is then done with.
    QString HexResult();

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

} // namespace kq::backup
