#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <type_traits>
#include <utility>

// Look-ups over the constant tables that give an enumeration its raw values and texts: arrays
// of rows holding the enumerator in `value` and, where it is a text, the raw value in `raw`.
namespace EnumTable {

template <typename Rows> using ValueOf = std::remove_cvref_t<decltype(std::declval<const Rows &>()[0].value)>;

// Every enumerator, in table order.
template <typename Rows> QList<ValueOf<Rows>> values(const Rows &rows)
{
    QList<ValueOf<Rows>> list;
    for (const auto &row : rows)
        list.append(row.value);
    return list;
}

// The row of an enumerator; null for a value the table does not hold.
template <typename Rows> const auto *find(const Rows &rows, ValueOf<Rows> value)
{
    for (const auto &row : rows) {
        if (row.value == value)
            return &row;
    }
    return static_cast<decltype(&rows[0])>(nullptr);
}

// A text column of an enumerator's row; empty for a value the table does not hold.
template <typename Rows, typename Row>
QString text(const Rows &rows, ValueOf<Rows> value, const char16_t *Row::*column)
{
    const auto *row = find(rows, value);
    return row ? QString::fromUtf16(row->*column) : QString();
}

// The enumerator whose raw value equals the text exactly (case-sensitive).
template <typename Rows> std::optional<ValueOf<Rows>> fromRaw(const Rows &rows, QStringView text)
{
    for (const auto &row : rows) {
        if (text == QStringView(row.raw))
            return row.value;
    }
    return std::nullopt;
}

} // namespace EnumTable
