/*
 * Computes a SHA-256 sum through OpenSSL's EVP digest. The constructor starts the digest, AddData
 * feeds bytes over any number of calls, and HexResult finishes it once. Any OpenSSL failure aborts
 * the process.
 */
#include "backup/Sha256.h"

#include <QByteArray>

#include <openssl/evp.h>

#include <cstdlib>

namespace kq::backup {

// Owns the EVP context and frees it exactly once; copying is deleted for that reason.
struct Sha256::Context final
{
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(ctx); }
    Context() = default;
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;
};

Sha256::Sha256() : m_context(std::make_unique<Context>())
{
    // Only out of memory can stop these; a wrong sum must never come of it.
    if (!m_context->ctx || EVP_DigestInit_ex(m_context->ctx, EVP_sha256(), nullptr) != 1)
        std::abort();
}

Sha256::~Sha256() = default;

void Sha256::AddData(QByteArrayView bytes)
{
    if (!bytes.isEmpty() &&
        EVP_DigestUpdate(m_context->ctx, bytes.data(), static_cast<size_t>(bytes.size())) != 1)
        std::abort();
}

QString Sha256::HexResult()
{
    // The buffer is sized for the largest digest, and length comes back as 32 for SHA-256.
    unsigned char sum[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(m_context->ctx, sum, &length) != 1)
        std::abort();
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(sum), static_cast<qsizetype>(length)).toHex());
}

} // namespace kq::backup
