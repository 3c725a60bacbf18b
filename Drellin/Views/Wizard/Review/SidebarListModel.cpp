/*
 * Serves a flat list of sidebar items to a view, comparing item ids on replacement to decide
 * between an in-place update and a reset, and giving separators no flags so that they count as
 * disabled.
 */
#include "SidebarListModel.h"

void SidebarListModel::setItems(QList<SidebarItem> items)
{
    // Sizes are compared first because std::equal reads as many old items as there are new ones.
    // Order counts too: the same ids in another order reset the list.
    const bool sameRows =
        items.size() == m_items.size() &&
        std::equal(items.cbegin(), items.cend(), m_items.cbegin(),
                   [](const SidebarItem &a, const SidebarItem &b) { return a.id() == b.id(); });
    if (!sameRows) {
        beginResetModel();
        m_items = std::move(items);
        endResetModel();
        return;
    }
    m_items = std::move(items);
    // With no rows the last index would be row -1, which is invalid, so nothing is announced.
    if (!m_items.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_items.size()) - 1));
}

int SidebarListModel::rowOf(const QString &itemId) const
{
    for (qsizetype row = 0; row < m_items.size(); ++row) {
        if (m_items.at(row).id() == itemId)
            return int(row);
    }
    return -1;
}

int SidebarListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant SidebarListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const SidebarItem &item = m_items.at(index.row());
    switch (role) {
    case ItemIdRole:
        return item.id();
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        if (const SidebarItem::FileHeader *header = item.fileHeader())
            return header->shownName;
        if (const SidebarItem::Unit *unit = item.unit())
            return unit->unit.originalText.trimmed();
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags SidebarListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_items.size() || m_items.at(index.row()).separator())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled;
}
