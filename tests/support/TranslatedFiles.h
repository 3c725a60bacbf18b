#pragma once

#include "Drellin/Models/File.h"
#include "Drellin/Utilities/Constants.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// Source files with translated working files, as a finished translation run leaves them.
namespace TranslatedFiles {

using Translate = std::function<QString(const QString &source)>;

// The source written under `folder` with the given display name and taken in as the kind.
FilePtr source(const QString &folder, const QString &name, const QByteArray &content,
               std::optional<Constants::TextMimeType> type);

// Builds the file's working file for the language (beside the sources, in `folder`) with its
// kind's converter, and translates every unit with `translate`.
void translate(const FilePtr &file, const QString &folder, Constants::Language language,
               const Translate &translate);

// An App Store field file ({"field": ..., "text": ...}).
FilePtr appStoreField(const QString &folder, const QString &field, const QString &text);

} // namespace TranslatedFiles
