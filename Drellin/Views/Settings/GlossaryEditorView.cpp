/*
 * Lets the user search, add, edit and delete glossary terms and pick the source language, saving
 * changes through the manager. An action copies latest(), alters the copy and passes it to save();
 * when the write reports back, the result becomes m_glossary and refresh() redraws from it. The
 * terms and their count thus follow what was written, while m_asked holds what was last asked for,
 * so quick changes build on each other. m_writing counts the saves still under way, and done()
 * puts off closing until it is zero. A new term lives in m_pendingEntry until its save succeeds.
 */
#include "GlossaryEditorView.h"

#include "Drellin/Services/GlossaryManager.h"
#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Utilities/CountText.h"
#include "Drellin/Views/Components/Question.h"
#include "Drellin/Views/Components/RoundedBox.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"
#include "Drellin/Views/Settings/GlossaryEntryList.h"
#include "Drellin/Views/Settings/GlossaryEntryRow.h"
#include "Drellin/Views/Settings/SettingsControls.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace BrandColors;
using Constants::Language;

namespace {

// The query must already be in lower case; filteredEntries() lowers it once for the whole search.
// Since the texts are lowered too, case does not matter, and a match may sit inside a word: "Ban"
// becomes "ban" and finds both "Bank" and "Urban".
bool matches(const GlossaryEntry &entry, const QString &loweredQuery)
{
    if (entry.sourceTerm.toLower().contains(loweredQuery))
        return true;
    for (const QString &translation : entry.translations) {
        if (!translation.isEmpty() && translation.toLower().contains(loweredQuery))
            return true;
    }
    return entry.note.toLower().contains(loweredQuery);
}

} // namespace

// Members are initialised in the order the class declares them, so m_manager is set before the
// glossary is loaded through it, and the notice is read after that load. Keep that order when
// moving the declarations. Without a manager the shared one is used.
GlossaryEditorView::GlossaryEditorView(QList<Constants::Language> targetLanguages, QWidget *parent,
                                       GlossaryManager *manager)
    : QDialog(parent)
    , m_manager(manager ? manager : &GlossaryManager::shared())
    , m_availableLanguages(std::move(targetLanguages))
    , m_glossary(m_manager->loadGlossary())
    , m_loadNotice(m_manager->loadNotice())
{
    setObjectName(QStringLiteral("glossaryEditor"));
    setWindowTitle(QStringLiteral("Glossary Editor"));
    setFixedSize(700, 550);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, grey(0.11));
    setPalette(palette);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The header and toolbar are built before the list and the banner exist, so nothing in these
    // builders may call refresh(), which uses all of them.
    column->addWidget(buildHeader());
    column->addWidget(divider());
    column->addWidget(buildToolbar());
    column->addWidget(divider());

    m_errorBanner = new RoundedBox(withAlpha(orange(), 0.12), withAlpha(orange(), 0.3), 8, this);
    m_errorBanner->setObjectName(QStringLiteral("glossarySaveError"));
    auto *errorLayout = new QHBoxLayout(m_errorBanner);
    errorLayout->setContentsMargins(12, 8, 12, 8);
    errorLayout->setSpacing(8);
    errorLayout->addWidget(
        new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), orange(), 14, m_errorBanner), 0,
        Qt::AlignTop);
    m_errorText = Theme::label(QString(), 12, QFont::Medium, orange(), m_errorBanner, true);
    errorLayout->addWidget(m_errorText, 1);
    auto *errorHolder = new QVBoxLayout;
    errorHolder->setContentsMargins(20, 12, 20, 0);
    errorHolder->addWidget(m_errorBanner);
    column->addLayout(errorHolder);

    auto *contentHolder = new QWidget(this);
    m_content = new QStackedLayout(contentHolder);
    m_emptyState = buildEmptyState();
    m_noResultsState = buildNoResultsState();
    m_list = new GlossaryEntryList(m_availableLanguages, contentHolder);
    connect(m_list, &GlossaryEntryList::editRequested, this, &GlossaryEditorView::editEntry);
    connect(m_list, &GlossaryEntryList::saveRequested, this, &GlossaryEditorView::saveEntry);
    connect(m_list, &GlossaryEntryList::cancelRequested, this, &GlossaryEditorView::cancelEditing);
    connect(m_list, &GlossaryEntryList::deleteRequested, this, &GlossaryEditorView::confirmDelete);
    // The two state pages were created without a parent; adding them to the stacked layout gives
    // them to contentHolder, which then owns them.
    m_content->addWidget(m_emptyState);
    m_content->addWidget(m_noResultsState);
    m_content->addWidget(m_list);
    column->addWidget(contentHolder, 1);
    // Comes last because it fills the term count, banner, list and pages made above. It also hides
    // the banner when there is nothing to report.
    refresh();
}

QWidget *GlossaryEditorView::divider()
{
    auto *rule = new QFrame(this);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(css(white(0.1))));
    return rule;
}

QWidget *GlossaryEditorView::buildHeader()
{
    auto *header = new QWidget(this);
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    auto *tile = new RoundedBox(BrandColors::glossaryGreen(), Qt::transparent, 8, header);
    tile->setFixedSize(40, 40);
    centredSymbol(tile, QStringLiteral("character.book.closed.fill"), Qt::white, 20);
    layout->addWidget(tile);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(Theme::label(QStringLiteral("Glossary Editor"), 18, QFont::Bold, Qt::white, header));
    m_termCount = Theme::label(QString(), 13, QFont::Normal, white(0.6), header);
    m_termCount->setObjectName(QStringLiteral("glossaryTermCount"));
    titles->addWidget(m_termCount);
    layout->addLayout(titles);
    layout->addStretch(1);
    auto *close = new ScaleButton(header);
    close->setObjectName(QStringLiteral("closeGlossaryButton"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setFixedSize(28, 28);
    close->setLook({grey(0.22), Qt::transparent, 6});
    centredSymbol(close, QStringLiteral("xmark"), white(0.6), 14);
    // Closing writes nothing: every change was saved when it was made.
    connect(close, &QAbstractButton::clicked, this, &QDialog::accept);
    layout->addWidget(close);
    return header;
}

QWidget *GlossaryEditorView::buildToolbar()
{
    auto *toolbar = new QWidget(this);
    auto *layout = new QHBoxLayout(toolbar);
    layout->setContentsMargins(20, 12, 20, 12);
    layout->setSpacing(12);

    auto *search = new RoundedBox(grey(0.17), white(0.1), 8, toolbar);
    auto *searchLayout = new QHBoxLayout(search);
    searchLayout->setContentsMargins(12, 8, 12, 8);
    searchLayout->setSpacing(8);
    searchLayout->addWidget(new SymbolView(QStringLiteral("magnifyingglass"), white(0.5), 13, search));
    auto *field = new QLineEdit(search);
    field->setObjectName(QStringLiteral("glossarySearchField"));
    field->setPlaceholderText(QStringLiteral("Search terms..."));
    field->setFont(Theme::font(13));
    field->setFrame(false);
    field->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; color: white; border: none; }"));
    connect(field, &QLineEdit::textChanged, this, &GlossaryEditorView::setSearchQuery);
    searchLayout->addWidget(field, 1);
    layout->addWidget(search, 1);

    layout->addWidget(Theme::label(QStringLiteral("Source:"), 12, QFont::Normal, white(0.6), toolbar));
    m_sourcePicker = new QComboBox(toolbar);
    m_sourcePicker->setObjectName(QStringLiteral("sourceLanguagePicker"));
    m_sourcePicker->setFixedWidth(140);
    for (const Language language : Constants::allLanguages())
        m_sourcePicker->addItem(Constants::flagEmoji(language) + u' ' + Constants::name(language),
                                QVariant::fromValue(int(language)));
    // Items are added in the order of allLanguages(), so an item's index is also the language's
    // position there. This line, the handler below and showSourceLanguage() all rely on it.
    m_sourcePicker->setCurrentIndex(int(Constants::allLanguages().indexOf(m_glossary.sourceLanguage)));
    // The activated signal comes from the user's choice, not from setCurrentIndex(). With
    // currentIndexChanged instead, putting the picker back in showSourceLanguage() would run
    // selectSourceLanguage() as well.
    connect(m_sourcePicker, &QComboBox::activated, this,
            [this](int index) { selectSourceLanguage(Constants::allLanguages().at(index)); });
    layout->addWidget(m_sourcePicker);

    auto *add = SettingsControls::labelledButton(
        QStringLiteral("addTermButton"), QStringLiteral("plus"), QStringLiteral("Add Term"),
        {SettingsControls::glass(8), Qt::white, 12, QFont::DemiBold, 6, {14, 8, 14, 8}}, toolbar);
    connect(add, &QAbstractButton::clicked, this, &GlossaryEditorView::addEntry);
    layout->addWidget(add);
    return toolbar;
}

QWidget *GlossaryEditorView::buildEmptyState()
{
    auto *state = new QWidget;
    state->setObjectName(QStringLiteral("glossaryEmptyState"));
    auto *layout = new QVBoxLayout(state);
    layout->setSpacing(16);
    layout->addStretch(1);
    layout->addWidget(new SymbolView(QStringLiteral("character.book.closed"), white(0.3), 40, state), 0,
                      Qt::AlignHCenter);
    layout->addWidget(
        Theme::label(QStringLiteral("No glossary terms yet"), 16, QFont::Medium, white(0.6), state), 0,
        Qt::AlignHCenter);
    auto *hint =
        Theme::label(QStringLiteral("Add terms to ensure consistent translations across your projects."), 13,
                     QFont::Normal, white(0.4), state, true);
    hint->setObjectName(QStringLiteral("glossaryEmptyHint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setMaximumWidth(300);
    // Centred by a row of its own, the wrapped hint is as tall as its width needs; centred by the
    // column, it would get the height of the column's whole width, one line.
    auto *hintRow = new QHBoxLayout;
    hintRow->addStretch(1);
    // The large stretch factor gives the hint nearly all the width until it reaches its maximum of
    // 300; what is left over is then shared equally by the two sides.
    hintRow->addWidget(hint, 1000);
    hintRow->addStretch(1);
    layout->addLayout(hintRow);
    auto *add = SettingsControls::labelledButton(
        QStringLiteral("addFirstTermButton"), QStringLiteral("plus"), QStringLiteral("Add First Term"),
        {SettingsControls::glass(10), Qt::white, 13, QFont::DemiBold, 6, {20, 10, 20, 10}}, state);
    connect(add, &QAbstractButton::clicked, this, &GlossaryEditorView::addEntry);
    layout->addWidget(add, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return state;
}

QWidget *GlossaryEditorView::buildNoResultsState()
{
    auto *state = new QWidget;
    state->setObjectName(QStringLiteral("glossaryNoResults"));
    auto *layout = new QVBoxLayout(state);
    layout->setSpacing(12);
    layout->addStretch(1);
    layout->addWidget(new SymbolView(QStringLiteral("magnifyingglass"), white(0.3), 32, state), 0,
                      Qt::AlignHCenter);
    layout->addWidget(Theme::label(QStringLiteral("No matching terms"), 15, QFont::Medium, white(0.6), state),
                      0, Qt::AlignHCenter);
    layout->addStretch(1);
    return state;
}

// Searches m_glossary, not latest(), so a change still being written is not found yet. The pending
// term is left out here too; refresh() adds it.
QList<GlossaryEntry> GlossaryEditorView::filteredEntries() const
{
    if (m_searchQuery.isEmpty())
        return m_glossary.entries;
    const QString query = m_searchQuery.toLower();
    QList<GlossaryEntry> found;
    for (const GlossaryEntry &entry : m_glossary.entries) {
        if (matches(entry, query))
            found.append(entry);
    }
    return found;
}

void GlossaryEditorView::setSearchQuery(const QString &query)
{
    if (m_searchQuery == query)
        return;
    m_searchQuery = query;
    refresh();
}

GlossaryEntryRow *GlossaryEditorView::rowFor(const QUuid &id) const
{
    return m_list->rowFor(id);
}

QList<GlossaryEntryRow *> GlossaryEditorView::shownRows() const
{
    return m_list->rowsInView();
}

QString GlossaryEditorView::termCountText() const
{
    return m_termCount->text();
}

QString GlossaryEditorView::contentState() const
{
    const QWidget *current = m_content->currentWidget();
    if (current == m_emptyState)
        return QStringLiteral("empty");
    return current == m_noResultsState ? QStringLiteral("noResults") : QStringLiteral("list");
}

QMessageBox *GlossaryEditorView::deleteConfirmation() const
{
    return m_deleteConfirmation;
}

QString GlossaryEditorView::saveError() const
{
    return m_saveError.value_or(QString());
}

QString GlossaryEditorView::notice() const
{
    return m_saveError.value_or(m_loadNotice);
}

// refresh() has to come first: it hands the pending term to the list and switches away from an
// empty page. Only then can the list scroll to the term and have a row for it. The row is checked
// because the list keeps rows just for what is in view, and it may have none to give.
void GlossaryEditorView::addEntry()
{
    // One new term at a time: a second Add goes back to the one being written.
    if (!m_pendingEntry)
        m_pendingEntry = GlossaryEntry();
    m_editingEntryId = m_pendingEntry->id;
    refresh();
    m_list->scrollToEntry(m_pendingEntry->id);
    if (GlossaryEntryRow *row = rowFor(m_pendingEntry->id))
        row->sourceTermField()->setFocus();
}

void GlossaryEditorView::editEntry(const QUuid &id)
{
    // Leaving a new term that was never saved drops it.
    if (m_pendingEntry && m_pendingEntry->id != id)
        m_pendingEntry.reset();
    m_editingEntryId = id;
    refresh();
}

// Works out from latest() whether the entry replaces a stored one, is the new term or is neither.
// The last case arises when a term was deleted while its row was open: latest() no longer holds it
// and it is not pending, so the row is closed and nothing is written, rather than the term being
// brought back.
void GlossaryEditorView::saveEntry(const GlossaryEntry &entry)
{
    Glossary changed = latest();
    const auto found = std::find_if(changed.entries.begin(), changed.entries.end(),
                                    [&entry](const GlossaryEntry &stored) { return stored.id == entry.id; });
    // A new term saved a second time while the first save is written replaces itself.
    if (found != changed.entries.end()) {
        *found = entry;
    } else if (m_pendingEntry && m_pendingEntry->id == entry.id) {
        changed.entries.prepend(entry);
    } else {
        m_editingEntryId.reset();
        refresh();
        return;
    }
    // A failed write keeps the row open with what the user typed.
    save(changed, [this, id = entry.id] {
        // The write ends later, and the user may have opened another row by then. Comparing ids
        // closes the row of this entry and leaves another one, with the text typed in it, alone.
        if (m_pendingEntry && m_pendingEntry->id == id)
            m_pendingEntry.reset();
        if (m_editingEntryId == id)
            m_editingEntryId.reset();
    });
}

// Drops the pending term and closes the open row, but does not call back a save already asked for;
// that one still ends in the callback of save().
void GlossaryEditorView::cancelEditing()
{
    m_pendingEntry.reset();
    m_editingEntryId.reset();
    refresh();
}

void GlossaryEditorView::confirmDelete(const GlossaryEntry &entry)
{
    // One question at a time: an earlier one is closed before the next opens. The pointer is a
    // QPointer, so it turns null by itself once the box is destroyed.
    if (m_deleteConfirmation)
        m_deleteConfirmation->close();
    auto *box = new Question(QStringLiteral("deleteEntryAlert"), QStringLiteral("Delete Entry"),
                             QStringLiteral("Delete \"%1\"? This cannot be undone.").arg(entry.sourceTerm),
                             QStringLiteral("Cancel"), QStringLiteral("Delete"), this);
    // The entry is captured by value because open() returns at once and the answer comes after
    // this method, and the reference it was given, are gone.
    connect(box, &Question::answered, this, [this, entry](bool remove) {
        if (remove)
            deleteEntry(entry);
    });
    m_deleteConfirmation = box;
    box->open();
}

void GlossaryEditorView::deleteEntry(const GlossaryEntry &entry)
{
    Glossary changed = latest();
    // Removal goes by id, so the term goes even if its text was changed after the question was
    // put.
    changed.entries.removeIf([&entry](const GlossaryEntry &stored) { return stored.id == entry.id; });
    save(changed, [this, id = entry.id] {
        if (m_editingEntryId == id)
            m_editingEntryId.reset();
    });
}

void GlossaryEditorView::selectSourceLanguage(Constants::Language language)
{
    // Compared with the language last asked for, not the one last written. If a change from A to B
    // is still being written, choosing A again is a real change and must be saved, though
    // m_glossary still says A.
    if (language == latest().sourceLanguage)
        return;
    Glossary changed = latest();
    changed.sourceLanguage = language;
    save(changed, {});
    // When save() fails at once, latest() is still the old glossary, so this puts the picker back
    // to the old language.
    showSourceLanguage();
}

void GlossaryEditorView::showSourceLanguage()
{
    // The language being saved shows as chosen; one that could not be saved does not.
    m_sourcePicker->setCurrentIndex(int(Constants::allLanguages().indexOf(latest().sourceLanguage)));
}

// The reference points into m_asked or m_glossary, both of which a save may replace. Callers that
// go on to change the glossary take a copy first.
const Glossary &GlossaryEditorView::latest() const
{
    return m_asked ? *m_asked : m_glossary;
}

// Each accepted save raises m_writing and each outcome lowers it. Say two changes come quickly:
// the count goes to 2 and m_asked holds the second. When the first is written the count is 1 and
// m_asked stays, so a third change still includes the second. When the second is written the count
// is 0 and m_asked is cleared. Clearing it at the first outcome would make the third change start
// without the second.
void GlossaryEditorView::save(const Glossary &glossary, std::function<void()> onWritten)
{
    try {
        // The store keeps terms on one line; the sheet shows them as kept.
        m_asked = m_manager->saveGlossaryInBackground(
            glossary, this,
            [this, onWritten = std::move(onWritten)](const Glossary &copy,
                                                     const std::optional<LirnError> &failure) {
                --m_writing;
                if (failure) {
                    m_saveError =
                        QStringLiteral("The glossary could not be saved: ") + failure->description();
                    // The sheet stays to say why.
                    m_closeWhenWritten.reset();
                } else {
                    // The new glossary is in place before onWritten clears the pending term and
                    // the open row, and refresh() runs after both. Drawn in between, a newly added
                    // term would show twice, once as stored and once as pending.
                    m_glossary = copy;
                    m_saveError.reset();
                    if (onWritten)
                        onWritten();
                }
                // Once the last save asked for is written, or has failed, the next change starts
                // from what the file holds.
                if (m_writing == 0)
                    m_asked.reset();
                refresh();
                showSourceLanguage();
                // The wish to close is taken out before closing, so it cannot act a second time.
                // It is already gone if one of the saves waited for has failed, and then a later
                // success does not close the sheet.
                if (m_writing == 0 && m_closeWhenWritten)
                    QDialog::done(*std::exchange(m_closeWhenWritten, std::nullopt));
            });
        // Reached only if the store took the save. A throw skips this and the assignment to
        // m_asked, so latest() is unchanged and done() does not wait for a write that never
        // started.
        ++m_writing;
    } catch (const LirnError &error) {
        m_saveError = QStringLiteral("The glossary could not be saved: ") + error.description();
        refresh();
    }
}

// QDialog's accept() and reject() both end here, so the close button and the Escape key wait
// alike. A second attempt to close during the wait just replaces the stored result.
void GlossaryEditorView::done(int result)
{
    // A save still being written is waited for, and one that fails keeps the sheet open.
    if (m_writing > 0) {
        m_closeWhenWritten = result;
        return;
    }
    QDialog::done(result);
}

void GlossaryEditorView::refresh()
{
    // Counts all stored terms, whatever the search, and leaves out the pending one.
    m_termCount->setText(CountText::of(m_glossary.entries.size(), QStringLiteral("term")));
    m_errorText->setText(notice());
    m_errorBanner->setVisible(!notice().isEmpty());

    QList<GlossaryEntry> shown = filteredEntries();
    // The term being added shows at the top, whatever the search, until it is saved or dropped.
    if (m_pendingEntry)
        shown.prepend(*m_pendingEntry);
    const bool found = !shown.isEmpty();
    m_list->setEntries(std::move(shown), m_editingEntryId);

    // The empty page is chosen by the stored terms, not by the search: with nothing stored, a
    // search text still gives the empty page. With three terms stored and none matching, the
    // no-results page shows. A pending term makes the list show in both cases.
    if (m_glossary.entries.isEmpty() && !m_pendingEntry)
        m_content->setCurrentWidget(m_emptyState);
    else if (!found)
        m_content->setCurrentWidget(m_noResultsState);
    else
        m_content->setCurrentWidget(m_list);
}
