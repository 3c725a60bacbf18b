/*
 * Holds the wording of the tips that open beside controls. Each accessor builds its tip on the
 * first call, in a function-local static, and returns a reference to that same object from then
 * on, so a caller need not copy it. C++ runs such an initialisation once even when threads race
 * for it. The texts are plain literals that pass through no translation call, so they read the
 * same in every locale.
 */
#include "FeatureTip.h"

using namespace Qt::StringLiterals;

QUrl FeatureTip::documentationPage(const QString &path)
{
    // The path is appended as it stands, so it has to bring its own leading slash. A "#section" at
    // its end is parsed as the URL's fragment.
    return QUrl(u"https://docs.lirn.app"_s + path);
}

const FeatureTip &FeatureTip::needsWorkFilter()
{
    // Filled by position, in the order the struct declares its fields: id, title, message, icon,
    // link. The first four are all QString, so two of them swapped would still compile.
    static const FeatureTip tip{
        u"needsWorkFilter"_s, u"Filter Low-Quality Translations"_s,
        u"Show only translations that scored below the quality threshold."_s, u"exclamationmark.triangle"_s,
        documentationPage(u"/how-to-inspect-translation-quality#filtering-low-quality-translations"_s)};
    return tip;
}

const FeatureTip &FeatureTip::originalText()
{
    static const FeatureTip tip{
        u"originalText"_s, u"View & Edit Original Text"_s,
        u"Opens the source text side-by-side so you can compare, edit, and retranslate."_s, u"sidebar.left"_s,
        documentationPage(u"/how-to-view-and-edit-original-text"_s)};
    return tip;
}

const FeatureTip &FeatureTip::retranslate()
{
    // Without a page to link to, the last field is nullopt; an empty QUrl would still count as a
    // value present.
    static const FeatureTip tip{u"retranslate"_s, u"Retranslate"_s,
                                u"Re-run the translation for this unit with optional guidance notes."_s,
                                u"arrow.clockwise"_s, std::nullopt};
    return tip;
}

const FeatureTip &FeatureTip::europeanLanguages()
{
    static const FeatureTip tip{
        u"europeanLanguages"_s, u"European Languages"_s,
        u"Selects Spanish (Spain & Mexico), French (France & Canada), German, Italian, "
        u"Portuguese (Brazil & Portugal), Danish, and Norwegian."_s,
        u"globe.europe.africa"_s, std::nullopt};
    return tip;
}

const FeatureTip &FeatureTip::asianLanguages()
{
    static const FeatureTip tip{u"asianLanguages"_s, u"Asian Languages"_s,
                                u"Selects Chinese (Simplified & Traditional), Japanese, Korean, and Hindi."_s,
                                u"globe.asia.australia"_s, std::nullopt};
    return tip;
}

const FeatureTip &FeatureTip::allLanguages()
{
    // The 50 is part of the text, not computed, so it has to be kept in step with the language
    // list by hand.
    static const FeatureTip tip{u"allLanguages"_s, u"All Languages"_s,
                                u"Selects every one of the 50 supported languages at once. You can deselect "
                                u"any you don't need afterwards."_s,
                                u"globe"_s, std::nullopt};
    return tip;
}

const FeatureTip &FeatureTip::qualityInspection()
{
    static const FeatureTip tip{
        u"qualityInspection"_s, u"Inspect Translation Quality"_s,
        u"Shows the quality score and accuracy check for the unit you hover or select. Each translation is "
        u"scored 1\u201310 and back-translated for verification."_s,
        u"sparkle.magnifyingglass"_s, documentationPage(u"/how-to-inspect-translation-quality"_s)};
    return tip;
}

const FeatureTip &FeatureTip::qualityHighlights()
{
    static const FeatureTip tip{
        u"qualityHighlights"_s, u"Quality Highlights"_s,
        u"Color-codes each unit in the document by its quality score. Green is great, red needs work."_s,
        u"paintbrush"_s, documentationPage(u"/how-to-inspect-translation-quality#quality-highlights"_s)};
    return tip;
}

const FeatureTip &FeatureTip::viewModeCompact()
{
    static const FeatureTip tip{u"viewModeCompact"_s, u"Compact View"_s,
                                u"Shows languages as small chips. Fits more on screen at a glance."_s,
                                u"rectangle.grid.3x2"_s, std::nullopt};
    return tip;
}

const FeatureTip &FeatureTip::viewModeDetailed()
{
    static const FeatureTip tip{u"viewModeDetailed"_s, u"Detailed View"_s,
                                u"Shows full cards with speaker count and contextual info."_s,
                                u"rectangle.grid.1x2"_s, std::nullopt};
    return tip;
}
