#pragma once

#include "Drellin/Models/Settings.h"
#include "Drellin/Models/WizardState.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/ViewModels/UnifiedReviewViewModel.h"
#include "Drellin/Views/Components/Theme.h"
#include "Drellin/Views/Wizard/ExportCard.h"
#include "Drellin/Views/Wizard/ExportSummaryView.h"

#include "Platform/FolderBookmark.h"

#include "support/TestEnvironment.h"
#include "support/TranslatedFiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

// A finished run: notes.txt and guide.md translated into German and French, each unit's text
// marked with its language ("[DE] Hello world.").
struct ExportRun
{
    QTemporaryDir dir;
    std::shared_ptr<WizardState> state = std::make_shared<WizardState>();

    static QString marked(Constants::Language language, const QString &source)
    {
        return u'[' + Constants::rawValue(language).toUpper() + QStringLiteral("] ") + source;
    }

    FilePtr add(const QString &name, const QByteArray &content, std::optional<Constants::TextMimeType> type,
                const QList<Constants::Language> &languages)
    {
        const FilePtr file = TranslatedFiles::source(dir.path(), name, content, type);
        for (const Constants::Language language : languages)
            TranslatedFiles::translate(file, dir.path(), language, [language](const QString &source) {
                return marked(language, source);
            });
        state->appendFile(file);
        QSet<Constants::Language> selected = state->selectedLanguages();
        for (const Constants::Language language : languages)
            selected.insert(language);
        state->setSelectedLanguages(selected);
        return file;
    }

    void addDocuments()
    {
        const QList<Constants::Language> languages{Constants::Language::de, Constants::Language::fr};
        add(QStringLiteral("notes.txt"), readFixture("intake/notes.txt"), std::nullopt, languages);
        add(QStringLiteral("guide.md"), readFixture("intake/guide.md"), Constants::TextMimeType::markdown,
            languages);
    }

    // The description and keywords of an app, translated into German.
    void addAppStoreTexts()
    {
        for (const auto &[field, text] :
             {std::pair{"description", "A great app."}, std::pair{"keywords", "notes"}}) {
            const FilePtr file =
                TranslatedFiles::appStoreField(dir.path(), QString::fromUtf8(field), QString::fromUtf8(text));
            TranslatedFiles::translate(file, dir.path(), Constants::Language::de, [](const QString &source) {
                return marked(Constants::Language::de, source);
            });
            state->appendFile(file);
        }
        state->setSelectedLanguages({Constants::Language::de});
    }

    // The description of an app in German, its second sentence not translated.
    void addHalfTranslatedDescription()
    {
        const FilePtr description = TranslatedFiles::appStoreField(
            dir.path(), QStringLiteral("description"), QStringLiteral("A great app. It keeps your notes."));
        TranslatedFiles::translate(
            description, dir.path(), Constants::Language::de, [](const QString &source) {
                return source.startsWith(u"It") ? QString() : marked(Constants::Language::de, source);
            });
        state->appendFile(description);
        state->setSelectedLanguages({Constants::Language::de});
    }

    // The description of an app translated into German, its keywords not at all.
    void addDescriptionWithoutKeywords()
    {
        for (const auto &[field, text] :
             {std::pair{"description", "A great app."}, std::pair{"keywords", "notes"}}) {
            const FilePtr file =
                TranslatedFiles::appStoreField(dir.path(), QString::fromUtf8(field), QString::fromUtf8(text));
            const bool translated = qstrcmp(field, "description") == 0;
            TranslatedFiles::translate(
                file, dir.path(), Constants::Language::de, [translated](const QString &source) {
                    return translated ? marked(Constants::Language::de, source) : QString();
                });
            state->appendFile(file);
        }
        state->setSelectedLanguages({Constants::Language::de});
    }

    // One Google document translated into German.
    void addGoogleDocument()
    {
        auto file = std::make_shared<File>(QStringLiteral("Roadmap"),
                                           QUrl(QStringLiteral("https://docs.google.com/d/1")));
        file->setType(Constants::TextMimeType::googleDoc);
        XLIFFFile xliff{
            QStringLiteral("Roadmap"), QStringLiteral("en-US"), QStringLiteral("de"), {}, std::nullopt};
        xliff.body.translationUnits.append(
            {QStringLiteral("1"), QStringLiteral("Plan"), QStringLiteral("Plan DE"), std::nullopt});
        const QString working = dir.filePath(QStringLiteral("roadmap_de.xliff"));
        FileAccess::writeAtomically(working, XLIFFDocument({xliff}).xmlData());
        file->xliffPaths().insert(Constants::Language::de, QUrl::fromLocalFile(working));
        state->appendFile(file);
        state->setSelectedLanguages({Constants::Language::de});
    }

    static QByteArray readFixture(const char *path)
    {
        QFile file(TestEnvironment::fixture(QString::fromUtf8(path)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// The export step over a run, shown, with the file manager and the browser replaced by lists
// of what they were asked to show.
struct ExportScreen
{
    explicit ExportScreen(ExportRun &run)
        : view(run.state, Settings::shared())
    {
        view.resize(1180, 820);
        view.setFileRevealer([this](const QString &path) { revealed.append(path); });
        view.setUrlOpener([this](const QUrl &url) { opened.append(url); });
        view.show();
    }
    ExportSummaryView view;
    QStringList revealed;
    QList<QUrl> opened;
};

namespace ExportTest {

inline void useExportFolder(const QString &path, bool bookmark = true)
{
    Settings::updateShared([&](Settings &settings) {
        settings.defaultExportFolder = path;
        settings.defaultExportFolderBookmark =
            bookmark ? std::optional<QByteArray>(FolderBookmark::create(path)) : std::nullopt;
    });
}

// Each test starts from the stored default settings and an empty export folder.
inline void startAfresh(const QTemporaryDir &folder)
{
    Settings::setShared(Settings());
    QDir(folder.path()).removeRecursively();
    QDir().mkpath(folder.path());
}

inline QString read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

inline void write(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Saves `text` by hand as the translation of the first unit of the file in the language, as the
// review does; true once it is saved.
inline bool saveFirstUnitByHand(const std::shared_ptr<WizardState> &state, const FilePtr &file,
                                Constants::Language language, const QString &text)
{
    const QUrl workingFile = file->xliffPaths().value(language);
    const XLIFFTranslationUnit first =
        XLIFFDocument::read(workingFile).files.first().body.translationUnits.first();
    UnifiedReviewViewModel review(state);
    const UnifiedReviewViewModel::Save edit =
        review.saveTranslation({first.id, file, language, workingFile}, text);
    return QTest::qWaitFor([&edit] { return edit.isFinished(); });
}

inline ExportCard *card(const ExportSummaryView &view, const QString &displayName)
{
    for (ExportCard *card : view.findChildren<ExportCard *>()) {
        if (card->isVisible() && card->item().displayName() == displayName)
            return card;
    }
    return nullptr;
}

// The card's action of that name as it is shown now (a replaced one may linger hidden).
inline QAbstractButton *action(QWidget *card, const QString &name)
{
    if (!card)
        return nullptr;
    for (QAbstractButton *button : card->findChildren<QAbstractButton *>(name)) {
        if (button->isVisibleTo(card))
            return button;
    }
    return nullptr;
}

// The text of a label or an elided label within `parent` as shown; empty when there is none or
// it is hidden.
inline QString shownText(QWidget *parent, const QString &name)
{
    if (auto *label = parent ? parent->findChild<QLabel *>(name) : nullptr)
        return label->isVisibleTo(parent) ? label->text() : QString();
    auto *elided = parent ? parent->findChild<ElidedLabel *>(name) : nullptr;
    return elided && elided->isVisibleTo(parent) ? elided->text() : QString();
}

inline QString actionText(QAbstractButton *button)
{
    auto *text = button ? button->findChild<QLabel *>(QStringLiteral("buttonText")) : nullptr;
    return text ? text->text() : QString();
}

inline QMessageBox *openBox(const QWidget &parent, const QString &name)
{
    for (QMessageBox *box : parent.findChildren<QMessageBox *>(name)) {
        if (box->isVisible())
            return box;
    }
    return nullptr;
}

// The question of that name once it opens: the export step looks at its folder off the window's
// thread before it asks. None when it does not open.
inline QMessageBox *askedBox(const QWidget &parent, const QString &name)
{
    return QTest::qWaitFor([&] { return openBox(parent, name) != nullptr; }) ? openBox(parent, name) : nullptr;
}

// Presses the button with the keyboard alone, in its window made active: the focus on it, then
// Return.
inline void pressButtonWithKeys(QAbstractButton *button)
{
    QVERIFY(button);
    QWidget *window = button->window();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    button->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), button);
    QTest::keyClick(button, Qt::Key_Return);
}

// Answers the question with the keyboard alone: Tab to the button of that text, then Return.
inline void answerWithKeys(QMessageBox *box, const QString &text)
{
    QVERIFY(box);
    const auto focused = [box] { return qobject_cast<QAbstractButton *>(box->focusWidget()); };
    for (qsizetype tabs = 0; tabs < box->buttons().size() && !(focused() && focused()->text() == text);
         ++tabs)
        QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Tab);
    QVERIFY(focused() && focused()->text() == text);
    QTest::keyClick(focused(), Qt::Key_Return);
}

inline void press(QMessageBox *box, const QString &text)
{
    QVERIFY(box);
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == text) {
            button->click();
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no button ") + text));
}

} // namespace ExportTest
