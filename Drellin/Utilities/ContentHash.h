#pragma once

#include <QString>
#include <QStringView>

// A hash of texts that comes out the same on every machine and in every build, so that it can be
// stored and compared in a later start: 64-bit FNV-1a over the texts' UTF-16 code units, four at
// a time. Each text added is closed off, so that "ab" then "c" differs from "a" then "bc". Not
// for secrets: anyone can make two texts of one hash.
class ContentHash
{
public:
    void add(QStringView text);
    void add(quint64 value);
    quint64 value() const { return m_value; }
    // Sixteen lower-case hexadecimal digits.
    QString text() const;

private:
    quint64 m_value{0xcbf29ce484222325ull};
};
