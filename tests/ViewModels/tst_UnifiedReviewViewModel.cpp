#include "Drellin/Services/SkeletonService.h"
#include "Drellin/Utilities/BackgroundWork.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/ViewModels/UnifiedReviewViewModel.h"
#include "ViewModels/ReviewFixtures.h"
#include "support/BlockedPool.h"
#include "support/SavedEdits.h"

#include <QImage>
#include <QPainter>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace Qt::StringLiterals;
using namespace ReviewFixtures;
using Language = Constants::Language;

namespace {

// A string catalogue translated into German and French, and a text document translated into
// German only.
struct Fixture
{
    QTemporaryDir dir;
    std::shared_ptr<WizardState> state{std::make_shared<WizardState>()};
    FilePtr catalogue;
    FilePtr document;

    Fixture()
    {
        catalogue = std::make_shared<File>(u"Strings.xcstrings"_s,
                                           QUrl::fromLocalFile(dir.filePath(u"Strings.xcstrings"_s)), nullptr,
                                           u"CAT"_s);
        document = std::make_shared<File>(u"a doc.txt"_s, QUrl::fromLocalFile(dir.filePath(u"a doc.txt"_s)),
                                          nullptr, u"DOC"_s);
        catalogue->xliffPaths().insert(
            Language::de, writeWorkingFile(dir.filePath(u"cat_de.xliff"_s),
                                           {{{u"hello"_s, u"Hello"_s, u"Hallo"_s},
                                             {u"bye"_s, u"Bye"_s, u"Tschüss"_s},
                                             {u"items::plural.one"_s, u"One item"_s, std::nullopt}}}));
        catalogue->xliffPaths().insert(
            Language::fr,
            writeWorkingFile(dir.filePath(u"cat_fr.xliff"_s), {{{u"hello"_s, u"Hello"_s, u"Bonjour"_s}},
                                                               {{u"bye"_s, u"Bye"_s, u"Au revoir"_s}}}));
        document->xliffPaths().insert(Language::de,
                                      writeWorkingFile(dir.filePath(u"doc_de.xliff"_s),
                                                       {{{u"1"_s, u"First. "_s, u"Erstens. "_s},
                                                         {u"2"_s, u"Second."_s, u"Zweitens."_s}}},
                                                       u"missing-skeleton.txt"_s));
        catalogue->qualityScores()[Language::de].insert(u"hello"_s, verdict(u"hello"_s, 9, u"Hello ABC"_s));
        catalogue->qualityScores()[Language::de].insert(u"bye"_s, verdict(u"bye"_s, 4, u"Goodbye"_s, 3));
        catalogue->qualityScores()[Language::fr].insert(u"hello"_s, verdict(u"hello"_s, 10));
        document->qualityScores()[Language::de].insert(u"2"_s, verdict(u"2"_s, 8));
        state->setFiles({catalogue, document});
        state->setSelectedLanguages({Language::fr, Language::de});
    }

    QString catalogueId() const { return XLIFFUnitContext::fileIdOf(*catalogue); }
    QString documentId() const { return XLIFFUnitContext::fileIdOf(*document); }
};

void loadRun(UnifiedReviewViewModel &model)
{
    model.loadUnits();
    QTRY_VERIFY(!model.isLoadingUnits());
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The document's translation as the model has it now; empty without one.
QString shownTranslation(const UnifiedReviewViewModel &model)
{
    return model.previewDocument() ? model.previewDocument()->translation.fullText : QString();
}

QStringList sidebarIds(const UnifiedReviewViewModel &model)
{
    QStringList ids;
    for (const SidebarItem &item : model.sidebarItems())
        ids.append(item.id());
    return ids;
}

} // namespace

class TestUnifiedReviewViewModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsOnTheFirstSortedLanguageWithoutCaches()
    {
        Fixture fixture;
        UnifiedReviewViewModel model(fixture.state);
        QCOMPARE(model.selectedLanguage(), Language::de);
        QCOMPARE(model.availableLanguages(), QList<Language>({Language::de, Language::fr}));
        QVERIFY(model.cachedUnitsForFile().isEmpty());
        QVERIFY(!model.hasSourceBeenEdited());
        QCOMPARE(model.detailMode(), DetailMode::empty);
        // Before loading every file still has its header and separator.
        QCOMPARE(sidebarIds(model),
                 QStringList({u"header-"_s + fixture.catalogueId(), u"sep-"_s + fixture.catalogueId(),
                              u"header-"_s + fixture.documentId(), u"sep-"_s + fixture.documentId()}));

        auto empty = std::make_shared<WizardState>();
        UnifiedReviewViewModel none(empty);
        QCOMPARE(none.selectedLanguage(), Language::enUS);
        QVERIFY(none.availableLanguages().isEmpty());
        QVERIFY(none.sidebarItems().isEmpty());

        empty->setSelectedLanguages(
            {Language::zhHant, Language::frCA, Language::fr, Language::zhHans, Language::ptBR});
        QCOMPARE(UnifiedReviewViewModel(empty).availableLanguages(),
                 QList<Language>(
                     {Language::fr, Language::frCA, Language::ptBR, Language::zhHans, Language::zhHant}));
    }

    void loadsEveryUnitWithItsVerdictAndSelectsTheFirstFile()
    {
        Fixture fixture;
        // A working file that is gone, or broken, leaves the other languages loaded, and the
        // review says which one could not be read.
        fixture.catalogue->xliffPaths().insert(Language::esES,
                                               QUrl::fromLocalFile(fixture.dir.filePath(u"gone.xliff"_s)));
        const QString broken = fixture.dir.filePath(u"broken.xliff"_s);
        FileAccess::writeAtomically(broken, "<xliff version=\"1.2\"><file original=\"a");
        fixture.document->xliffPaths().insert(Language::fr, QUrl::fromLocalFile(broken));
        // A working file without units gives no rows and is no failure.
        fixture.document->xliffPaths().insert(
            Language::it, writeWorkingFile(fixture.dir.filePath(u"doc_it.xliff"_s), {{}}));
        UnifiedReviewViewModel model(fixture.state);
        QSignalSpy units(&model, &UnifiedReviewViewModel::allUnitsChanged);
        QSignalSpy unreadable(&model, &UnifiedReviewViewModel::unreadableFilesChanged);
        loadRun(model);
        QCOMPARE(units.size(), 1);
        QCOMPARE(unreadable.size(), 1);
        QCOMPARE(model.unreadableFiles().size(), 2);
        const ReviewUnitLoader::UnreadableFile gone = model.unreadableFiles().at(0);
        QCOMPARE(gone.file, fixture.catalogue);
        QCOMPARE(gone.language, Language::esES);
        QVERIFY(gone.message().startsWith(u"\u201CStrings.xcstrings\u201D (Spanish (Spain)) could not be read: "_s));
        QVERIFY(!gone.reason.isEmpty());
        QCOMPARE(model.unreadableFiles().at(1).file, fixture.document);
        QCOMPARE(model.unreadableFiles().at(1).language, Language::fr);

        const QList<XLIFFUnitContext> &all = model.allUnits();
        // Files in list order, each file's languages in the order of its working-file map (French
        // comes before German there), elements and units in document order.
        QStringList order;
        for (const XLIFFUnitContext &unit : all)
            order.append(unit.id().mid(unit.fileId().size()));
        QCOMPARE(order, QStringList({u"-fr-0-0"_s, u"-fr-1-0"_s, u"-de-0-0"_s, u"-de-0-1"_s, u"-de-0-2"_s,
                                     u"-de-0-0"_s, u"-de-0-1"_s}));
        QCOMPARE(all.at(4).fileId(), fixture.catalogueId());
        QCOMPARE(all.at(5).fileId(), fixture.documentId());
        QHash<QString, XLIFFUnitContext> byId;
        for (const XLIFFUnitContext &unit : all)
            byId.insert(unit.id(), unit);
        const XLIFFUnitContext bye = byId.value(fixture.catalogueId() + u"-de-0-1"_s, all.first());
        QCOMPARE(bye.xliffUnitId(), u"bye"_s);
        QCOMPARE(bye.score, 4);
        QCOMPARE(bye.backTranslation, u"Goodbye"_s);
        QCOMPARE(bye.feedback, u"feedback bye"_s);
        QCOMPARE(bye.reasoning, u"reasoning bye"_s);
        QCOMPARE(bye.attemptCount, 3);
        const XLIFFUnitContext untranslated = byId.value(fixture.catalogueId() + u"-de-0-2"_s, all.first());
        QCOMPARE(untranslated.translatedText, QString());
        QCOMPARE(untranslated.score, -1);
        QCOMPARE(untranslated.variationLabel(), std::optional(u"Plural: One"_s));
        // The second file element numbers its units from 0 again.
        QVERIFY(byId.contains(fixture.catalogueId() + u"-fr-1-0"_s));

        QCOMPARE(model.selectedFileId(), std::optional(fixture.catalogueId()));
        QVERIFY(model.expandedFileIds().contains(fixture.catalogueId()));
        QCOMPARE(model.detailMode(), DetailMode::unitDetail);

        // A second load keeps the selection.
        model.selectFile(*fixture.document);
        loadRun(model);
        QCOMPARE(model.selectedFileId(), std::optional(fixture.documentId()));
    }

    // A one-core machine gives the work pool one thread, which the load itself takes.
    void unitsLoadOnAPoolOfOneThread()
    {
        QThreadPool *const pool = workPool();
        const int threads = pool->maxThreadCount();
        const auto restore = qScopeGuard([&] { pool->setMaxThreadCount(threads); });
        pool->setMaxThreadCount(1);
        Fixture fixture;
        UnifiedReviewViewModel model(fixture.state);
        model.loadUnits();
        QTRY_VERIFY_WITH_TIMEOUT(!model.isLoadingUnits(), 20000);
        QCOMPARE(model.allUnits().size(), 7);
    }

    // Qt spreads a big fill over its shared pool and waits for it: a load that takes every thread
    // of the work pool leaves painting free to go on (the window's frames wait on this).
    void aLoadThatTakesTheWholeWorkPoolLeavesPaintingFree()
    {
        BlockedPool blocked;
        Fixture fixture;
        UnifiedReviewViewModel model(fixture.state);
        model.loadUnits();
        QImage frame(1600, 1000, QImage::Format_ARGB32_Premultiplied);
        std::atomic<bool> painted{false};
        std::thread painter([&] {
            QPainter(&frame).fillRect(frame.rect(), QColor(20, 40, 60, 200));
            painted = true;
        });
        const auto join = qScopeGuard([&] {
            blocked.release();
            painter.join();
        });
        QTRY_VERIFY_WITH_TIMEOUT(painted, 30000);
        QVERIFY(model.isLoadingUnits());
        blocked.release();
        QTRY_VERIFY_WITH_TIMEOUT(!model.isLoadingUnits(), 20000);
        QCOMPARE(model.allUnits().size(), 7);
    }

    void filtersCachesAndSidebarRows()
    {
        Fixture fixture;
        UnifiedReviewViewModel model(fixture.state);
        loadRun(model);

        QCOMPARE(model.totalUnits(), 5);
        QCOMPARE(model.unitsForFile(fixture.catalogueId()).size(), 3);
        QCOMPARE(model.averageScoreForFile(*fixture.catalogue), std::optional(6.5));
        QCOMPARE(model.failedCountForFile(*fixture.catalogue), 2); // scored 4, untranslated
        QCOMPARE(model.failedCountForFile(*fixture.document), 0);

        // The expanded catalogue lists its units; a document never does.
        model.toggleFileExpanded(fixture.documentId());
        QStringList expected{u"header-"_s + fixture.catalogueId()};
        for (int i = 0; i < 3; ++i)
            expected.append(fixture.catalogueId() + u"-de-0-"_s + QString::number(i));
        expected += {u"sep-"_s + fixture.catalogueId(), u"header-"_s + fixture.documentId(),
                     u"sep-"_s + fixture.documentId()};
        QCOMPARE(sidebarIds(model), expected);
        const SidebarItem header = model.sidebarItems().first();
        QVERIFY(header.fileHeader()->isSelected && header.fileHeader()->isExpanded);
        QVERIFY(!header.fileHeader()->isDocumentFile);
        QCOMPARE(header.fileHeader()->unitCount, 3);
        QVERIFY(model.sidebarItems().at(5).fileHeader()->isDocumentFile);
        // The catalogue holds a unit without a translation: its header is marked as failed
        // whatever the average of its judged units; the document holds none.
        QCOMPARE(header.fileHeader()->untranslatedCount, 1);
        QCOMPARE(model.sidebarItems().at(5).fileHeader()->untranslatedCount, 0);

        // The search looks at source, translation and back-translation, not at ids or feedback.
        QSignalSpy queries(&model, &UnifiedReviewViewModel::searchQueryChanged);
        QSignalSpy caches(&model, &UnifiedReviewViewModel::cachedUnitsForFileChanged);
        model.setSearchQuery(u"abc"_s);
        QCOMPARE(model.unitsForFile(fixture.catalogueId()).size(), 1);
        QCOMPARE(model.averageScoreForFile(*fixture.catalogue), std::optional(9.0));
        model.setSearchQuery(u"feedback"_s);
        QVERIFY(model.unitsForFile(fixture.catalogueId()).isEmpty());
        // A file whose units are all filtered out keeps an entry, and its header stays.
        QVERIFY(model.cachedUnitsForFile().contains(fixture.catalogueId()));
        QVERIFY(!model.averageScoreForFile(*fixture.catalogue));
        model.setSearchQuery(u"feedback"_s);
        QCOMPARE(queries.size(), 2);
        QCOMPARE(caches.size(), 3);
        model.setSearchQuery(u" "_s);
        QCOMPARE(model.unitsForFile(fixture.catalogueId()).size(), 2); // "One item", "Hello ABC"
        model.setSearchQuery(QString());

        // Failed: empty translation, or judged below the threshold; the average follows.
        model.setShowOnlyFailed(true);
        QCOMPARE(model.unitsForFile(fixture.catalogueId()).size(), 2);
        QCOMPARE(model.averageScoreForFile(*fixture.catalogue), std::optional(4.0));
        QCOMPARE(model.unitCountForFile(*fixture.document), 0);
        QCOMPARE(model.totalUnits(), 5);
        model.setShowOnlyFailed(false);

        // The selected unit hides with a filter though its id stays.
        model.selectUnit(model.unitsForFile(fixture.catalogueId()).at(1));
        QCOMPARE(model.selectedUnit()->xliffUnitId(), u"bye"_s);
        model.setSearchQuery(u"hello"_s);
        QVERIFY(!model.selectedUnit());
        QVERIFY(model.selectedUnitId().has_value());
        model.setSearchQuery(QString());

        model.setSelectedLanguage(Language::fr);
        QCOMPARE(model.totalUnits(), 2);
        QVERIFY(!model.cachedUnitsForFile().contains(fixture.documentId()));
        QCOMPARE(model.unitCountForFile(*fixture.document), 0);
        QVERIFY(!model.averageScoreForFile(*fixture.document));

        // Back in a language, its lists follow the filters set meanwhile.
        model.setSearchQuery(u"bonjour"_s);
        QCOMPARE(model.totalUnits(), 2);
        QCOMPARE(model.unitCountForFile(*fixture.catalogue), 1);
        model.setSelectedLanguage(Language::de);
        QCOMPARE(model.totalUnits(), 5);
        QCOMPARE(model.unitCountForFile(*fixture.catalogue), 0);
        model.setSearchQuery(QString());
        model.setSelectedLanguage(Language::fr);
        QCOMPARE(model.unitCountForFile(*fixture.catalogue), 2);
    }

    // A load makes the lists it shows first on the pool, under the filters set when its rows came:
    // they hold what the window's own lists of the same rows under the same filters hold, and
    // switching language and filters afterwards builds the others as before.
    void aLoadsFirstListsAreTheOnesItsFiltersMake()
    {
        Fixture fixture;
        UnifiedReviewViewModel loaded(fixture.state);
        loaded.setSearchQuery(u"o"_s);
        loaded.setShowOnlyFailed(true);
        loadRun(loaded);
        UnifiedReviewViewModel made(fixture.state);
        made.setSearchQuery(u"o"_s);
        made.setShowOnlyFailed(true);
        made.setAllUnits(loaded.allUnits());
        const auto lists = [&fixture](const UnifiedReviewViewModel &model) {
            QStringList shown;
            for (const FilePtr &file : {fixture.catalogue, fixture.document}) {
                const QString fileId = XLIFFUnitContext::fileIdOf(*file);
                shown.append(fileId + u": "_s + QString::number(model.unitCountForFile(*file)) + u" average "_s +
                             QString::number(model.averageScoreForFile(*file).value_or(-1)));
                for (const XLIFFUnitContext &unit : model.unitsForFile(fileId))
                    shown.append(unit.id());
            }
            for (const SidebarItem &item : model.sidebarItems()) {
                if (const auto header = item.fileHeader())
                    shown.append(u"untranslated "_s + QString::number(header->untranslatedCount));
            }
            shown.append(u"total "_s + QString::number(model.totalUnits()));
            return shown;
        };
        for (const Language language : {Language::de, Language::fr, Language::de}) {
            loaded.setSelectedLanguage(language);
            made.setSelectedLanguage(language);
            for (const bool failed : {true, false}) {
                loaded.setShowOnlyFailed(failed);
                made.setShowOnlyFailed(failed);
                QCOMPARE(lists(loaded), lists(made));
            }
        }
        QVERIFY(lists(loaded).contains(fixture.catalogueId() + u"-de-0-1"_s));
    }

    // A unit is found by its id, file and language together: the catalogue's ids come in both
    // languages. A reload with the rows in another order is looked up afresh.
    void indexOfUnitFindsItsRow()
    {
        Fixture fixture;
        UnifiedReviewViewModel model(fixture.state);
        loadRun(model);
        QList<XLIFFUnitContext> rows = model.allUnits();
        QCOMPARE(rows.size(), 7);
        for (int round = 0; round < 2; ++round) {
            for (qsizetype index = 0; index < rows.size(); ++index) {
                const XLIFFUnitContext &row = rows.at(index);
                QCOMPARE(model.indexOfUnit(row.fileId(), row.targetLanguage(), row.xliffUnitId()),
                         std::optional(index));
            }
            QCOMPARE(model.indexOfUnit(fixture.catalogueId(), Language::fr, u"items::plural.one"_s), std::nullopt);
            QCOMPARE(model.indexOfUnit(fixture.documentId(), Language::de, u"hello"_s), std::nullopt);
            QCOMPARE(model.indexOfUnit(fixture.documentId(), Language::fr, u"1"_s), std::nullopt);
            std::reverse(rows.begin(), rows.end());
            model.setAllUnits(rows);
        }
    }

    void selectionRules()
    {
        Fixture fixture;
        UnifiedReviewViewModel model(fixture.state);
        loadRun(model);
        const XLIFFUnitContext first = model.unitsForFile(fixture.catalogueId()).first();

        // Selecting a unit of the selected file only moves the unit.
        QSignalSpy files(&model, &UnifiedReviewViewModel::selectedFileIdChanged);
        model.selectUnit(first);
        QCOMPARE(model.selectedUnitId(), std::optional(first.xliffUnitId()));
        QCOMPARE(model.selectedUnitKey(), std::optional(first.key()));
        QCOMPARE(files.size(), 0);

        // Selecting the file again clears the unit and hover; an expanded file stays expanded
        // without an announcement.
        model.setHoveredUnitId(u"x"_s);
        QSignalSpy expanded(&model, &UnifiedReviewViewModel::expandedFileIdsChanged);
        model.selectFile(*fixture.catalogue);
        QVERIFY(!model.selectedUnitId() && !model.hoveredUnitId());
        QCOMPARE(expanded.size(), 0);

        // A unit of another file switches the file but leaves it collapsed.
        model.setSelectedLanguage(Language::de);
        const XLIFFUnitContext docUnit = model.unitsForFile(fixture.documentId()).first();
        model.selectUnit(docUnit);
        QCOMPARE(model.selectedFileId(), std::optional(fixture.documentId()));
        QVERIFY(!model.expandedFileIds().contains(fixture.documentId()));
        QCOMPARE(model.detailMode(), DetailMode::documentPreview);

        model.toggleFileExpanded(fixture.documentId());
        model.toggleFileExpanded(fixture.documentId());
        QCOMPARE(expanded.size(), 2);
        QVERIFY(!model.expandedFileIds().contains(fixture.documentId()));

        model.setSelectedFileId(u"file:///nowhere"_s);
        QVERIFY(!model.selectedFile());
        QCOMPARE(model.detailMode(), DetailMode::empty);
        QVERIFY(model.filteredUnitsForSelectedFile().isEmpty());
    }

    void previewOfTheSelectedDocument()
    {
        Fixture fixture;
        UnifiedReviewViewModel model(fixture.state);
        loadRun(model);
        model.selectFile(*fixture.document);
        QVERIFY(model.isLoadingPreview());
        QTRY_VERIFY(!model.isLoadingPreview());
        QCOMPARE(model.previewDocument()->unitCount, 2);
        QCOMPARE(model.previewExternalSkeletonHref(), std::optional(u"missing-skeleton.txt"_s));
        QCOMPARE(model.previewQualityScores().value(u"2"_s).score, 8);
        // The skeleton is missing: the sources joined make the source text.
        QCOMPARE(model.sourceText(), u"First. Second."_s);
        QCOMPARE(model.editedSourceText(), model.sourceText());
        QCOMPARE(model.previewDisplayName(), u"a doc.txt"_s);
        model.setSelectedUnitId(u"2"_s);
        QCOMPARE(model.selectedPreviewUnit()->target, std::optional(u"Zweitens."_s));

        // A catalogue empties the document and scores but keeps the skeleton reference and texts.
        model.selectFile(*fixture.catalogue);
        QVERIFY(!model.previewDocument() && model.previewQualityScores().isEmpty());
        QCOMPARE(model.previewExternalSkeletonHref(), std::optional(u"missing-skeleton.txt"_s));
        QCOMPARE(model.sourceText(), u"First. Second."_s);
    }

    void previewReadOvertakenBySelectionIsDropped()
    {
        Fixture fixture;
        UnifiedReviewViewModel model(fixture.state);
        loadRun(model);
        model.selectFile(*fixture.document);
        // The user moves to French, where the document has no working file, before the read ends.
        model.setSelectedLanguage(Language::fr);
        model.loadPreviewIfNeeded();
        QTRY_VERIFY(!model.isLoadingPreview());
        QVERIFY(!model.previewDocument());
        QVERIFY(model.sourceText().isEmpty());

        // A reload for a language without a working file changes nothing.
        QSignalSpy units(&model, &UnifiedReviewViewModel::previewDocumentChanged);
        model.reloadPreview(false);
        QCoreApplication::processEvents();
        QCOMPARE(units.size(), 0);
    }

    // The document's text is built with the read of its working file, on the work pool: the
    // window's thread keeps turning while the pool is busy, and when the read arrives it only
    // stores what was built, reading no skeleton of its own.
    void theDocumentIsBuiltOffTheWindowsThread()
    {
        Fixture fixture;
        QTemporaryDir skeletons;
        SkeletonService::shared().setSkeletonsDirectory(QUrl::fromLocalFile(skeletons.path()));
        const QString skeletonPath = skeletons.filePath(u"doc.txt"_s);
        FileAccess::writeAtomically(skeletonPath, "Title: %%%1%%%\n\n%%%2%%%\n");
        writeWorkingFile(fixture.document->xliffPaths().value(Language::de).toLocalFile(),
                         {{{u"1"_s, u"First."_s, u"Erstens."_s}, {u"2"_s, u"Second."_s, u"Zweitens."_s}}},
                         u"doc.txt"_s);
        UnifiedReviewViewModel model(fixture.state);
        loadRun(model);

        BlockedPool pool;
        model.selectFile(*fixture.document);
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
        QVERIFY(model.isLoadingPreview());
        QVERIFY(!model.previewDocument() && model.sourceText().isEmpty());

        // The read and the build end on the pool before the window's thread hears of them; a
        // skeleton changed after that is no longer read.
        pool.release();
        workPool()->waitForDone();
        FileAccess::writeAtomically(skeletonPath, "Changed: %%%1%%% %%%2%%%");
        QTRY_VERIFY(!model.isLoadingPreview());
        QCOMPARE(shownTranslation(model), u"Title: Erstens.\n\nZweitens.\n"_s);
        QCOMPARE(model.previewDocument()->source.fullText, u"Title: First.\n\nSecond.\n"_s);
        QCOMPARE(model.sourceText(), model.previewDocument()->source.fullText);
        QCOMPARE(model.editedSourceText(), model.sourceText());
    }

    // A second selection, or a switch of language, made while the first document is still being
    // read and built: only the newest document is ever shown.
    void aQuickSecondSelectionShowsOnlyTheNewest_data()
    {
        QTest::addColumn<bool>("switchLanguage");
        QTest::newRow("another document") << false;
        QTest::newRow("another language") << true;
    }

    void aQuickSecondSelectionShowsOnlyTheNewest()
    {
        QFETCH(bool, switchLanguage);
        Fixture fixture;
        fixture.document->xliffPaths().insert(
            Language::fr, writeWorkingFile(fixture.dir.filePath(u"doc_fr.xliff"_s),
                                           {{{u"1"_s, u"First. "_s, u"Premier. "_s}}}));
        auto other = std::make_shared<File>(u"other.txt"_s, QUrl::fromLocalFile(fixture.dir.filePath(u"other.txt"_s)),
                                            nullptr, u"OTHER"_s);
        other->xliffPaths().insert(Language::de, writeWorkingFile(fixture.dir.filePath(u"other_de.xliff"_s),
                                                                  {{{u"1"_s, u"Other. "_s, u"Anderes. "_s}}}));
        fixture.state->setFiles({fixture.catalogue, fixture.document, other});
        UnifiedReviewViewModel model(fixture.state);
        loadRun(model);
        model.setSelectedLanguage(Language::de);

        QStringList shown;
        connect(&model, &UnifiedReviewViewModel::previewDocumentChanged, &model,
                [&] { shown.append(shownTranslation(model)); });
        {
            BlockedPool pool;
            model.selectFile(*fixture.document);
            if (switchLanguage) {
                model.setSelectedLanguage(Language::fr);
                model.loadPreviewIfNeeded();
            } else {
                model.selectFile(*other);
            }
        }
        const QString newest = switchLanguage ? u"Premier. "_s : u"Anderes. "_s;
        QTRY_VERIFY(!model.isLoadingPreview());
        QCoreApplication::processEvents();
        QCOMPARE(shown, QStringList{newest});
        QCOMPARE(model.sourceText(), switchLanguage ? u"First. "_s : u"Other. "_s);
    }

    // A reload keeps the source text or takes it afresh. A reading the new document has in common
    // with the one shown (the source, after a translation changed) is the shown one's text, which
    // the model and the view hold already, rather than a second copy of a big document's text.
    void reloadKeepsOrRebuildsTheSourceText()
    {
        Fixture fixture;
        UnifiedReviewViewModel model(fixture.state);
        loadRun(model);
        model.selectFile(*fixture.document);
        QTRY_VERIFY(!model.isLoadingPreview());
        const std::shared_ptr<const PreviewDocument> before = model.previewDocument();
        QVERIFY(model.sourceText().isSharedWith(before->source.fullText));
        const QString workingFile = fixture.document->xliffPaths().value(Language::de).toLocalFile();

        writeWorkingFile(workingFile,
                         {{{u"1"_s, u"First. "_s, u"Zuerst. "_s}, {u"2"_s, u"Second."_s, u"Zweitens."_s}}});
        QSignalSpy documents(&model, &UnifiedReviewViewModel::previewDocumentChanged);
        model.reloadPreview(true);
        QTRY_COMPARE(documents.size(), 1);
        const std::shared_ptr<const PreviewDocument> after = model.previewDocument();
        QCOMPARE(after->translation.fullText, u"Zuerst. Zweitens."_s);
        QVERIFY(!after->translation.fullText.isSharedWith(before->translation.fullText));
        QCOMPARE(after->source, before->source);
        QVERIFY(after->source.fullText.isSharedWith(before->source.fullText));
        QVERIFY(model.sourceText().isSharedWith(after->source.fullText));

        writeWorkingFile(workingFile, {{{u"1"_s, u"Changed. "_s, u"Anders. "_s}}});
        model.reloadPreview(true);
        QTRY_COMPARE(documents.size(), 2);
        QCOMPARE(model.sourceText(), u"First. Second."_s);
        model.reloadPreview(false);
        QTRY_COMPARE(documents.size(), 3);
        QCOMPARE(model.sourceText(), u"Changed. "_s);
    }

    // A saved edit changes the document shown rather than reading the working file again: its
    // ranges keep the shown one's unit ids. An edit saved while an earlier one's change is still
    // under way reads the file, which holds both.
    void aSavedEditChangesTheShownDocument()
    {
        Fixture fixture;
        UnifiedReviewViewModel model(fixture.state);
        loadRun(model);
        model.selectFile(*fixture.document);
        QTRY_VERIFY(!model.isLoadingPreview());
        const std::shared_ptr<const PreviewDocument> before = model.previewDocument();
        const QUrl workingFile = fixture.document->xliffPaths().value(Language::de);
        const auto unit = [&](const QString &id) {
            return UnifiedReviewViewModel::EditorUnit{id, fixture.document, Language::de, workingFile};
        };
        QSignalSpy documents(&model, &UnifiedReviewViewModel::previewDocumentChanged);

        QVERIFY(!savedOutcome(model.saveTranslation(unit(u"2"_s), u"Zum Zweiten."_s)));
        QTRY_COMPARE(documents.size(), 1);
        const std::shared_ptr<const PreviewDocument> edited = model.previewDocument();
        QCOMPARE(edited->translation.fullText, u"Erstens. Zum Zweiten."_s);
        QVERIFY(edited->translation.unitRanges.at(1).unitId.isSharedWith(before->translation.unitRanges.at(1).unitId));
        QVERIFY(edited->source.fullText.isSharedWith(before->source.fullText));

        {
            BlockedPool blocked;
            QVERIFY(!savedOutcome(model.saveTranslation(unit(u"1"_s), u"Zuerst. "_s)));
            QVERIFY(!savedOutcome(model.saveSource(unit(u"2"_s), u"Secondly."_s)));
        }
        QTRY_COMPARE(documents.size(), 2);
        const QList<XLIFFTranslationUnit> saved =
            XLIFFDocument(FileAccess::readAll(workingFile.toLocalFile())).files.value(0).body.translationUnits;
        const auto built = PreviewDocument::build(saved, fixture.document->type(), fixture.document->name(),
                                                  u"missing-skeleton.txt"_s);
        QCOMPARE(model.previewDocument()->translation, built->translation);
        QCOMPARE(model.previewDocument()->source, built->source);
        QCOMPARE(model.previewDocument()->translation.fullText, u"Zuerst. Zum Zweiten."_s);
    }

    // A saved edit changes its own row in the lists the filters made, and whether they keep it,
    // and the file's figures, as lists made afresh from the saved units would have them.
    void aSavedEditMovesItsRowInTheFilteredLists_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("failedOnly");
        QTest::addColumn<QString>("unitId");
        QTest::addColumn<bool>("source");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("keptBefore");
        QTest::addColumn<QStringList>("keptAfter");
        QTest::newRow("now matches the search") << u"Servus"_s << false << u"hello"_s << false << u"Servus"_s
                                                << QStringList() << QStringList{u"hello"_s};
        QTest::newRow("no longer matches the search") << u"hallo"_s << false << u"hello"_s << false << u"Servus"_s
                                                      << QStringList{u"hello"_s} << QStringList();
        QTest::newRow("still matches, with its new text") << u"HALL"_s << false << u"hello"_s << false
                                                          << u"Hallo du"_s << QStringList{u"hello"_s}
                                                          << QStringList{u"hello"_s};
        QTest::newRow("its new source matches") << u"farewell"_s << false << u"bye"_s << true << u"Farewell"_s
                                                << QStringList() << QStringList{u"bye"_s};
        QTest::newRow("translated, it leaves failed only")
            << QString() << true << u"items::plural.one"_s << false << u"Ein Eintrag"_s
            << QStringList{u"bye"_s, u"items::plural.one"_s} << QStringList{u"bye"_s};
        QTest::newRow("emptied, it joins failed only")
            << QString() << true << u"hello"_s << false << QString() << QStringList{u"bye"_s, u"items::plural.one"_s}
            << QStringList{u"hello"_s, u"bye"_s, u"items::plural.one"_s};
        QTest::newRow("no filter") << QString() << false << u"items::plural.one"_s << false << u"Ein Eintrag"_s
                                   << QStringList{u"hello"_s, u"bye"_s, u"items::plural.one"_s}
                                   << QStringList{u"hello"_s, u"bye"_s, u"items::plural.one"_s};
    }
    void aSavedEditMovesItsRowInTheFilteredLists()
    {
        QFETCH(QString, query);
        QFETCH(bool, failedOnly);
        QFETCH(QString, unitId);
        QFETCH(bool, source);
        QFETCH(QString, text);
        QFETCH(QStringList, keptBefore);
        QFETCH(QStringList, keptAfter);
        Fixture fixture;
        UnifiedReviewViewModel model(fixture.state);
        loadRun(model);
        model.setSearchQuery(query);
        model.setShowOnlyFailed(failedOnly);
        const QString catalogue = fixture.catalogueId();
        const auto ids = [](const QList<XLIFFUnitContext> &units) {
            QStringList kept;
            for (const XLIFFUnitContext &unit : units)
                kept.append(unit.xliffUnitId());
            return kept;
        };
        const auto untranslated = [&] {
            for (const SidebarItem &item : model.sidebarItems()) {
                const auto *header = std::get_if<SidebarItem::FileHeader>(&item.value);
                if (header && header->fileId == catalogue)
                    return header->untranslatedCount;
            }
            return qint64(-1);
        };
        // The rows of both lists are copied out before the save, as the sidebar has them.
        QCOMPARE(ids(model.unitsForFile(catalogue)), keptBefore);
        QCOMPARE(model.cachedUnitsForLanguage().size(), 5);

        const UnifiedReviewViewModel::EditorUnit unit{unitId, fixture.catalogue, Language::de,
                                                      fixture.catalogue->xliffPaths().value(Language::de)};
        QVERIFY(!savedOutcome(source ? model.saveSource(unit, text) : model.saveTranslation(unit, text)));

        const QList<XLIFFUnitContext> kept = model.unitsForFile(catalogue);
        QCOMPARE(ids(kept), keptAfter);
        const auto edited = [&](const XLIFFUnitContext &row) {
            return row.fileId() == catalogue && row.xliffUnitId() == unitId;
        };
        const auto textOf = [source](const XLIFFUnitContext &row) {
            return source ? row.originalText : row.translatedText;
        };
        for (const XLIFFUnitContext &row : kept) {
            if (edited(row))
                QCOMPARE(textOf(row), text);
        }
        QCOMPARE(std::count_if(model.cachedUnitsForLanguage().cbegin(), model.cachedUnitsForLanguage().cend(),
                               [&](const XLIFFUnitContext &row) { return edited(row) && textOf(row) == text; }),
                 1);
        const qint64 count = model.unitCountForFile(*fixture.catalogue);
        const std::optional<double> average = model.averageScoreForFile(*fixture.catalogue);
        const qint64 missing = untranslated();

        // Lists made afresh from the units as they are now.
        model.setSearchQuery(query + u"~"_s);
        model.setSearchQuery(query);
        QCOMPARE(ids(model.unitsForFile(catalogue)), keptAfter);
        QCOMPARE(count, model.unitCountForFile(*fixture.catalogue));
        QCOMPARE(average, model.averageScoreForFile(*fixture.catalogue));
        QCOMPARE(missing, untranslated());
    }

    void editorSavesIntoTheWorkingFileAndTheLists()
    {
        Fixture fixture;
        UnifiedReviewViewModel model(fixture.state);
        loadRun(model);
        model.selectFile(*fixture.document);
        QTRY_VERIFY(!model.isLoadingPreview());
        const QString documentPath = fixture.document->xliffPaths().value(Language::de).toLocalFile();

        // Nothing selected: the editor is empty and a save writes nothing.
        model.setFooterTranslationText(u"ignored"_s);
        model.syncFooterTexts();
        QVERIFY(model.footerSourceText().isEmpty() && model.footerTranslationText().isEmpty());
        const QByteArray untouched = bytesOf(documentPath);
        QVERIFY(!savedOutcome(model.saveFooterTranslation()));
        QCOMPARE(bytesOf(documentPath), untouched);

        model.setSelectedUnitId(u"1"_s);
        model.syncFooterTexts();
        QCOMPARE(model.footerSourceText(), u"First. "_s);
        QCOMPARE(model.footerTranslationText(), u"Erstens. "_s);
        model.setFooterTranslationText(u"Zuerst. "_s);
        QSignalSpy caches(&model, &UnifiedReviewViewModel::cachedUnitsForFileChanged);
        QVERIFY(!savedOutcome(model.saveFooterTranslation()));
        QCOMPARE(XLIFFDocument(bytesOf(documentPath)).files.at(0).body.translationUnits.at(0).target,
                 std::optional(u"Zuerst. "_s));
        QCOMPARE(model.selectedPreviewUnit()->target, std::optional(u"Zuerst. "_s));
        // The document's text follows once it is built again from the saved file.
        QTRY_COMPARE(shownTranslation(model), u"Zuerst. Zweitens."_s);
        QCOMPARE(model.unitsForFile(fixture.documentId()).first().translatedText, u"Zuerst. "_s);
        QCOMPARE(caches.size(), 1);
        // Back from another language, the lists hold the saved text, not the one loaded.
        model.setSelectedLanguage(Language::fr);
        model.setSelectedLanguage(Language::de);
        QCOMPARE(model.unitsForFile(fixture.documentId()).first().translatedText, u"Zuerst. "_s);

        // A string catalogue edits through the reviewable unit; every trans-unit of the id changes.
        const QString cataloguePath = fixture.catalogue->xliffPaths().value(Language::de).toLocalFile();
        writeWorkingFile(cataloguePath,
                         {{{u"hello"_s, u"Hello"_s, u"Hallo"_s}, {u"bye"_s, u"Bye"_s, u"Tschüss"_s}},
                          {{u"bye"_s, u"Bye"_s, u"Ciao"_s}}});
        model.selectUnit(model.unitsForFile(fixture.catalogueId()).at(1));
        model.syncFooterTexts();
        QCOMPARE(model.footerSourceText(), u"Bye"_s);
        QVERIFY(!savedOutcome(model.saveFooterSource(u"Goodbye"_s)));
        QCOMPARE(model.footerSourceText(), u"Goodbye"_s);
        QCOMPARE(model.selectedUnit()->originalText, u"Goodbye"_s);
        const XLIFFDocument saved(bytesOf(cataloguePath));
        QCOMPARE(saved.files.at(0).body.translationUnits.at(1).source, u"Goodbye"_s);
        QCOMPARE(saved.files.at(1).body.translationUnits.at(0).source, u"Goodbye"_s);

        // A working file that does not parse stays as it is, and so do the lists.
        QFile broken(cataloguePath);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("<xliff");
        broken.close();
        QVERIFY(savedOutcome(model.saveFooterSource(u"Farewell"_s)));
        QCOMPARE(model.selectedUnit()->originalText, u"Goodbye"_s);
        QCOMPARE(model.footerSourceText(), u"Goodbye"_s);
        QCOMPARE(bytesOf(cataloguePath), QByteArray("<xliff"));
    }

    void statisticsAndSortedExportRows()
    {
        Fixture fixture;
        UnifiedReviewViewModel model(fixture.state);
        QVERIFY(!model.averageScore());
        QVERIFY(model.exportItems().isEmpty() && model.perLanguageStats().isEmpty());
        loadRun(model);

        QCOMPARE(model.averageScore(), std::optional((9.0 + 4.0 + 8.0) / 3.0));
        const auto stats = model.perLanguageStats();
        QCOMPARE(stats.size(), 2);
        QCOMPARE(stats.at(0).language, Language::de);
        QCOMPARE(stats.at(0).count, 3);
        QCOMPARE(stats.at(1).language, Language::fr);
        QCOMPARE(stats.at(1).avgScore, 10.0);

        // Sorted by file name ("Strings" before "a doc": byte order), then language tag.
        QStringList ids;
        QList<qint64> counts;
        for (const ReviewTranslationExportItem &row : model.exportItems()) {
            ids.append(row.id());
            counts.append(row.unitCount());
        }
        QCOMPARE(ids, QStringList({u"CAT-de"_s, u"CAT-fr"_s, u"DOC-de"_s}));
        QCOMPARE(counts, QList<qint64>({2, 2, 2}));
    }

    // The wizard closes the review when it shows the export step: the rows of a big document
    // and every list made from them are let go on the pool, not on the window's thread.
    void aClosedOrReloadedReviewLetsGoOfItsRowsOnThePool_data()
    {
        QTest::addColumn<bool>("reload");
        QTest::newRow("closed") << false;
        QTest::newRow("loaded again") << true;
    }
    void aClosedOrReloadedReviewLetsGoOfItsRowsOnThePool()
    {
        QFETCH(bool, reload);
        QThread *const goneOn = threadLettingGoOfClosedRows<UnifiedReviewViewModel>(
            [](std::shared_ptr<WizardState> state) { return std::make_unique<UnifiedReviewViewModel>(state); },
            reload);
        QVERIFY(goneOn);
        QVERIFY(goneOn != QThread::currentThread());
    }
};

QTEST_GUILESS_MAIN(TestUnifiedReviewViewModel)
#include "tst_UnifiedReviewViewModel.moc"
