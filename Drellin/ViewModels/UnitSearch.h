#pragma once

#include "Drellin/ViewModels/XLIFFUnitContext.h"

#include <QString>
#include <QStringView>

// A search typed into a review step: a unit matches when its source text, translation or
// back-translation, lower-cased, contains the query lower-cased. The texts are lower-cased as
// they are searched rather than kept lower-cased beside the rows: over half a million units such
// copies take hundreds of megabytes.
class UnitSearch
{
public:
    explicit UnitSearch(const QString &query = {});

    // The query lower-cased: a text holding it holds every query it contains.
    const QString &query() const { return m_query; }
    bool isEmpty() const { return m_query.isEmpty(); }

    // An empty query matches every unit.
    bool matches(const XLIFFUnitContext &unit) const;
    // Whether `text.toLower()` contains the query.
    bool matches(QStringView text) const;

private:
    QString m_query;
};
