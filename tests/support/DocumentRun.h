#pragma once

#include "Drellin/Models/XLIFFTranslationUnit.h"
#include "Drellin/Services/TranslationMemoryManager.h"
#include "Drellin/ViewModels/TranslationViewModel.h"
#include "Drellin/ViewModels/UnifiedReviewViewModel.h"
#include "Drellin/ViewModels/WorkingFileBuilds.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <utility>

// Runs of the wizard through the real service, its Python workers and the local OpenAI stand-in,
// one after another, with the translation memory on.

inline constexpr int memoryRunTimeoutMs = 180000;

// The settings of such runs: the stand-in's key, ten units a batch, one request at a time, one
// attempt, a score threshold of 8, no back-translation and the memory on.
void useMemoryRunSettings();

// One run of documents into one language as a new wizard runs it: its own state, working files
// and run model.
struct DocumentRun
{
    // The first document, and every one.
    FilePtr file;
    QList<FilePtr> files;
    Constants::Language language{Constants::Language::de};
    std::shared_ptr<WizardState> state{std::make_shared<WizardState>()};
    std::unique_ptr<WorkingFileBuilds> builds;
    std::unique_ptr<TranslationViewModel> run;
    int completions{0};

    // Documents of these names and texts, written into `dir`.
    DocumentRun(const QTemporaryDir &dir, const QString &name, const QByteArray &text,
                Constants::Language target);
    DocumentRun(const QTemporaryDir &dir, const QList<std::pair<QString, QByteArray>> &documents,
                Constants::Language target);
    // Documents that have their working files and verdicts already, as Continue makes them after a
    // quit.
    DocumentRun(const QList<FilePtr> &documents, Constants::Language target);

    // Starts the run (or the retry of its failed units) and waits for its end.
    bool translate(bool retry = false);

    QList<XLIFFTranslationUnit> units(const FilePtr &document) const;
    QList<XLIFFTranslationUnit> units() const { return units(file); }

    // The unit of a document (the first when none is named) whose source holds `text`.
    std::optional<XLIFFTranslationUnit> unitWith(const QString &text, FilePtr document = nullptr) const;

    UnifiedReviewViewModel::EditorUnit editorUnit(const QString &unitId, FilePtr document = nullptr) const;

private:
    void start(const QList<FilePtr> &documents);
};

// What the shared memory gives for the English source in `target`.
std::optional<TMEntry> remembered(const QString &source,
                                  Constants::Language target = Constants::Language::de);
