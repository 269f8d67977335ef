#pragma once

#include <csignal>
#include <sys/resource.h>

namespace kq::test {

// Files may not grow past `bytes` while this lives: a write beyond meets
// the refusal a full disk gives (File too large instead of No space left,
// with the same path through the program). Writes within a file's present
// size still succeed, as they do on a full disk.
class DiskFullAt final
{
public:
    explicit DiskFullAt(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~DiskFullAt()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }
    DiskFullAt(const DiskFullAt &) = delete;
    DiskFullAt &operator=(const DiskFullAt &) = delete;

private:
    rlimit m_old{};
    void (*m_handler)(int) = nullptr;
};

} // namespace kq::test
