#pragma once

#include "Platform/LirnError.h"

#include <QCoreApplication>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

// The outcome of an asynchronous operation: its value, or the error that ended it. The error
// keeps its own type, so a caller can look at the cases of the service that raised it.
template <typename T> class AsyncResult
{
public:
    static AsyncResult success(T value)
    {
        AsyncResult result;
        result.m_value = std::move(value);
        return result;
    }

    static AsyncResult failure(std::shared_ptr<const LirnError> error)
    {
        AsyncResult result;
        result.m_error = std::move(error);
        return result;
    }

    template <typename E> static AsyncResult failure(E error) requires std::is_base_of_v<LirnError, E>
    {
        return failure(std::shared_ptr<const LirnError>(std::make_shared<E>(std::move(error))));
    }

    // Inside a catch block of a LirnError: the error being handled, with its own type kept.
    static AsyncResult failureFromCurrentException()
    {
        const auto holder = std::make_shared<std::exception_ptr>(std::current_exception());
        try {
            std::rethrow_exception(*holder);
        } catch (const LirnError &error) {
            // The exception object lives as long as the pointer that holds it.
            return failure(std::shared_ptr<const LirnError>(holder, &error));
        }
    }

    bool isSuccess() const { return m_value.has_value(); }
    const T &value() const { return *m_value; }
    const LirnError &error() const { return *m_error; }
    const std::shared_ptr<const LirnError> &sharedError() const { return m_error; }

    template <typename E> const E *errorAs() const { return dynamic_cast<const E *>(m_error.get()); }

private:
    std::optional<T> m_value;
    std::shared_ptr<const LirnError> m_error;
};

// The value of an operation that only succeeds or fails.
struct Done
{
};

template <typename T> using Completion = std::function<void(AsyncResult<T>)>;

// The error that ends an operation whose caller gave up waiting for it.
class CancellationError : public LirnError
{
public:
    CancellationError();
};

// Hands a result to its completion on a later turn of the event loop, so that an operation that
// fails before any work never calls back into its caller before it has returned.
template <typename T> void completeLater(Completion<T> completion, AsyncResult<T> result)
{
    QTimer::singleShot(
        0, QCoreApplication::instance(),
        [completion = std::move(completion), result = std::move(result)] { completion(result); });
}
