#pragma once

#include "Drellin/Models/File.h"
#include "Drellin/ViewModels/XLIFFUnitContext.h"

#include <QString>

#include <optional>
#include <variant>

// One row of the review sidebar: a file's header, one of its units, or the gap after a file.
struct SidebarItem
{
    struct FileHeader
    {
        FilePtr file;
        QString fileId;
        bool isExpanded{false};
        bool isSelected{false};
        qint64 unitCount{0};
        bool isDocumentFile{true};
        std::optional<double> averageScore;
        // Its units the run could not translate: the header then marks the file as failed
        // rather than by the average of its judged units, however good.
        qint64 untranslatedCount{0};
        // The document's name as the whole run shows it (ShownName::ofDocumentAmong).
        QString shownName;
    };
    struct Unit
    {
        XLIFFUnitContext unit;
        bool isSelected{false};
        bool isRetranslating{false};
        bool isRetranslated{false};
    };
    struct Separator
    {
        QString fileId;
    };

    std::variant<FileHeader, Unit, Separator> value;

    // "header-" + file id, the unit's own id, or "sep-" + file id.
    QString id() const;

    const FileHeader *fileHeader() const { return std::get_if<FileHeader>(&value); }
    const Unit *unit() const { return std::get_if<Unit>(&value); }
    const Separator *separator() const { return std::get_if<Separator>(&value); }
};
