#pragma once

#include "Drellin/Models/File.h"
#include "Drellin/Models/UnitQualityScore.h"
#include "Drellin/Models/XLIFFTranslationUnit.h"
#include "Drellin/Services/ParlvaneClient.h"
#include "Drellin/Utilities/Language.h"
#include "Drellin/ViewModels/UnitKey.h"
#include "Drellin/ViewModels/VerdictChange.h"
#include "Platform/LirnError.h"

#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

// One unit's retranslation request, fixed when it starts: what is sent to the service and where
// the result belongs.
struct UnitRetranslationRequest
{
    // The id the review model tracks the retranslation under (a reviewable-unit id or an XLIFF
    // unit id, depending on where it was started).
    QString key;
    FilePtr file;
    QString sourceText;
    QString currentTarget;
    Constants::Language sourceLanguage{Constants::Language::enUS};
    Constants::Language targetLanguage{Constants::Language::enUS};
    QString parameters;
    QString feedback;
    QUrl xliffPath;
    // The trans-unit's own id in the working file.
    QString unitId;
};

// The steps both review models share when one unit is translated afresh.
namespace UnitRetranslation {

// The file and unit indices at the end of a reviewable-unit id: after the last "-<language>-",
// two decimal numbers separated by "-" (empty pieces between them are ignored).
struct Indices
{
    qint64 fileIndex{0};
    qint64 unitIndex{0};
};
enum class IndexFailure { noLanguageSuffix, invalidFormat };
std::optional<Indices> parseIndices(const QString &unitContextId, Constants::Language language,
                                    IndexFailure *failure = nullptr);

// Checks the reviewable-unit id, finds its file among `files` by file id and reads the unit from
// the working file of `language` once every working-file write asked for before is done (an edit
// saved before is in the request), off the window's thread; `done` gets the request on the thread
// of `context`. False, without calling `done`, when a check fails at once: an id among `inFlight`
// silently, any other failure with its line on standard output. A failure found in the working
// file prints its line and gives `done` none.
bool prepare(QObject *context, const QSet<QString> &inFlight, const QList<FilePtr> &files, const QString &fileId,
             Constants::Language language, const QString &unitContextId, const std::optional<QString> &note,
             std::function<void(std::optional<UnitRetranslationRequest>)> done);

// The same for the unit `unit` names.
bool prepare(QObject *context, const QList<FilePtr> &files, const UnitKey &unit, const std::optional<QString> &note,
             std::function<void(std::optional<UnitRetranslationRequest>)> done);

// The request for `unit` of the document in `language`, named by its XLIFF unit id (also its
// key), from `sourceLanguage`: that of the document the caller read the unit from, so that no
// working file is read here. None, without a line, when the file has no working file for the
// language or the source language is not known.
std::optional<UnitRetranslationRequest> prepareDocumentUnit(const FilePtr &file, Constants::Language language,
                                                            const XLIFFTranslationUnit &unit,
                                                            std::optional<Constants::Language> sourceLanguage,
                                                            const std::optional<QString> &note);

// The source language the working file at `workingFile` names in its first file element, read
// off the window's thread and no further than the file's first unit; `done` gets it on the thread
// of `context` (not at all when the context is gone), none when the file cannot be read or names
// no known language.
void readSourceLanguage(QObject *context, const QUrl &workingFile,
                        std::function<void(std::optional<Constants::Language>)> done);

// The request again for the source and target its unit holds in the working file once every
// working-file write asked for before is done, read off the window's thread; `done` gets it on the
// thread of `context`, none when the file cannot be read or no longer has the unit.
void withCurrentSource(QObject *context, const UnitRetranslationRequest &request,
                       std::function<void(std::optional<UnitRetranslationRequest>)> done);

// The error of a retranslation whose unit left its working file while it ran.
LirnError unitGoneError(const UnitRetranslationRequest &request);

// Sends the request through `client` once the keyring gave the key, and then runs `keyGiven`;
// the answer is not written anywhere yet (write() does that).
QFuture<ParlvaneClient::RetranslationResult> send(ParlvaneClient &client,
                                                  const UnitRetranslationRequest &request,
                                                  std::function<void()> keyGiven = {});

// Writes `translation` into the first unit of id `unitId` of the working file at `path` while it
// still holds `source`; false when it holds another source. A unit the file does not hold is an
// error.
bool writeAnswer(const QString &path, const QString &unitId, const QString &source, const QString &translation);

// What a write of an answer gives: the result with sourceChanged set, or the write's error. With an
// answer the file took, the unit's verdict merged with it, copied with the write off the window's
// thread: land() puts it into the file's verdicts.
struct Written
{
    std::optional<ParlvaneClient::RetranslationResult> result;
    std::exception_ptr error;
    std::shared_ptr<VerdictChange> verdict;
};

// Writes the answer into the request's working file after every working-file write asked for
// before it, off the window's thread; `done` gets what was written on the thread of `context`.
// Once asked for, the write happens whatever the caller does meanwhile: a cancel before this call
// is the one that keeps the answer out of the file.
void write(QObject *context, const UnitRetranslationRequest &request,
           const ParlvaneClient::RetranslationResult &result, std::function<void(const Written &)> done);

// The verdict kept after a retranslation: the result's score, feedback, reasoning and
// back-translation alone (none where it has none: the earlier record's are of the replaced text);
// one more attempt than the earlier record.
UnitQualityScore mergedScore(const std::optional<UnitQualityScore> &previous, const QString &unitId,
                             const ParlvaneClient::RetranslationResult &result);

// Prints the line of a retranslation that failed: "Error retranslating unit <key>: <error>".
void printFailure(const QString &key, const std::exception_ptr &error);

} // namespace UnitRetranslation
