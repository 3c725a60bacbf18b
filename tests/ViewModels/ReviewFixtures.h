#pragma once

#include "Drellin/Models/File.h"
#include "Drellin/Models/XLIFFDocument.h"

#include <QDir>
#include <QFile>
#include <QTest>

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

} // namespace ReviewFixtures
