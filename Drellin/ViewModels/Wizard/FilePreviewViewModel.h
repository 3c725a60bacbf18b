#pragma once

#include "Drellin/Models/File.h"
#include "Drellin/Models/UnitQualityScore.h"
#include "Drellin/Models/WizardState.h"
#include "Drellin/Models/XLIFFTranslationUnit.h"
#include "Drellin/Services/ParlvaneClient.h"
#include "Drellin/ViewModels/PreviewDocument.h"
#include "Drellin/ViewModels/TaskHandle.h"
#include "Drellin/ViewModels/TranslationErrorType.h"
#include "Drellin/ViewModels/UnitRetranslation.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <exception>
#include <memory>
#include <optional>

class WholeFileJob;

// The model of the single-file preview: one file in one target language at a time, with the
// units of that language's working file, their verdicts, the unit under the pointer and the
// clicked one, the source text the user may edit, and the retranslation of one unit or of the
// whole file. Lives on the GUI thread.
//
// Every field notifies only when a write changes it; the units and the scores notify on every
// write, and an in-place change of a set always notifies.
//
// Loads are ordered: only the newest load is stored, so a slow read of one language never
// lands beside another's. A whole-file retranslation translates a copy of the working file and
// puts it in place only when the job succeeded; the user's document is never written, edited
// source text goes to a copy the application owns. Failures the user should know of go to
// `error` (a retranslation that failed or was refused) and `loadError` (a working file that
// could not be read).
class FilePreviewViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(
        bool isSourcePaneOpen READ isSourcePaneOpen WRITE setIsSourcePaneOpen NOTIFY isSourcePaneOpenChanged)
    Q_PROPERTY(QString sourceText READ sourceText NOTIFY sourceTextChanged)
    Q_PROPERTY(QString editedSourceText READ editedSourceText WRITE setEditedSourceText NOTIFY
                   editedSourceTextChanged)
    Q_PROPERTY(bool isRetranslatingAll READ isRetranslatingAll NOTIFY isRetranslatingAllChanged)
    Q_PROPERTY(double retranslationProgress READ retranslationProgress NOTIFY retranslationProgressChanged)
    Q_PROPERTY(bool retranslationWaitsForKeyring READ retranslationWaitsForKeyring NOTIFY
                   retranslationWaitsForKeyringChanged)

public:
    FilePreviewViewModel(FilePtr file, std::shared_ptr<WizardState> state,
                         Constants::Language initialLanguage, QObject *parent = nullptr);
    // Closes the connection to the service, so that its workers do not outlive the preview.
    ~FilePreviewViewModel() override;

    const FilePtr &file() const { return m_file; }
    const std::shared_ptr<WizardState> &state() const { return m_state; }

    // MARK: Stored fields

    Constants::Language selectedLanguage() const { return m_selectedLanguage; }
    // Starts no load: the screen calls loadUnits() after a change.
    void setSelectedLanguage(Constants::Language value);
    const QList<XLIFFTranslationUnit> &units() const { return m_units; }
    const std::optional<QString> &externalSkeletonHref() const { return m_externalSkeletonHref; }
    // The document's text in both readings, built off the window's thread with each read and
    // stored before the units are announced.
    const std::shared_ptr<const PreviewDocument> &document() const { return m_document; }
    const QHash<QString, UnitQualityScore> &qualityScores() const { return m_qualityScores; }
    const std::optional<QString> &hoveredUnitId() const { return m_hoveredUnitId; }
    void setHoveredUnitId(const std::optional<QString> &value);
    const std::optional<QString> &selectedUnitId() const { return m_selectedUnitId; }
    void setSelectedUnitId(const std::optional<QString> &value);
    // The units of the selected language being retranslated, and those retranslated since the
    // preview opened; each language keeps its own.
    const QSet<QString> &retranslatingUnits() const;
    const QSet<QString> &retranslatedUnits() const;
    // Whether the retranslation of that unit of the selected language waits for the keyring to
    // give the OpenAI key, nothing of it sent yet; a change is announced with
    // retranslatingUnitsChanged().
    bool waitsForKeyring(const QString &unitId) const;
    bool isLoading() const { return m_isLoading; }
    bool isSourcePaneOpen() const { return m_isSourcePaneOpen; }
    void setIsSourcePaneOpen(bool value);
    const QString &sourceText() const { return m_sourceText; }
    const QString &editedSourceText() const { return m_editedSourceText; }
    void setEditedSourceText(const QString &value);
    bool isRetranslatingAll() const { return m_isRetranslatingAll; }
    double retranslationProgress() const { return m_retranslationProgress; }
    // Whether the whole-document retranslation waits for the keyring to give the OpenAI key,
    // nothing of it sent yet.
    bool retranslationWaitsForKeyring() const { return m_retranslationWaitsForKeyring; }

    // The last retranslation that failed or was refused, until dismissed or a new one starts.
    const std::optional<TranslationErrorType> &error() const { return m_error; }
    void dismissError();
    // Why the selected language's working file could not be read; none after a good read.
    const std::optional<QString> &loadError() const { return m_loadError; }

    // MARK: Derived values

    bool hasSourceBeenEdited() const { return m_editedSourceText != m_sourceText; }
    QString displayName() const;
    // The languages with a working file, by language tag.
    QList<Constants::Language> availableLanguages() const;
    // User-perceived characters of the document as translated.
    qint64 totalCharacterCount() const;
    std::optional<XLIFFTranslationUnit> selectedUnit() const;
    std::optional<UnitQualityScore> selectedUnitScore() const;

    // MARK: Loading

    // Loads the selected language afresh: clears selection and hover, reads units, skeleton
    // reference and scores, and rebuilds the source text.
    void loadUnits();
    // Reads units, skeleton reference and scores again; with `preserveSourceText` both source
    // texts stay as they are.
    void reloadUnits(bool preserveSourceText = false);
    // Rebuilds sourceText and editedSourceText from the current units.
    void loadSourceText();

    // MARK: Retranslation

    // Translates the selected language's document again, from the edited source text when it
    // was edited. Ignored while a run is going.
    void retranslateAll();
    // Translates one unit again with an optional note. Refused (with a message) while the whole
    // file is being retranslated, since the run's result would replace it.
    void handleRetranslateUnit(const QString &unitId, const std::optional<QString> &note);

Q_SIGNALS:
    void selectedLanguageChanged();
    void unitsChanged();
    void externalSkeletonHrefChanged();
    void qualityScoresChanged();
    void hoveredUnitIdChanged();
    void selectedUnitIdChanged();
    void retranslatingUnitsChanged();
    void retranslatedUnitsChanged();
    void isLoadingChanged();
    void isSourcePaneOpenChanged();
    void sourceTextChanged();
    void editedSourceTextChanged();
    void isRetranslatingAllChanged();
    void retranslationProgressChanged();
    void retranslationWaitsForKeyringChanged();
    void errorChanged();
    void loadErrorChanged();

private:
    struct Read;

    void setUnits(const QList<XLIFFTranslationUnit> &units, std::optional<Constants::Language> sourceLanguage);
    void setExternalSkeletonHref(const std::optional<QString> &value);
    void setQualityScores(const QHash<QString, UnitQualityScore> &scores);
    void setIsLoading(bool value);
    void setSourceText(const QString &value);
    void setIsRetranslatingAll(bool value);
    void setRetranslationProgress(double value);
    void setRetranslationWaitsForKeyring(bool value);
    void setError(const std::optional<TranslationErrorType> &value);
    void setLoadError(const std::optional<QString> &value);
    void refuse(const QString &message);

    void reloadFromDisk(bool preserveSourceText);
    // The document's text in one reading; empty before a read.
    QString documentText(bool useSource) const;

    void runRetranslateAll(const std::shared_ptr<WholeFileJob> &run);
    // `editedText`: the source text the run translated, when it had been edited.
    void finishRetranslateAll(const std::shared_ptr<WholeFileJob> &run, std::exception_ptr error,
                              const std::optional<QString> &editedText);
    // The run's end once its working file holds the outcome.
    void settleRetranslateAll(const std::shared_ptr<WholeFileJob> &run, const std::exception_ptr &error,
                              const std::optional<QString> &editedText);
    // Closes the connection once no request of this preview is in flight.
    void invalidateConnectionIfIdle();
    // Drops the unit retranslations of `language` still in flight: their answers are not written.
    void cancelUnitRetranslations(Constants::Language language);
    void setUnitMark(QHash<Constants::Language, QSet<QString>> &marks, Constants::Language language,
                     const QString &unitId, bool marked);
    // Ends a unit's request with its written answer (none: its error).
    void endUnitRequest(const UnitRetranslationRequest &request, Constants::Language language,
                        const UnitRetranslation::Written &written);

    FilePtr m_file;
    std::shared_ptr<WizardState> m_state;
    std::unique_ptr<ParlvaneClient> m_parlvane;
    Constants::Language m_selectedLanguage;
    QList<XLIFFTranslationUnit> m_units;
    // The source language the document of `m_units` names in its first file element: a unit's
    // retranslation takes it from here rather than read the working file on the window's thread.
    std::optional<Constants::Language> m_sourceLanguage;
    std::optional<QString> m_externalSkeletonHref;
    std::shared_ptr<const PreviewDocument> m_document;
    QHash<QString, UnitQualityScore> m_qualityScores;
    std::optional<QString> m_hoveredUnitId;
    std::optional<QString> m_selectedUnitId;
    QHash<Constants::Language, QSet<QString>> m_retranslatingUnits;
    QHash<Constants::Language, QSet<QString>> m_retranslatedUnits;
    // The unit retranslations in flight, by language and unit id.
    struct UnitRequest
    {
        TaskHandlePtr task;
        QFuture<ParlvaneClient::RetranslationResult> reply;
        bool waitsForKeyring{false};
    };
    QHash<Constants::Language, QHash<QString, UnitRequest>> m_unitRequests;
    bool m_isLoading{false};
    bool m_isSourcePaneOpen{false};
    QString m_sourceText;
    QString m_editedSourceText;
    bool m_isRetranslatingAll{false};
    double m_retranslationProgress{0};
    bool m_retranslationWaitsForKeyring{false};
    std::optional<TranslationErrorType> m_error;
    std::optional<QString> m_loadError;

    // A read is stored only while this still has the value taken when it started.
    quint64 m_readGeneration{0};
    // The generation of the last read that set isLoading.
    quint64 m_loadGeneration{0};
    // A read under way is to rebuild the source texts when it is stored.
    bool m_sourceTextPending{false};
    std::shared_ptr<WholeFileJob> m_wholeFileRun;
};
