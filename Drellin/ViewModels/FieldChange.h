#pragma once

// Stores `value` in `field` and tells whether that changed it: the setters of the view models
// announce a change only when it did.
template <typename T, typename U> bool assignChanged(T &field, U &&value)
{
    if (field == value)
        return false;
    field = std::forward<U>(value);
    return true;
}
