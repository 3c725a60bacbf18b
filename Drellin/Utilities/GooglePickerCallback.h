#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace Constants {

// What the deep link that ends a visit to the Google file picker delivered.
struct GooglePickerCallback
{
    GooglePickerCallback(QStringList fileIds = {}, std::optional<QString> authorizationCode = std::nullopt,
                         std::optional<QString> scope = std::nullopt,
                         std::optional<QString> error = std::nullopt)
        : fileIds(std::move(fileIds))
        , authorizationCode(std::move(authorizationCode))
        , scope(std::move(scope))
        , error(std::move(error))
    {}

    QStringList fileIds;
    std::optional<QString> authorizationCode;
    std::optional<QString> scope;
    std::optional<QString> error;

    bool isCancelled() const { return error == QStringLiteral("access_denied"); }
    bool isSuccess() const { return !error && !fileIds.isEmpty(); }
};

// Google Drive file kinds as MIME types.
enum class GoogleFileType : quint8 { document, spreadsheet, presentation, folder, file };

QString rawValue(GoogleFileType type);

} // namespace Constants
