#pragma once

#include <QString>

#include <optional>

// One trans-unit of a working file. An absent target means "not translated yet", and so does a
// blank one: no translation is ever made of white space alone.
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
    bool holdsTranslation() const { return isTranslation(target); }
    static bool isTranslation(const std::optional<QString> &target)
    {
        return target && !target->trimmed().isEmpty();
    }
    // What the unit puts in its place in a translated document: its translation, or its source
    // where it holds none, as every export writes it.
    const QString &documentText() const { return holdsTranslation() ? *target : source; }

    bool operator==(const XLIFFTranslationUnit &) const = default;
};

// Texts and optional texts move by their bytes, so lists of units grow without per-unit copies.
Q_DECLARE_TYPEINFO(XLIFFTranslationUnit, Q_RELOCATABLE_TYPE);
