#pragma once

#include <QString>

#include <optional>

// One trans-unit of a working file. An absent target means "not translated yet"; an empty one
// is a translation that happens to be empty.
struct XLIFFTranslationUnit
{
    QString id;
    QString source;
    std::optional<QString> target;
    std::optional<QString> note;
    // The user emptied the target in review to have the unit translated afresh: the memory does
    // not fill it again. Kept with the unit's own texts, as the target's state "needs-translation",
    // and only while the target stays blank: any translation the unit gets takes the mark away.
    bool emptiedByUser{false};

    // The unit holds a translation: a target that is not blank. A blank one is none, whoever
    // emptied it.
    bool holdsTranslation() const { return target && !target->trimmed().isEmpty(); }

    bool operator==(const XLIFFTranslationUnit &) const = default;
};

// Texts and optional texts move by their bytes, so lists of units grow without per-unit copies.
Q_DECLARE_TYPEINFO(XLIFFTranslationUnit, Q_RELOCATABLE_TYPE);
