#include "Drellin/Utilities/XLIFFStrategies/XcStringsCatalogue.h"

#include "Drellin/Utilities/Language.h"
#include "Drellin/Utilities/XLIFFStrategies/JSONSourceFile.h"

namespace XcStringsCatalogue {

SourceCodes sourceCodes(const QJsonObject &catalogue, const QString &sourceLanguageCode)
{
    SourceCodes codes{sourceLanguageCode, std::nullopt};
    const QJsonValue declared = catalogue.value(QStringLiteral("sourceLanguage"));
    if (!declared.isString() || declared.toString() == sourceLanguageCode)
        return codes;
    const auto language = Constants::languageFromRawValue(sourceLanguageCode);
    if (language && Constants::languageFromCode(declared.toString()) == language)
        codes.declared = declared.toString();
    return codes;
}

std::optional<QJsonObject> sourceLocalization(const QJsonObject &entry, const SourceCodes &codes)
{
    const auto localizations = JSONSourceFile::objectMember(entry, QStringLiteral("localizations"));
    if (!localizations)
        return std::nullopt;
    if (auto localization = JSONSourceFile::objectMember(*localizations, codes.code))
        return localization;
    if (codes.declared)
        return JSONSourceFile::objectMember(*localizations, *codes.declared);
    return std::nullopt;
}

} // namespace XcStringsCatalogue
