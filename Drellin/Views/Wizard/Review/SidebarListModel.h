#pragma once

#include "Drellin/ViewModels/SidebarItem.h"

#include <QAbstractListModel>

// The rows of the review sidebar as a list model: the review model's sidebar items, replaced as
// a whole whenever the review model announces new ones.
class SidebarListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { ItemIdRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    // Rows whose identities stay the same are updated in place (a selection, a score, a
    // retranslation), so the list keeps its scroll position and hover; any other change
    // resets the list.
    void setItems(QList<SidebarItem> items);
    const QList<SidebarItem> &items() const { return m_items; }
    const SidebarItem &item(int row) const { return m_items.at(row); }
    // The row of an item id, or -1.
    int rowOf(const QString &itemId) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<SidebarItem> m_items;
};
