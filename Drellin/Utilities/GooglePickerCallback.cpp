/*
 * Maps each Google Drive file kind to its MIME type string.
 */
#include "Drellin/Utilities/GooglePickerCallback.h"

using namespace Qt::StringLiterals;

namespace Constants {

QString rawValue(GoogleFileType type)
{
    switch (type) {
    case GoogleFileType::document:
        return u"application/vnd.google-apps.document"_s;
    case GoogleFileType::spreadsheet:
        return u"application/vnd.google-apps.spreadsheet"_s;
    case GoogleFileType::presentation:
        return u"application/vnd.google-apps.presentation"_s;
    case GoogleFileType::folder:
        return u"application/vnd.google-apps.folder"_s;
    case GoogleFileType::file:
        return u"application/vnd.google-apps.file"_s;
    }
    // Reached only by a value cast from outside the enum; without a default case, compilers can
    // warn when a new kind has no string.
    return {};
}

} // namespace Constants
