#pragma once

#include "Drellin/Utilities/Language.h"
#include "Drellin/Utilities/XLIFFStrategies/XLIFFStrategy.h"

#include <QString>

#include <optional>

class File;

// Converts one App Store text field, saved by the intake as {"field": key, "text": text}, into
// working files cut by sentence, paragraph or whole text. The skeleton is the same object with
// the text's units replaced by placeholders.
class AppStoreConnectXLIFFStrategy : public XLIFFStrategy
{
public:
    struct AssembledField
    {
        QString field;
        QString text;

        bool operator==(const AssembledField &) const = default;
    };

    int writeXLIFF(const QUrl &from, const QUrl &to, Constants::Language sourceLanguage,
                   Constants::Language targetLanguage,
                   std::optional<Constants::TokenUnit> tokenUnit) override;
    QByteArray exportContents(const QUrl &from) override;

    // The field key and its translated text for pushing to App Store Connect: nothing when the
    // file is not an App Store field, has no working file for the language or nothing translated.
    static std::optional<AssembledField> assembleField(const File &file, Constants::Language language);

    static std::optional<QString> fieldNote(const QString &fieldKey);
};
