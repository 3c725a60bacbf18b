#pragma once

// Plain-text documents of numbered sentences, turned into working files by the real converter
// and translated, with the judge's scores where a test wants them, for the review list screen.

#include "Drellin/Models/WizardState.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Wizard/Review/RetranslateDialog.h"
#include "Drellin/Views/Wizard/ReviewTranslationsView.h"
#include "Drellin/Views/Wizard/TranslationUnitRow.h"
#include "support/TranslatedFiles.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

namespace ReviewListFixture {

using Constants::Language;

// The name of a score colour ("green", "blue", "orange", "red"), or its code for any other.
inline QString namedColour(const QColor &colour)
{
    const std::pair<const char *, QColor> colours[] = {{"green", BrandColors::green()},
                                                       {"blue", BrandColors::blue()},
                                                       {"orange", BrandColors::orange()},
                                                       {"red", BrandColors::red()}};
    for (const auto &[name, known] : colours) {
        if (colour == known)
            return QString::fromLatin1(name);
    }
    return colour.name(QColor::HexArgb);
}

// "Sentence <n> of <name>." for n from 1.
inline QByteArray sentences(const QString &name, int count)
{
    QByteArray text;
    for (int n = 1; n <= count; ++n)
        text += QStringLiteral("Sentence %1 of %2. ").arg(n).arg(name).toUtf8();
    return text;
}

// The judge's verdict for the unit at a 0-based position, or none when it was not judged.
using Judge = std::function<std::optional<UnitQualityScore>(int position, const QString &unitId)>;

inline Judge scoredAll(qint64 score)
{
    return [score](int, const QString &id) {
        return std::optional(
            UnitQualityScore(id, score, QStringLiteral("Fine."), QStringLiteral("Reads well."), 1));
    };
}

inline Judge unjudged()
{
    return [](int, const QString &) { return std::nullopt; };
}

struct Run
{
    std::unique_ptr<QTemporaryDir> folder{std::make_unique<QTemporaryDir>()};
    std::shared_ptr<WizardState> state{std::make_shared<WizardState>()};

    // A document of `count` sentences translated into each language as "[<tag>] " + source
    // (`translate` replaces that when given), judged by `judge`.
    FilePtr add(const QString &name, int count, const QList<Language> &languages,
                const Judge &judge = unjudged(), const TranslatedFiles::Translate &translate = {})
    {
        const FilePtr file = TranslatedFiles::source(folder->path(), name, sentences(name, count),
                                                     Constants::TextMimeType::plain);
        for (Language language : languages) {
            const QString tag = Constants::rawValue(language);
            TranslatedFiles::translate(file, folder->path(), language, [&](const QString &source) {
                return translate ? translate(source) : QStringLiteral("[%1] %2").arg(tag, source);
            });
            const XLIFFDocument document = XLIFFDocument::read(file->xliffPaths().value(language));
            int position = 0;
            for (const XLIFFTranslationUnit &unit : document.files.value(0).body.translationUnits) {
                if (const std::optional<UnitQualityScore> verdict = judge(position++, unit.id))
                    file->qualityScores()[language].insert(unit.id, *verdict);
            }
        }
        state->appendFile(file);
        QSet<Language> selected = state->selectedLanguages();
        selected.unite(QSet<Language>(languages.cbegin(), languages.cend()));
        state->setSelectedLanguages(selected);
        return file;
    }
};

// The screen over a run, shown at a desktop size, with its units loaded and shown.
struct Screen
{
    explicit Screen(const Run &run, std::function<void()> onExport = {})
        : view(run.state, {}, {}, std::move(onExport))
    {
        view.resize(1100, 800);
        view.show();
    }

    ReviewTranslationsView view;

    ReviewTranslationsViewModel &model() { return view.viewModel(); }

    bool loaded()
    {
        return QTest::qWaitFor([this] {
            return !model().isLoadingUnits() && !model().allUnits().isEmpty() && !view.rows().isEmpty();
        });
    }

    template <typename T = QWidget> T *find(const QString &name) const { return view.findChild<T *>(name); }
    QAbstractButton *button(const QString &name) const { return find<QAbstractButton>(name); }
    QString text(const QString &name) const
    {
        const QLabel *label = find<QLabel>(name);
        return label ? label->text() : QString();
    }
    bool shown(const QString &name) const
    {
        const QWidget *widget = find(name);
        return widget && widget->isVisibleTo(&view);
    }

    // The labels of the page buttons, the "..." and the last-page button, left to right (the
    // bar makes them in that order).
    QStringList pageBar() const
    {
        QStringList labels;
        for (QWidget *widget : view.findChildren<QWidget *>()) {
            const QString name = widget->objectName();
            if (!widget->isVisibleTo(&view))
                continue;
            if (name == u"pageEllipsis")
                labels.append(static_cast<QLabel *>(widget)->text());
            else if (name == u"pageButton" || name == u"lastPageButton")
                labels.append(static_cast<QAbstractButton *>(widget)->text());
        }
        return labels;
    }

    TranslationUnitRow *row(const QString &source) const
    {
        for (TranslationUnitRow *row : view.rows()) {
            if (row->unit().originalText.trimmed() == source)
                return row;
        }
        return nullptr;
    }
};

} // namespace ReviewListFixture
