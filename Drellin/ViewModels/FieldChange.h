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

// Puts `key` in `set`, or takes it out, and tells whether that changed the set.
template <typename Set, typename Key> bool assignMember(Set &set, const Key &key, bool member)
{
    if (set.contains(key) == member)
        return false;
    if (member)
        set.insert(key);
    else
        set.remove(key);
    return true;
}
