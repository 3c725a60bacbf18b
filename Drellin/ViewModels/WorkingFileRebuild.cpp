/*
 * Prepares the copy that a whole-file retranslation works on, and helps to settle the result
 * afterwards. The copy gets a fresh name and is filled either from the existing working file with
 * its targets removed or by converting edited source text again. Once the job has run, its future
 * is reduced to yes or no, and earlier scores can be put back. Exceptions from reading, writing or
 * converting pass through to the caller.
 */
#include "Drellin/ViewModels/WorkingFileRebuild.h"

#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Services/OwnFiles.h"
#include "Drellin/Services/SkeletonReconstructors/TextSkeletonReconstructor.h"
#include "Drellin/Services/SkeletonService.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/TranslationParameters/TokenUnitTranslationParameter.h"
#include "Drellin/Utilities/XLIFFStrategies/PlainTextXLIFFStrategy.h"
#include "Drellin/Utilities/XLIFFStrategies/TextDocumentConversion.h"
#include "Drellin/Utilities/XLIFFStrategies/XLIFFStrategyFactory.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace WorkingFileRebuild {

namespace {

QString newUuidText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

QUrl jobCopyFor(const QUrl &workingFile, Constants::Language language)
{
    // For a working file with the id A, the name is A-retranslate-, a new UUID, an underscore, the
    // language's raw value and .xliff. The UUID keeps two jobs for the same file and language
    // apart.
    const QFileInfo working(workingFile.toLocalFile());
    const QString copyName = SkeletonService::extractFileId(workingFile) + u"-retranslate-"_s +
                             newUuidText() + u'_' + Constants::rawValue(language) + u".xliff"_s;
    return QUrl::fromLocalFile(working.dir().filePath(copyName));
}

int stripTargets(const QUrl &from, const QUrl &to)
{
    const QByteArray content = FileAccess::readAll(from.toLocalFile());
    XLIFFDocument document(content);
    int units = 0;
    for (XLIFFFile &element : document.files) {
        for (XLIFFTranslationUnit &unit : element.body.translationUnits)
            unit.target.reset();
        units += int(element.body.translationUnits.size());
    }
    // When no file element was found, the bytes are written back as they were read, not serialized
    // from an empty document, and the count returned is 0.
    FileAccess::writeAtomically(to.toLocalFile(), document.files.isEmpty() ? content : document.xmlData());
    return units;
}

int rebuildFromEditedSource(const File &file, const QString &editedText, const QUrl &to,
                            Constants::Language targetLanguage)
{
    const Constants::Language sourceLanguage = file.configuration()->sourceLanguage();
    const std::optional<Constants::TextMimeType> kind = file.type();
    const QByteArray edited = editedText.toUtf8();

    // These kinds are converted again as plain text, split by sentence whatever unit the file's
    // configuration names.
    if (kind == Constants::TextMimeType::googleDoc || kind == Constants::TextMimeType::xcstrings ||
        kind == Constants::TextMimeType::appStoreConnect) {
        const QString source =
            QDir(FileAccess::privateTextFolder()).filePath(newUuidText() + u"_retranslate_source.txt"_s);
        // The temporary source is removed on both ways out, and the exception is thrown on so that
        // the caller still learns of the failure.
        try {
            FileAccess::writeAtomically(source, edited);
            const int units =
                PlainTextXLIFFStrategy().writeXLIFF(QUrl::fromLocalFile(source), to, sourceLanguage,
                                                    targetLanguage, Constants::TokenUnit::sentence);
            QFile::remove(source);
            return units;
        } catch (...) {
            QFile::remove(source);
            throw;
        }
    }

    // The edited text is kept in the application's own folder under the document's own name
    // (the converter takes the name and kind from it); the user's document stays as it is.
    const QDir folder(OwnFiles::editedSourceFolder(file.id()));
    FileAccess::makePrivateFolder(folder.path());
    QString name = QFileInfo(file.url().toLocalFile()).fileName();
    // The name is about to be joined to the folder path, so one that is refused as a plain file
    // name gives way to a fixed one.
    if (!SkeletonService::isPlainFileName(name))
        name = u"source.txt"_s;
    const QString copy = folder.filePath(name);
    // The editor's text has LF line ends and no byte-order mark; the document is rebuilt in its own.
    const TextSkeletonReconstructor::Stored form =
        TextDocumentConversion::documentFormOf(file.xliffPaths().value(targetLanguage));
    // Line ends and the byte-order mark are put in while the text is still a QString; the encoding
    // to UTF-8 comes last.
    FileAccess::writeAtomically(
        copy, TextSkeletonReconstructor::withLineEnd(editedText, form.lineEnd, form.byteOrderMark).toUtf8());

    const std::shared_ptr<XLIFFStrategy> strategy =
        XLIFFStrategyFactory::strategy(kind, file.configuration());
    // Markdown is converted whole and so passes no unit.
    const std::optional<Constants::TokenUnit> tokenUnit =
        kind == Constants::TextMimeType::markdown ? std::nullopt
                                                  : std::optional(WorkingFileRebuild::tokenUnit(file));
    return strategy->writeXLIFF(QUrl::fromLocalFile(copy), to, sourceLanguage, targetLanguage, tokenUnit);
}

bool jobSucceeded(QFuture<void> job)
{
    // A job that is still running counts as not succeeded. Checking this first also means that the
    // wait below cannot block.
    if (!job.isValid() || !job.isFinished() || job.isCanceled())
        return false;
    try {
        // On a finished future this returns at once; it is called because it rethrows an exception
        // stored by the job.
        job.waitForFinished();
    } catch (...) {
        return false;
    }
    return true;
}

void restoreVerdicts(File &file, Constants::Language language, const std::optional<File::UnitScores> &before)
{
    // No earlier scores means the entry is removed rather than left empty, so the file looks as it
    // did before the job.
    if (before)
        file.qualityScores().insert(language, *before);
    else
        file.qualityScores().remove(language);
}

Constants::TokenUnit tokenUnit(const File &file)
{
    return TokenUnitTranslationParameter::of(*file.configuration());
}

} // namespace WorkingFileRebuild
