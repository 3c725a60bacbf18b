/*
 * Keeps the fixed choices of the application as tables, one for each enum, and answers questions
 * about a value by looking up its row. The functions are thin: they name a table and, for a text,
 * the column to read, and EnumTable does the search. Going back from a raw text or number gives an
 * optional, empty when nothing matches. The lists of all values are built from the same tables on
 * first use and then kept, so a table's row order is also the order of its list.
 */
#include "Drellin/Utilities/Constants.h"

#include "Drellin/Utilities/EnumTable.h"

#include <array>

namespace Constants {
namespace {

// A row pairs the enum value with its raw text, the form that rawValue() gives and
// textMimeTypeFromRawValue() takes back.
struct TextMimeTypeRow
{
    TextMimeType value;
    const char16_t *raw;
};
// The array sizes in these tables are written out. A row too many does not compile, but a row too
// few leaves a zeroed one at the end with null texts, so change the number together with the rows.
constexpr std::array<TextMimeTypeRow, 5> kTextMimeTypes{{
    {TextMimeType::plain, u"text/plain"},
    {TextMimeType::markdown, u"text/markdown"},
    {TextMimeType::googleDoc, u"application/vnd.google-apps.document"},
    {TextMimeType::xcstrings, u"text/xcstrings"},
    {TextMimeType::appStoreConnect, u"application/vnd.apple.app-store-connect"},
}};

// Has no raw text, unlike the other rows: a token unit's raw value is the number of its
// enumerator.
struct TokenUnitRow
{
    TokenUnit value;
    const char16_t *description;
    const char16_t *label;
    const char16_t *details;
    const char16_t *icon;
    bool recommended;
};
// Only the sentence row is marked recommended. The icons lie beyond the 16-bit range, so each
// takes two char16_t units and does not fit in a single QChar.
constexpr std::array<TokenUnitRow, 3> kTokenUnits{{
    {TokenUnit::sentence, u"sentence", u"Sentence", u"Translate sentence by sentence", u"\U0001F4DD", true},
    {TokenUnit::paragraph, u"paragraph", u"Paragraph", u"Translate paragraph by paragraph", u"\U0001F4C4",
     false},
    {TokenUnit::document, u"document", u"Document", u"Translate entire document at once", u"\U0001F4DA",
     false},
}};

// Raw text and label are separate columns because they may differ: Tone::friendly is "friendly" as
// a raw value but "Casual" on screen. Rewording a label leaves the raw value as it was.
struct ToneRow
{
    Tone value;
    const char16_t *raw;
    const char16_t *label;
    const char16_t *description;
    const char16_t *icon;
};
constexpr std::array<ToneRow, 3> kTones{{
    {Tone::formal, u"formal", u"Formal", u"Professional and authoritative", u"\U0001F454"},
    {Tone::neutral, u"neutral", u"Neutral", u"Balanced and professional tone", u"\u2696\uFE0F"},
    {Tone::friendly, u"friendly", u"Casual", u"Friendly and conversational", u"\U0001F60A"},
}};

// The scales icon of the legal row is also that of Tone::neutral, so an icon does not identify a
// value across tables.
struct DomainRow
{
    Domain value;
    const char16_t *raw;
    const char16_t *label;
    const char16_t *descriptionText;
    const char16_t *icon;
};
constexpr std::array<DomainRow, 6> kDomains{{
    {Domain::creative, u"creative", u"Creative", u"Marketing and creative content", u"\U0001F3A8"},
    {Domain::technical, u"technical", u"Technical", u"Specialized technical terminology", u"\u2699\uFE0F"},
    {Domain::business, u"business", u"Business", u"Corporate and professional context", u"\U0001F4BC"},
    {Domain::general, u"general", u"General", u"Everyday language and topics", u"\U0001F310"},
    {Domain::legal, u"legal", u"Legal", u"Legal terminology and style", u"\u2696\uFE0F"},
    {Domain::medical, u"medical", u"Medical", u"Medical and clinical terminology", u"\U0001FA7A"},
}};

// The enumerator is named exportStep because export is a C++ keyword; its raw text is still
// "export".
struct WizardStepRow
{
    WizardStep value;
    const char16_t *raw;
    const char16_t *title;
    const char16_t *description;
};
// Row order is the order of the wizard's steps, as both allWizardSteps() and displayOrder() pass
// it on.
constexpr std::array<WizardStepRow, 5> kWizardSteps{{
    {WizardStep::upload, u"upload", u"Select Files", u"Add files and configure translation settings"},
    {WizardStep::languages, u"languages", u"Choose Languages", u"Select target languages for translation"},
    {WizardStep::translating, u"translating", u"Translating", u"Processing your translations..."},
    {WizardStep::review, u"review", u"Review", u"Review your translations"},
    {WizardStep::exportStep, u"export", u"Export", u"Export translated files"},
}};

struct ViewModeRow
{
    ViewMode value;
    const char16_t *raw;
    const char16_t *label;
};
constexpr std::array<ViewModeRow, 2> kViewModes{{
    {ViewMode::compact, u"compact", u"Compact"},
    {ViewMode::detailed, u"detailed", u"Detailed"},
}};

} // namespace

const QList<TextMimeType> &allTextMimeTypes()
{
    static const QList<TextMimeType> all = EnumTable::values(kTextMimeTypes);
    return all;
}

QString rawValue(TextMimeType type)
{
    return EnumTable::text(kTextMimeTypes, type, &TextMimeTypeRow::raw);
}

std::optional<TextMimeType> textMimeTypeFromRawValue(QStringView text)
{
    return EnumTable::fromRaw(kTextMimeTypes, text);
}

// Expects the extension without its dot, in any letter case: "MD" gives markdown, ".md" gives
// nothing. Google documents and App Store Connect fields have no extension here, so they are never
// answered.
std::optional<TextMimeType> textMimeTypeFromExtension(QStringView extension)
{
    const QString lower = extension.toString().toLower();
    if (lower == u"txt")
        return TextMimeType::plain;
    if (lower == u"md" || lower == u"markdown")
        return TextMimeType::markdown;
    if (lower == u"xcstrings")
        return TextMimeType::xcstrings;
    return std::nullopt;
}

// Counts all App Store Connect fields together as one document and each other entry as one,
// including those with no known type. Two text files and three fields give 5 - 3 + 1 = 3; without
// fields the result is simply the size of the list.
qsizetype documentCount(const QList<std::optional<TextMimeType>> &kinds)
{
    const qsizetype fields = kinds.count(TextMimeType::appStoreConnect);
    return kinds.size() - fields + (fields > 0 ? 1 : 0);
}

const QList<TokenUnit> &allTokenUnits()
{
    static const QList<TokenUnit> all = EnumTable::values(kTokenUnits);
    return all;
}

// The number comes straight from the enum's declaration, so renumbering the enumerators changes
// both this result and what tokenUnitFromRawValue() accepts.
int rawValue(TokenUnit unit)
{
    return static_cast<int>(unit);
}

std::optional<TokenUnit> tokenUnitFromRawValue(qint64 value)
{
    for (const TokenUnitRow &r : kTokenUnits) {
        // Compared as 64-bit numbers, so a large input is not cut down to an int first: 4294967296
        // would otherwise become 0 and could match a unit.
        if (static_cast<qint64>(r.value) == value)
            return r.value;
    }
    return std::nullopt;
}

QString description(TokenUnit unit)
{
    return EnumTable::text(kTokenUnits, unit, &TokenUnitRow::description);
}

QString label(TokenUnit unit)
{
    return EnumTable::text(kTokenUnits, unit, &TokenUnitRow::label);
}

QString details(TokenUnit unit)
{
    return EnumTable::text(kTokenUnits, unit, &TokenUnitRow::details);
}

QString icon(TokenUnit unit)
{
    return EnumTable::text(kTokenUnits, unit, &TokenUnitRow::icon);
}

bool recommended(TokenUnit unit)
{
    const TokenUnitRow *row = EnumTable::find(kTokenUnits, unit);
    // A unit without a row counts as not recommended.
    return row && row->recommended;
}

const QList<Tone> &allTones()
{
    static const QList<Tone> all = EnumTable::values(kTones);
    return all;
}

QString rawValue(Tone tone)
{
    return EnumTable::text(kTones, tone, &ToneRow::raw);
}

std::optional<Tone> toneFromRawValue(QStringView text)
{
    return EnumTable::fromRaw(kTones, text);
}

QString label(Tone tone)
{
    return EnumTable::text(kTones, tone, &ToneRow::label);
}

QString description(Tone tone)
{
    return EnumTable::text(kTones, tone, &ToneRow::description);
}

QString icon(Tone tone)
{
    return EnumTable::text(kTones, tone, &ToneRow::icon);
}

const QList<Domain> &allDomains()
{
    static const QList<Domain> all = EnumTable::values(kDomains);
    return all;
}

QString rawValue(Domain domain)
{
    return EnumTable::text(kDomains, domain, &DomainRow::raw);
}

std::optional<Domain> domainFromRawValue(QStringView text)
{
    return EnumTable::fromRaw(kDomains, text);
}

QString label(Domain domain)
{
    return EnumTable::text(kDomains, domain, &DomainRow::label);
}

QString descriptionText(Domain domain)
{
    return EnumTable::text(kDomains, domain, &DomainRow::descriptionText);
}

QString icon(Domain domain)
{
    return EnumTable::text(kDomains, domain, &DomainRow::icon);
}

const QList<WizardStep> &allWizardSteps()
{
    static const QList<WizardStep> all = EnumTable::values(kWizardSteps);
    return all;
}

QString rawValue(WizardStep step)
{
    return EnumTable::text(kWizardSteps, step, &WizardStepRow::raw);
}

std::optional<WizardStep> wizardStepFromRawValue(QStringView text)
{
    return EnumTable::fromRaw(kWizardSteps, text);
}

QString title(WizardStep step)
{
    return EnumTable::text(kWizardSteps, step, &WizardStepRow::title);
}

QString description(WizardStep step)
{
    return EnumTable::text(kWizardSteps, step, &WizardStepRow::description);
}

// The step passed in is ignored: the order is the same whichever step is current.
const QList<WizardStep> &displayOrder(WizardStep)
{
    return allWizardSteps();
}

QString rawValue(ViewMode mode)
{
    return EnumTable::text(kViewModes, mode, &ViewModeRow::raw);
}

std::optional<ViewMode> viewModeFromRawValue(QStringView text)
{
    return EnumTable::fromRaw(kViewModes, text);
}

QString label(ViewMode mode)
{
    return EnumTable::text(kViewModes, mode, &ViewModeRow::label);
}

} // namespace Constants
