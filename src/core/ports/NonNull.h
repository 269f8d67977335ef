#pragma once

#include <QtGlobal>

#include <cstddef>

namespace kq {

// A pointer to a port that is never null: it starts at a working port, and
// a null one put in later stops the program at once instead of a window
// failing on it long after. Callers therefore call through it unchecked.
template <class Port> class NonNull final
{
public:
    explicit NonNull(Port &port) : m_port(&port) {}

    NonNull &operator=(Port *port)
    {
        if (!port)
            qFatal("a null port was given to the session");
        m_port = port;
        return *this;
    }
    // A literal null is refused while compiling.
    NonNull &operator=(std::nullptr_t) = delete;

    Port *operator->() const { return m_port; }
    Port &operator*() const { return *m_port; }
    Port *get() const { return m_port; }

private:
    Port *m_port;
};

} // namespace kq
