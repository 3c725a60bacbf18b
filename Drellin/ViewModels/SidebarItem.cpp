/*
 * Gives each sidebar row a string id; the prefixes keep a file's header and separator distinct.
 */
#include "Drellin/ViewModels/SidebarItem.h"

using namespace Qt::StringLiterals;

QString SidebarItem::id() const
{
    if (const FileHeader *header = fileHeader())
        return u"header-"_s + header->fileId;
    if (const Unit *row = unit())
        return row->unit.id();
    return u"sep-"_s + std::get<Separator>(value).fileId;
}
