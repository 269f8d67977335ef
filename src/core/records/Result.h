#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

namespace kq {

// The areas whose failures carry a code besides their message, for callers
// that act on the kind of failure (an exit code, a report's status) and
// must never have to recognise it by its text.
enum class ErrorArea : std::uint8_t { None, StaffEdit, Lookup, Punch, Register, Lock, Remark };

// Each area's enum of codes names its area by specialising this:
// template <> struct ErrorAreaOf<LookupError> { static constexpr ErrorArea value = ErrorArea::Lookup; };
template <typename E> struct ErrorAreaOf;

// A code of some area, or none (a failure only shown to the user).
class ErrorCode final
{
public:
    ErrorCode() = default;
    template <typename E, ErrorArea A = ErrorAreaOf<E>::value>
    ErrorCode(E code) : m_area(A), m_value(static_cast<int>(code)) // NOLINT(google-explicit-constructor)
    {}

    ErrorArea area() const { return m_area; }
    // The code when it is one of area E's, else nothing.
    template <typename E> std::optional<E> as() const
    {
        if (m_area != ErrorAreaOf<E>::value)
            return std::nullopt;
        return static_cast<E>(m_value);
    }
    friend bool operator==(const ErrorCode &, const ErrorCode &) = default;

private:
    ErrorArea m_area = ErrorArea::None;
    int m_value = 0;
};

// Errors are values: a failed step carries the message the user is to see
// and, where a caller acts on the kind of failure, its code.
template <typename T> class [[nodiscard]] Result final
{
public:
    Result(T value) : m_value(std::move(value)) {}
    static Result failure(QString message) // NOLINT(performance-unnecessary-value-param): moved in
    {
        Result r;
        r.m_error = std::move(message);
        return r;
    }
    // NOLINTNEXTLINE(performance-unnecessary-value-param): moved in
    static Result failure(ErrorCode code, QString message)
    {
        Result r;
        r.m_code = code;
        r.m_error = std::move(message);
        return r;
    }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    const T &value() const { return *m_value; }
    T &value() { return *m_value; }
    const T *operator->() const { return &*m_value; }
    T *operator->() { return &*m_value; }
    const T &operator*() const { return *m_value; }
    T &operator*() { return *m_value; }
    const QString &error() const { return m_error; }
    ErrorCode code() const { return m_code; }

private:
    Result() = default;
    std::optional<T> m_value;
    QString m_error;
    ErrorCode m_code;
};

// A result without a value: success, or the message (and code) of the failure.
class [[nodiscard]] Status final
{
public:
    Status() = default;
    static Status failure(QString message)
    {
        Status s;
        s.m_failed = true;
        s.m_error = std::move(message);
        return s;
    }
    static Status failure(ErrorCode code, QString message)
    {
        Status s = failure(std::move(message));
        s.m_code = code;
        return s;
    }
    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const QString &error() const { return m_error; }
    ErrorCode code() const { return m_code; }

private:
    bool m_failed = false;
    QString m_error;
    ErrorCode m_code;
};

} // namespace kq
