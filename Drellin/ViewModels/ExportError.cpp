/*
 * Builds the error with its full text at once, for example "Failed to write file 'a.json': disk
 * full", where the last part is the underlying description.
 */
#include "Drellin/ViewModels/ExportError.h"

#include "Drellin/Utilities/ShownName.h"

using namespace Qt::StringLiterals;

ExportError::ExportError(Case kind, QString description)
    : LirnError(u"ExportError"_s, int(kind), std::move(description))
    , m_case(kind)
{}

ExportError ExportError::writeFailed(const QString &fileName, const LirnError &underlying)
{
    return {Case::writeFailed,
            u"Failed to write file '"_s + ShownName::of(fileName) + u"': "_s + underlying.description()};
}
