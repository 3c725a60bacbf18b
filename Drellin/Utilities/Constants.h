#pragma once

#include "Drellin/Utilities/Language.h"

#include "Platform/JSONCoding.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <variant>

// Shared closed vocabularies: source kinds, unit sizes, tones, domains, wizard steps. Each
// enumeration keeps its raw value and display texts in one table in Constants.cpp.
namespace Constants {

// The kind of a source document.
enum class TextMimeType : quint8 { plain, markdown, googleDoc, xcstrings, appStoreConnect };

const QList<TextMimeType> &allTextMimeTypes();
QString rawValue(TextMimeType type);
std::optional<TextMimeType> textMimeTypeFromRawValue(QStringView rawValue);
// Recognises only the kinds that a file extension (without its dot, any case) can tell;
// Google Docs documents and App Store fields are always set explicitly.
std::optional<TextMimeType> textMimeTypeFromExtension(QStringView extension);
// How many documents the user has among sources of these kinds, one kind for each source: the
// App Store fields of a run are one listing, as the export step shows them.
qsizetype documentCount(const QList<std::optional<TextMimeType>> &kinds);

// How much text one translation unit holds; the raw value is what JSON stores.
enum class TokenUnit : int { sentence = 1, paragraph = 2, document = 3 };

const QList<TokenUnit> &allTokenUnits();
int rawValue(TokenUnit unit);
std::optional<TokenUnit> tokenUnitFromRawValue(qint64 rawValue);
QString description(TokenUnit unit);
QString label(TokenUnit unit);
QString details(TokenUnit unit);
QString icon(TokenUnit unit);
bool recommended(TokenUnit unit);

enum class Tone : quint8 { formal, neutral, friendly };

const QList<Tone> &allTones();
QString rawValue(Tone tone);
std::optional<Tone> toneFromRawValue(QStringView rawValue);
QString label(Tone tone);
QString description(Tone tone);
QString icon(Tone tone);

enum class Domain : quint8 { creative, technical, business, general, legal, medical };

const QList<Domain> &allDomains();
QString rawValue(Domain domain);
std::optional<Domain> domainFromRawValue(QStringView rawValue);
QString label(Domain domain);
QString descriptionText(Domain domain);
QString icon(Domain domain);

enum class WizardStep : quint8 { upload, languages, translating, review, exportStep };

const QList<WizardStep> &allWizardSteps();
QString rawValue(WizardStep step);
std::optional<WizardStep> wizardStepFromRawValue(QStringView rawValue);
QString title(WizardStep step);
QString description(WizardStep step);
// The order in which the wizard shows and walks its steps; the same for every step.
const QList<WizardStep> &displayOrder(WizardStep step);

enum class ViewMode : quint8 { compact, detailed };

QString rawValue(ViewMode mode);
std::optional<ViewMode> viewModeFromRawValue(QStringView rawValue);
QString label(ViewMode mode);

// The state of one item of a translation.
struct TranslationItemState
{
    enum class SkipCause : quint8 {
        missingSourceRange,
        missingSourceLanguage,
        missingTargetLanguage,
        emptySourceText
    };

    struct FailureCause
    {
        enum class Kind : quint8 { llmError, unexpected, parseFailed };
        Kind kind{Kind::parseFailed};
        QString message; // only for llmError and unexpected
        bool operator==(const FailureCause &) const = default;
    };

    struct Skipped
    {
        SkipCause cause{};
        bool operator==(const Skipped &) const = default;
    };
    struct Failed
    {
        FailureCause cause;
        bool operator==(const Failed &) const = default;
    };
    struct Translated
    {
        QString text;
        bool operator==(const Translated &) const = default;
    };
    struct Pending
    {
        bool operator==(const Pending &) const = default;
    };

    std::variant<Pending, Skipped, Failed, Translated> value;

    bool operator==(const TranslationItemState &) const = default;
};

// Failures of translating one item; carries no display text of its own.
struct TranslationError
{
    enum class Kind : quint8 { invalidItem, llmFailed, missingOrigin, parseFailed };
    Kind kind{Kind::parseFailed};
    int index{0};   // invalidItem
    QString reason; // invalidItem, llmFailed
};

inline size_t qHash(TextMimeType value, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<uint>(value), seed);
}
inline size_t qHash(TokenUnit value, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(value), seed);
}
inline size_t qHash(Tone value, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<uint>(value), seed);
}
inline size_t qHash(Domain value, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<uint>(value), seed);
}
inline size_t qHash(WizardStep value, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<uint>(value), seed);
}

} // namespace Constants

template <>
struct JSONCoding::Coder<Constants::TokenUnit>
    : JSONCoding::RawValueCoder<Constants::TokenUnit, int,
                                static_cast<int (*)(Constants::TokenUnit)>(&Constants::rawValue),
                                &Constants::tokenUnitFromRawValue>
{
};

template <>
struct JSONCoding::Coder<Constants::Tone>
    : JSONCoding::RawValueCoder<Constants::Tone, QString,
                                static_cast<QString (*)(Constants::Tone)>(&Constants::rawValue),
                                &Constants::toneFromRawValue>
{
};

template <>
struct JSONCoding::Coder<Constants::Domain>
    : JSONCoding::RawValueCoder<Constants::Domain, QString,
                                static_cast<QString (*)(Constants::Domain)>(&Constants::rawValue),
                                &Constants::domainFromRawValue>
{
};
