// The glossary, translation memory and accuracy check sections of the settings page.
#include "SettingsView.h"

#include "Drellin/Services/GlossaryManager.h"
#include "Drellin/Utilities/BackgroundWork.h"
#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Utilities/CountText.h"
#include "Drellin/Utilities/Model.h"
#include "Drellin/Views/Components/Question.h"
#include "Drellin/Views/Components/RoundedBox.h"
#include "Drellin/Views/Components/Theme.h"
#include "Drellin/Views/Settings/GlossaryEditorView.h"
#include "Drellin/Views/Settings/SettingsControls.h"
#include "Drellin/Views/Settings/SettingsSectionCard.h"
#include "Drellin/Views/Settings/SwitchToggle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace BrandColors;

namespace {

const QColor memoryPurple = QColor::fromRgbF(0.55f, 0.40f, 0.70f);
// Limits only the rows of the list. With 8 language pairs the figure above says 8 while the first
// five are listed.
constexpr int shownPairs = 5;

// The state is set before the caller connects to toggled, so building the page does not look like
// a user's change and writes no settings.
SwitchToggle *makeSwitch(const QString &name, bool on, QWidget *parent)
{
    auto *toggle = new SwitchToggle(parent);
    toggle->setObjectName(name);
    toggle->setChecked(on);
    return toggle;
}

} // namespace

// Shows the count held in m_glossaryEntryCount and does not load the glossary; loadFigures does
// that and refreshes the same labels later.
QWidget *SettingsView::glossarySection()
{
    auto *card = new SettingsSectionCard(QStringLiteral("character.book.closed.fill"), BrandColors::glossaryGreen(),
                                         QStringLiteral("Glossary"),
                                         QStringLiteral("Manage terminology for consistent translations"));
    card->setObjectName(QStringLiteral("glossarySection"));
    auto *content = card->content();
    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    // The helper creates the labels and hands them back through the two pointers, which must be
    // set before refreshGlossaryCount runs at the end.
    row->addLayout(SettingsControls::figure(QStringLiteral("glossaryTerms"), &m_glossaryCount,
                                            &m_glossaryCaption, card));
    row->addStretch(1);
    auto *edit = SettingsControls::labelledButton(
        QStringLiteral("editGlossaryButton"), QStringLiteral("pencil.line"), QStringLiteral("Edit Glossary"),
        {SettingsControls::glass(10)}, card);
    connect(edit, &QAbstractButton::clicked, this, &SettingsView::openGlossaryEditor);
    row->addWidget(edit);
    content->addLayout(row);
    m_glossaryNotice = Theme::label(QString(), 12, QFont::Medium, BrandColors::warningOrange(), card, true);
    m_glossaryNotice->setObjectName(QStringLiteral("glossaryNotice"));
    content->addWidget(m_glossaryNotice);
    content->addWidget(SettingsControls::infoBox(
        QStringLiteral("glossaryInfo"), BrandColors::glossaryGreen(),
        QStringLiteral(
            "Glossary terms are automatically included in translation prompts to ensure consistent "
            "terminology."),
        card));
    refreshGlossaryCount();
    return card;
}

// Opens at most one editor: while m_glossaryEditor holds one, further clicks do nothing.
void SettingsView::openGlossaryEditor()
{
    if (m_glossaryEditor)
        return;
    auto *editor = new GlossaryEditorView(Constants::allLanguages(), this);
    // The dialog deletes itself when closed, so the page does not have to free it.
    editor->setAttribute(Qt::WA_DeleteOnClose);
    // Emitted whether the dialog is accepted or rejected, so the count is renewed in both cases.
    // It is read again from the manager and not taken from the editor, and so matches what is
    // really stored.
    connect(editor, &QDialog::finished, this, [this] {
        m_glossaryEntryCount = int(GlossaryManager::shared().loadGlossary().entries.size());
        refreshGlossaryCount();
    });
    m_glossaryEditor = editor;
    // Shows the dialog and returns at once, unlike exec. That is why the follow-up work hangs on
    // the finished signal and does not stand after this line.
    editor->open();
}

GlossaryEditorView *SettingsView::glossaryEditor() const
{
    return m_glossaryEditor;
}

// Puts the number, its caption and the notice on the card. It does not count by itself: callers
// set m_glossaryEntryCount first, as openGlossaryEditor and loadFigures do.
void SettingsView::refreshGlossaryCount()
{
    m_glossaryCount->setText(QString::number(m_glossaryEntryCount));
    m_glossaryCaption->setText(CountText::noun(m_glossaryEntryCount, QStringLiteral("term")) +
                               QStringLiteral(" defined"));
    // A count of the readable terms only is not the whole story.
    const QString notice = GlossaryManager::shared().loadNotice();
    m_glossaryNotice->setText(notice);
    m_glossaryNotice->setVisible(!notice.isEmpty());
}

// Lays out the card without figures. Unlike the glossary card it ends without a refresh: the
// numbers, rows and notice arrive when readTranslationMemory has its answer.
QWidget *SettingsView::translationMemorySection()
{
    auto *card = new SettingsSectionCard(
        QStringLiteral("tray.2.fill"), memoryPurple, QStringLiteral("Translation Memory"),
        QStringLiteral("Reuse previous translations to save time and costs"));
    card->setObjectName(QStringLiteral("translationMemorySection"));
    auto *content = card->content();

    m_memorySwitch =
        makeSwitch(QStringLiteral("translationMemorySwitch"), m_localSettings.translationMemoryEnabled, card);
    connect(m_memorySwitch, &QAbstractButton::toggled, this, &SettingsView::setTranslationMemoryEnabled);
    content->addLayout(
        SettingsControls::titledRow(QStringLiteral("Enable Translation Memory"),
                                    QStringLiteral("Automatically reuse exact matches from previous "
                                                   "translations"),
                                    m_memorySwitch, card));

    auto *figures = new QHBoxLayout;
    figures->setSpacing(24);
    figures->addLayout(
        SettingsControls::figure(QStringLiteral("storedTranslations"), &m_tmTotal, &m_tmTotalCaption, card));
    // The pair figure gets a widget of its own because a layout cannot be hidden. Number and
    // caption then disappear together when there are no pairs.
    m_tmPairsFigure = new QWidget(card);
    auto *pairsLayout = SettingsControls::figure(QStringLiteral("languagePairs"), &m_tmPairCount,
                                                 &m_tmPairCaption, m_tmPairsFigure);
    pairsLayout->setContentsMargins(0, 0, 0, 0);
    m_tmPairsFigure->setLayout(pairsLayout);
    figures->addWidget(m_tmPairsFigure);
    figures->addStretch(1);
    content->addLayout(figures);

    // The rows are put in by refreshTranslationMemory, which casts this layout to QVBoxLayout;
    // another layout type here would break that cast.
    m_tmPairList = new RoundedBox(white(0.04), Qt::transparent, 10, card);
    m_tmPairList->setObjectName(QStringLiteral("languagePairList"));
    auto *pairRows = new QVBoxLayout(m_tmPairList);
    pairRows->setContentsMargins(12, 12, 12, 12);
    pairRows->setSpacing(6);
    content->addWidget(m_tmPairList);

    m_memoryNotice = Theme::label(QString(), 12, QFont::Medium, BrandColors::warningOrange(), card, true);
    m_memoryNotice->setObjectName(QStringLiteral("translationMemoryNotice"));
    content->addWidget(m_memoryNotice);

    auto *buttonRow = new QHBoxLayout;
    m_clearMemoryButton = SettingsControls::labelledButton(
        QStringLiteral("clearMemoryButton"), QStringLiteral("trash"), QStringLiteral("Clear All"),
        {{withAlpha(red(), 0.15), withAlpha(red(), 0.3), 10}, withAlpha(red(), 0.8), 12, QFont::Normal, 6},
        card);
    // The click only asks. Nothing is deleted until the question is answered with Clear All.
    connect(m_clearMemoryButton, &QAbstractButton::clicked, this,
            &SettingsView::requestClearTranslationMemory);
    buttonRow->addWidget(m_clearMemoryButton);
    buttonRow->addStretch(1);
    content->addLayout(buttonRow);

    content->addWidget(SettingsControls::infoBox(
        QStringLiteral("translationMemoryInfo"), memoryPurple,
        QStringLiteral(
            "Exact matches from previous translations are automatically applied, saving API costs. New "
            "translations are stored after each job."),
        card));
    return card;
}

// Builds the switch and an info box whose text depends on the chosen model, so the text is filled
// in by a method that can run again later.
QWidget *SettingsView::backtranslationSection()
{
    auto *card = new SettingsSectionCard(
        QStringLiteral("arrow.2.squarepath"), indigo(), QStringLiteral("Accuracy Check"),
        QStringLiteral("Back-translate each unit to verify meaning is preserved"));
    card->setObjectName(QStringLiteral("backtranslationSection"));
    auto *content = card->content();
    m_backtranslationSwitch =
        makeSwitch(QStringLiteral("backtranslationSwitch"), m_localSettings.backtranslationEnabled, card);
    connect(m_backtranslationSwitch, &QAbstractButton::toggled, this,
            &SettingsView::setBacktranslationEnabled);
    content->addLayout(SettingsControls::titledRow(
        QStringLiteral("Enable Accuracy Check"),
        QStringLiteral("Automatically back-translate during the translation pipeline"),
        m_backtranslationSwitch, card));
    // Created with an empty text on purpose; refreshAccuracyCheckText supplies it below.
    RoundedBox *info = SettingsControls::infoBox(QStringLiteral("accuracyCheckInfo"), indigo(), QString(), card);
    // Relies on the info box containing a QLabel, which is looked up once and kept for later
    // changes of the text.
    m_accuracyCheckText = info->findChild<QLabel *>();
    content->addWidget(info);
    refreshAccuracyCheckText();
    return card;
}

void SettingsView::refreshAccuracyCheckText()
{
    // The check is paid for like the translation itself, so the text names the model it is billed on.
    QString model = m_localSettings.model;
    // Replaces the model's id by its readable name. An id the catalogue does not have stays as it
    // is, so the sentence still names something.
    for (const Model &row : Model::catalogue()) {
        if (row.id == model)
            model = row.name;
    }
    m_accuracyCheckText->setText(
        QStringLiteral("Each translation is translated back into the source language by %1, the model chosen "
                       "above, to show whether its meaning was kept. This sends one more request per unit to "
                       "OpenAI, billed like the translation itself.")
            .arg(model));
}

// Slot of the memory switch. It works on a copy, like the other settings of the page, and leaves
// saving to updateLocalSettings.
void SettingsView::setTranslationMemoryEnabled(bool enabled)
{
    Settings changed = m_localSettings;
    changed.translationMemoryEnabled = enabled;
    updateLocalSettings(changed);
}

// The same path for the accuracy check: the switch changes one field of a copy, the rest is passed
// on as it was.
void SettingsView::setBacktranslationEnabled(bool enabled)
{
    Settings changed = m_localSettings;
    changed.backtranslationEnabled = enabled;
    updateLocalSettings(changed);
}

// Brings the switches in line with settings changed elsewhere. A switch that really changes emits
// toggled and so calls its slot, but that only writes the value m_localSettings already has, so
// the two do not chase each other.
void SettingsView::refreshSwitches()
{
    m_memorySwitch->setChecked(m_localSettings.translationMemoryEnabled);
    m_backtranslationSwitch->setChecked(m_localSettings.backtranslationEnabled);
}

// First step of clearing: it puts the question and returns at once. The work follows in
// readTranslationMemory if the answer is yes.
void SettingsView::requestClearTranslationMemory()
{
    // The pointer alone is not enough, as it may still hold a question that has been answered and
    // closed; only a visible one blocks a new one.
    if (m_clearConfirmation && m_clearConfirmation->isVisible())
        return;
    auto *box = new Question(
        QStringLiteral("clearMemoryAlert"), QStringLiteral("Clear Translation Memory"),
        QStringLiteral("This will permanently delete all stored translations. This cannot be undone."),
        QStringLiteral("Cancel"), QStringLiteral("Clear All"), this);
    // A yes leads to the same method that loads the figures, with its clearing step switched on,
    // so the card is renewed from the store right after the clear.
    connect(box, &Question::answered, this, [this](bool clear) {
        if (clear)
            readTranslationMemory(true);
    });
    m_clearConfirmation = box;
    box->open();
}

QMessageBox *SettingsView::clearConfirmation() const
{
    return m_clearConfirmation;
}

// Reads the statistics and the notice of the memory, after emptying it if asked, and then updates
// the page. One method does both so that a clear is always followed by a fresh count.
void SettingsView::readTranslationMemory(bool clearFirst)
{
    // The first function does the work with the store, the second takes its result to the page.
    // The work captures just the flag and leaves the page's members alone; everything it finds
    // travels back in the pair.
    runInBackground(
        this,
        [clearFirst] {
            TranslationMemoryManager &memory = TranslationMemoryManager::shared();
            if (clearFirst)
                memory.clearAll();
            // A statement of its own, so the count is certain to come before the notice is asked
            // for. As two arguments of one call their order would not be fixed.
            TMStats stats = memory.stats();
            return std::pair(std::move(stats), memory.notice());
        },
        [this, clearFirst](const std::pair<TMStats, QString> &read) {
            // What the store holds afterwards is shown, so a clear that failed does not pass for one
            // that worked.
            m_tmStats = read.first;
            m_tmNotice = read.second;
            // Done before any warning, because the warning box below blocks until it is closed and
            // the card would show old figures behind it.
            refreshTranslationMemory();
            // A clear is judged by what is left, not by a return value. Entries that remain count
            // as a failure, and so does a store that could not be counted, since its total proves
            // nothing.
            if (clearFirst && (m_tmStats.totalEntries > 0 || !m_tmStats.counted)) {
                // Why it stayed, as the notice has it (another program has it open).
                const QString remain =
                    m_tmStats.counted ? QStringLiteral(": %1 stored translations remain.").arg(m_tmStats.totalEntries)
                                      : QStringLiteral(".");
                // With 12 entries left the text reads "The translation memory could not be
                // cleared: 12 stored translations remain." followed by the notice. Without a count
                // the sentence ends after "cleared".
                const QString warning =
                    QStringLiteral("The translation memory could not be cleared") + remain + QLatin1Char(' ') + m_tmNotice;
                // Trimming removes the space that was added before the notice when the notice is
                // empty.
                QMessageBox::warning(this, QStringLiteral("Clear Translation Memory"), warning.trimmed());
            }
        });
}

// The glossary is loaded right here and shown at once, while the memory is read through
// runInBackground, so its figures may follow later.
void SettingsView::loadFigures()
{
    m_glossaryEntryCount = int(GlossaryManager::shared().loadGlossary().entries.size());
    refreshGlossaryCount();
    readTranslationMemory(false);
}

// Carries m_tmStats and m_tmNotice over to the card. Both are set together by
// readTranslationMemory just before the call, so figures and notice belong to the same reading.
void SettingsView::refreshTranslationMemory()
{
    // A memory that could not be counted is not shown as empty: the notice says why.
    m_tmTotal->setVisible(m_tmStats.counted);
    m_tmTotalCaption->setVisible(m_tmStats.counted);
    m_tmTotal->setText(QString::number(m_tmStats.totalEntries));
    m_tmTotalCaption->setText(QStringLiteral("stored translations"));
    const qsizetype pairs = m_tmStats.languagePairs.size();
    // A zero is not shown for language pairs: figure and list both go when there are none, while a
    // counted total of 0 stays visible.
    m_tmPairsFigure->setVisible(pairs > 0);
    m_tmPairCount->setText(QString::number(pairs));
    m_tmPairCaption->setText(CountText::noun(pairs, QStringLiteral("language pair")));

    auto *rows = static_cast<QVBoxLayout *>(m_tmPairList->layout());
    // The old rows can be deleted at once, unlike those of the app list, because they are plain
    // labels and none is the sender of a click being handled. The widget goes first, since it is
    // reached through the item.
    while (QLayoutItem *item = rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Follows the order in which the statistics list the pairs. The type is given to min because
    // the count and the limit have different integer types: 3 pairs give 3 rows, 8 give 5.
    for (qsizetype i = 0; i < std::min<qsizetype>(pairs, shownPairs); ++i) {
        const TMLanguagePair &pair = m_tmStats.languagePairs.at(i);
        auto *row = new QWidget(m_tmPairList);
        row->setObjectName(QStringLiteral("languagePairRow"));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        // The codes are put in capitals for display only, so a pair stored as en and de appears as
        // EN → DE.
        auto *codes = Theme::label(pair.source.toUpper() + QStringLiteral(" \u2192 ") + pair.target.toUpper(),
                                   11, QFont::Medium, white(0.7), row);
        codes->setObjectName(QStringLiteral("languagePairCodes"));
        layout->addWidget(codes);
        layout->addStretch(1);
        auto *count = Theme::label(CountText::of(pair.count, QStringLiteral("entry"), QStringLiteral("entries")), 11,
                                   QFont::Normal, white(0.5), row);
        count->setObjectName(QStringLiteral("languagePairCount"));
        layout->addWidget(count);
        rows->addWidget(row);
    }
    m_tmPairList->setVisible(pairs > 0);
    // With no counted entry there is nothing to clear, so the button is offered from one entry on.
    m_clearMemoryButton->setVisible(m_tmStats.totalEntries >= 1);
    // A memory that cannot be read holds nothing it could count: the figures alone would say it
    // is empty.
    m_memoryNotice->setText(m_tmNotice);
    m_memoryNotice->setVisible(!m_tmNotice.isEmpty());
}
