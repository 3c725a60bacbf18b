#pragma once

#include "Drellin/Models/File.h"
#include "Drellin/Models/WizardState.h"
#include "Drellin/Models/XLIFFDocument.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// Small working files written by hand for the review models.
namespace ReviewFixtures {

struct Unit
{
    QString id;
    QString source;
    std::optional<QString> target;
};

inline QUrl writeWorkingFile(const QString &path, const QList<QList<Unit>> &elements,
                             const std::optional<QString> &skeletonHref = std::nullopt)
{
    QList<XLIFFFile> files;
    for (const QList<Unit> &units : elements) {
        XLIFFFile element{
            QStringLiteral("doc"), QStringLiteral("en-US"), QStringLiteral("de"), {}, skeletonHref};
        for (const Unit &unit : units)
            element.body.translationUnits.append({unit.id, unit.source, unit.target, std::nullopt});
        files.append(element);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(XLIFFDocument(files).xmlData());
    return QUrl::fromLocalFile(path);
}

inline UnitQualityScore verdict(const QString &unitId, qint64 score, const QString &backTranslation = {},
                                qint64 attempts = 1)
{
    UnitQualityScore result;
    result.unitId = unitId;
    result.score = score;
    result.feedback = QStringLiteral("feedback ") + unitId;
    result.reasoning = QStringLiteral("reasoning ") + unitId;
    result.attemptCount = attempts;
    result.backTranslation = backTranslation;
    return result;
}

// Loads a review model made by `make` over one translated document, leaves the document's record
// to the model's rows alone and closes the model. Gives the thread that let go of the record
// last; none when the model did not hold it or it was not let go.
template <typename Model>
QThread *
threadLettingGoOfClosedRows(const std::function<std::unique_ptr<Model>(std::shared_ptr<WizardState>)> &make)
{
    QTemporaryDir dir;
    auto goneOn = std::make_shared<std::atomic<QThread *>>(nullptr);
    FilePtr file(new File(QStringLiteral("a.txt"), QUrl::fromLocalFile(dir.filePath(QStringLiteral("a.txt"))),
                          nullptr, QStringLiteral("A")),
                 [goneOn](File *record) {
                     goneOn->store(QThread::currentThread());
                     delete record;
                 });
    file->xliffPaths().insert(
        Constants::Language::de,
        writeWorkingFile(dir.filePath(QStringLiteral("a_de.xliff")),
                         {{{QStringLiteral("1"), QStringLiteral("One."), QStringLiteral("Eins.")},
                           {QStringLiteral("2"), QStringLiteral("Two."), QStringLiteral("Zwei.")}}}));
    auto state = std::make_shared<WizardState>();
    state->setFiles({file});
    state->setSelectedLanguages({Constants::Language::de});
    std::unique_ptr<Model> model = make(state);
    model->loadUnits();
    if (!QTest::qWaitFor([&] { return !model->isLoadingUnits(); }) || model->allUnits().size() != 2)
        return nullptr;
    // Whatever else took the record for the load is gone with it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state->setFiles({});
    file.reset();
    if (goneOn->load())
        return nullptr;
    model.reset();
    return QTest::qWaitFor([&] { return goneOn->load() != nullptr; }) ? goneOn->load() : nullptr;
}

} // namespace ReviewFixtures
