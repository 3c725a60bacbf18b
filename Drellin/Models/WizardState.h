#pragma once

#include "Drellin/Models/File.h"
#include "Drellin/Models/RowExports.h"
#include "Drellin/Utilities/Constants.h"
#include "Drellin/ViewModels/TranslationErrorType.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>

#include <functional>
#include <optional>

// What the steps of one wizard run share. An assignment notifies only when the value differs
// by the field's equality (files compare by URL, position by position); an in-place change
// always notifies.
class WizardState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<FilePtr> files READ files WRITE setFiles NOTIFY filesChanged)
    Q_PROPERTY(QSet<Constants::Language> selectedLanguages READ selectedLanguages WRITE setSelectedLanguages
                   NOTIFY selectedLanguagesChanged)
    Q_PROPERTY(std::optional<TranslationErrorType> translationError READ translationError WRITE
                   setTranslationError NOTIFY translationErrorChanged)

public:
    explicit WizardState(QObject *parent = nullptr);

    const QList<FilePtr> &files() const { return m_files; }
    // The documents among the files: the fields of a typed App Store listing are one.
    qsizetype documentCount() const;
    void setFiles(const QList<FilePtr> &files);
    // In-place changes of the list: each notifies, whatever it changed.
    void appendFile(const FilePtr &file);
    void removeFileAt(qsizetype index);
    void modifyFiles(const std::function<void(QList<FilePtr> &)> &change);

    const QSet<Constants::Language> &selectedLanguages() const { return m_selectedLanguages; }
    void setSelectedLanguages(const QSet<Constants::Language> &languages);
    void insertSelectedLanguage(Constants::Language language);
    void removeSelectedLanguage(Constants::Language language);
    void modifySelectedLanguages(const std::function<void(QSet<Constants::Language> &)> &change);

    const std::optional<TranslationErrorType> &translationError() const { return m_translationError; }
    void setTranslationError(const std::optional<TranslationErrorType> &error);

    // A file is being prepared while its source language is read or working files are built
    // for it away from the window; its intake row shows it is busy meanwhile.
    bool isPreparing(const QString &fileId) const;
    bool isPreparingAny() const { return !m_detecting.isEmpty() || !m_building.isEmpty(); }
    // Working files of a file whose source language is still being read wait for it.
    bool isDetectingSourceLanguage(const QString &fileId) const { return m_detecting.contains(fileId); }
    void setDetectingSourceLanguage(const QString &fileId, bool detecting);
    // A step wrote the run's work into a working file (a job's result, an edit in review); the
    // run's session is saved again.
    void noteWorkingFilesChanged() { Q_EMIT workingFilesChanged(); }

    // Set by the owner of the run's working-file builds while the file has builds queued or
    // running.
    void setBuilding(const QString &fileId, bool building);

    // What the export step sent or saved, by export row; kept in the run's session.
    const QMap<QString, RowExports> &exports() const { return m_exports; }
    void setExports(const QMap<QString, RowExports> &exports);
    // Replaces what is known of one row's exports; an empty record removes the row.
    void setExportsOf(const QString &rowId, const RowExports &row);
    // What of the run is being written, made or pushed, or waits for the export folder or for the
    // user's answer to what was found there.
    RowExports::Sending exportsSending() const;
    // The row's file export waits for the export folder to be found and looked at, or, its step
    // gone, for the user's answer to what was found; kept here, not in the step, so that the quit
    // counts it whether or not the step is still shown.
    bool waitsForExportFolder(const QString &rowId) const { return m_waitingForFolder.contains(rowId); }
    void setWaitsForExportFolder(const QString &rowId, bool waits);

Q_SIGNALS:
    void filesChanged();
    void preparingChanged(const QString &fileId);
    void selectedLanguagesChanged();
    void translationErrorChanged();
    void workingFilesChanged();
    void exportsChanged();
    // What exportsSending() tells may have changed: the records, or an export waiting for its folder.
    void exportsUnderWayChanged();
    // An export of the row shown as `name` failed once the export step that started it had gone.
    void exportFailedUnseen(const QString &name, const QString &reason);
    // An export whose export step has gone waits for the user's word before it writes: over the
    // file `fileName` in the export folder (`fileThere`; `link` where that is a link), or with what
    // `incomplete` says is not translated. `answer` takes it, true to write.
    void exportAsksUnseen(const QString &fileName, bool fileThere, const std::optional<QString> &link,
                          const QString &incomplete, const std::function<void(bool)> &answer);

private:
    void setPreparing(QSet<QString> &files, const QString &fileId, bool preparing);

    QList<FilePtr> m_files;
    QSet<Constants::Language> m_selectedLanguages;
    std::optional<TranslationErrorType> m_translationError;
    QSet<QString> m_detecting;
    QSet<QString> m_building;
    QMap<QString, RowExports> m_exports;
    QSet<QString> m_waitingForFolder;
};
