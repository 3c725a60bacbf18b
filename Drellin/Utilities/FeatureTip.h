#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// A short explanation that opens beside a control when the pointer rests on it: a heading, a
// sentence or two, a symbol, and for some a link to a page of the documentation site.
struct FeatureTip
{
    QString id;
    QString title;
    QString message;
    QString icon;
    std::optional<QUrl> learnMoreURL;

    // The documentation site the links point into.
    static QUrl documentationPage(const QString &path);

    static const FeatureTip &needsWorkFilter();
    static const FeatureTip &originalText();
    static const FeatureTip &retranslate();
    static const FeatureTip &europeanLanguages();
    static const FeatureTip &asianLanguages();
    static const FeatureTip &allLanguages();
    static const FeatureTip &qualityInspection();
    static const FeatureTip &qualityHighlights();
    static const FeatureTip &viewModeCompact();
    static const FeatureTip &viewModeDetailed();
};
