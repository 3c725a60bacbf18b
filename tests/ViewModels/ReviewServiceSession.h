#pragma once

// A review of one hand-written working file against the real translation service and the
// OpenAI stand-in: the wizard state, the file with its earlier verdicts and a loaded model.

#include "Drellin/Models/Settings.h"
#include "Drellin/Models/WizardState.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/ViewModels/UnifiedReviewViewModel.h"
#include "support/ParlvaneHarness.h"
#include "support/TestEnvironment.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

namespace ReviewServiceSession {

inline const QString apiKey = QStringLiteral("sk-review-0123456789abcdef");

// The service, its workers and the stand-in, started once per test program.
inline bool startService(ParlvaneHarness &harness)
{
    if (!harness.prepareWorkerEnvironment() || !harness.startFakeOpenAI())
        return false;
    Settings settings = Settings::shared();
    settings.apiKey = apiKey;
    settings.backtranslationEnabled = true;
    settings.concurrencyLimit = 2;
    settings.scoreThreshold = 8;
    Settings::setShared(settings);
    return true;
}

// GET /_stats of the stand-in: answered requests, requests in flight and the most at once.
inline QJsonObject fakeStats()
{
    QString base = qEnvironmentVariable("OPENAI_BASE_URL");
    base.chop(3); // "/v1"
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(base + QStringLiteral("/_stats"))));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
    return QJsonDocument::fromJson(reply->readAll()).object();
}

// Waits until one reading of the stand-in's count `name` passes `accept`; a reading that failed
// passes nothing. Requests in flight come and go as each worker moves on to its next request, so
// the test goes on with the reading that passed: QTRY_VERIFY would read the count again after it
// passed, and fail when it had moved meanwhile.
inline bool waitForFakeCount(const char *name, const std::function<bool(int)> &accept, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            const QJsonValue count = fakeStats().value(QLatin1String(name));
            return count.isDouble() && accept(count.toInt());
        },
        timeoutMs);
}

// Whether any request the stand-in answered carried `text` in its body.
inline bool anyRequestContains(ParlvaneHarness &harness, const QString &text)
{
    const QJsonArray requests = harness.recordedRequests();
    return std::any_of(requests.begin(), requests.end(), [&](const QJsonValue &request) {
        const QJsonObject body = request.toObject().value(QStringLiteral("body")).toObject();
        return QString::fromUtf8(QJsonDocument(body).toJson()).contains(text);
    });
}

struct Review
{
    std::unique_ptr<QTemporaryDir> dir{std::make_unique<QTemporaryDir>()};
    std::shared_ptr<WizardState> state{std::make_shared<WizardState>()};
    FilePtr file;
    QString workingFile;
    std::unique_ptr<UnifiedReviewViewModel> model;

    QString fileId() const { return XLIFFUnitContext::fileIdOf(*file); }

    // The reviewable-unit id of a trans-unit.
    QString contextId(const QString &xliffUnitId) const
    {
        for (const XLIFFUnitContext &unit : model->allUnits()) {
            if (unit.xliffUnitId() == xliffUnitId)
                return unit.id();
        }
        return QString();
    }

    // The name the review model knows the German trans-unit by.
    UnitKey key(const QString &xliffUnitId) const { return {fileId(), Constants::Language::de, xliffUnitId}; }

    // The German trans-unit as the review's editors name it.
    UnifiedReviewViewModel::EditorUnit editorUnit(const QString &xliffUnitId) const
    {
        return {xliffUnitId, file, Constants::Language::de, QUrl::fromLocalFile(workingFile)};
    }

    // The review's row of a trans-unit; none when the review shows none.
    std::optional<XLIFFUnitContext> row(const QString &xliffUnitId) const
    {
        for (const XLIFFUnitContext &unit : model->allUnits()) {
            if (unit.xliffUnitId() == xliffUnitId)
                return unit;
        }
        return std::nullopt;
    }

    QList<XLIFFTranslationUnit> units() const
    {
        return XLIFFDocument(FileAccess::readAll(workingFile)).files.value(0).body.translationUnits;
    }

    std::optional<QString> target(const QString &xliffUnitId) const
    {
        for (const XLIFFTranslationUnit &unit : units()) {
            if (unit.id == xliffUnitId)
                return unit.target;
        }
        return std::nullopt;
    }

    const UnitQualityScore score(const QString &xliffUnitId) const
    {
        return file->qualityScores().value(Constants::Language::de).value(xliffUnitId);
    }
};

// A copy of tests/fixtures/review/notes_de.xliff with the verdicts of an earlier job: unit 1
// scored 9, 2 scored 5, 3 without translation, 4 not judged, 5 scored 6 and 6 scored 8. Its file
// element names `sourceLanguage` as its source language.
inline std::unique_ptr<Review> openReview(Constants::Language sourceLanguage = Constants::Language::enUS)
{
    auto review = std::make_unique<Review>();
    const QString source = review->dir->filePath(QStringLiteral("notes.txt"));
    FileAccess::writeAtomically(source, "Open the file. Save your work.\n");
    review->file = std::make_shared<File>(QStringLiteral("notes.txt"), QUrl::fromLocalFile(source), nullptr,
                                          QStringLiteral("DOC1"));
    review->workingFile = review->dir->filePath(QStringLiteral("DOC1_de.xliff"));
    const QByteArray fixture = FileAccess::readAll(TestEnvironment::fixture(QStringLiteral("review/notes_de.xliff")));
    const QByteArray named = "source-language=\"" + Constants::rawValue(sourceLanguage).toUtf8() + '"';
    FileAccess::writeAtomically(review->workingFile, QByteArray(fixture).replace("source-language=\"en-US\"", named));
    review->file->xliffPaths().insert(Constants::Language::de, QUrl::fromLocalFile(review->workingFile));
    File::UnitScores scores;
    scores.insert(QStringLiteral("1"), {QStringLiteral("1"), 9, QStringLiteral("Good."),
                                        QStringLiteral("Fits."), 1, QStringLiteral("Open the file.")});
    scores.insert(QStringLiteral("2"), {QStringLiteral("2"), 5, QStringLiteral("Too literal."),
                                        QStringLiteral("Misses the sense."), 3, QStringLiteral("Save.")});
    scores.insert(QStringLiteral("5"),
                  {QStringLiteral("5"), 6, QStringLiteral("Vague."), QString(), 1, QString()});
    scores.insert(QStringLiteral("6"),
                  {QStringLiteral("6"), 8, QStringLiteral("Fine."), QString(), 1, QString()});
    review->file->qualityScores().insert(Constants::Language::de, scores);

    review->state->setFiles({review->file});
    review->state->setSelectedLanguages({Constants::Language::de});
    review->model = std::make_unique<UnifiedReviewViewModel>(review->state);
    review->model->loadUnits();
    if (!QTest::qWaitFor(
            [&] { return !review->model->isLoadingUnits() && review->model->allUnits().size() == 6; }, 10000))
        return nullptr;
    return review;
}

// The same review with the preview of its document loaded.
inline std::unique_ptr<Review> openPreview()
{
    auto review = openReview();
    const auto loaded = [&] {
        const std::shared_ptr<const PreviewDocument> &document = review->model->previewDocument();
        return document && document->unitCount == 6;
    };
    if (review && !QTest::qWaitFor(loaded, 10000))
        return nullptr;
    return review;
}

// Collects what is printed on standard output while it lives.
class StdoutCapture
{
public:
    StdoutCapture()
    {
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        m_file = std::tmpfile();
        ::dup2(::fileno(m_file), STDOUT_FILENO);
    }
    ~StdoutCapture()
    {
        restore();
        if (m_file)
            std::fclose(m_file);
    }
    StdoutCapture(const StdoutCapture &) = delete;
    StdoutCapture &operator=(const StdoutCapture &) = delete;

    QString text()
    {
        restore();
        std::rewind(m_file);
        QByteArray bytes;
        char buffer[4096];
        size_t read = 0;
        while ((read = std::fread(buffer, 1, sizeof buffer, m_file)) > 0)
            bytes.append(buffer, qsizetype(read));
        return QString::fromUtf8(bytes);
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    int m_saved{-1};
    std::FILE *m_file{nullptr};
};

} // namespace ReviewServiceSession
