#pragma once

#include "core/register/Inspection.h"
#include "core/register/Register.h"
#include "core/shell/Startup.h"

#include <QString>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace kq::test {

// Another process holding the data lock of `dataDir` for as long as this
// object lives: the lock a second program running on the same data holds.
class DataLockHeldElsewhere final
{
public:
    explicit DataLockHeldElsewhere(const QString &dataDir)
    {
        int ready[2] = {-1, -1};
        if (::pipe(ready) != 0)
            return;
        m_child = ::fork();
        if (m_child == 0) {
            reg::DataLock held(dataDir);
            const char c = held.Take() == InstanceLock::Outcome::Taken ? 'y' : 'n';
            static_cast<void>(::write(ready[1], &c, 1));
            for (;;)
                ::pause();
        }
        char c = 0;
        m_held = m_child > 0 && ::read(ready[0], &c, 1) == 1 && c == 'y';
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~DataLockHeldElsewhere()
    {
        if (m_child > 0) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
        }
    }
    DataLockHeldElsewhere(const DataLockHeldElsewhere &) = delete;
    DataLockHeldElsewhere &operator=(const DataLockHeldElsewhere &) = delete;

    bool Held() const { return m_held; }

private:
    pid_t m_child = -1;
    bool m_held = false;
};

} // namespace kq::test
