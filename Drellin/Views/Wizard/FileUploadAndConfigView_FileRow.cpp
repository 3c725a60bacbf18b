/*
 * Builds the list of uploaded files and, under an open row, the pickers for its translation
 * settings. The view model owns the files and the id of the open one: clicks in a row only call
 * the model, and the screen brings the result back through syncRows and showExpandedRow. Each row
 * keeps a copy of its file to fill its labels and pickers from. A picker reports a choice by
 * callback and shows as chosen only what select() was last given, so the model has the last word
 * on the selection.
 */
#include "FileUploadAndConfigView.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Utilities/ShownName.h"
#include "Drellin/Views/Components/Glass.h"
#include "Drellin/Views/Wizard/GuidanceCard.h"
#include "Drellin/Views/Components/IconButton.h"
#include "Drellin/Views/Components/Motion.h"
#include "Drellin/Views/Components/ColourFill.h"
#include "Drellin/Views/Components/RoundedBox.h"
#include "Drellin/Views/Components/RoundedCorners.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace BrandColors;
using namespace Qt::StringLiterals;
using Corner = RoundedCorners::Corner;

namespace {

// Header and settings panel share this radius, so an open row reads as one rounded shape split
// across two boxes.
constexpr qreal rowRadius = 16;

const QString toneTooltip =
    u"Select the tone you want the translation to convey.\nThis adjusts word choice and "
    u"phrasing while preserving the original meaning."_s;
const QString domainTooltip =
    u"Select the subject area for the translation.\nThis guides domain\u2011specific "
    u"terminology and style while preserving the original meaning."_s;
const QString unitTooltip = u"Select how much text is translated at a time.\nLarger units improve fluency; "
                            u"smaller units improve term precision.\nThe original meaning is preserved."_s;

// Joins the three settings with bullets for the row's second line. Tone and domain appear as their
// raw values, the same texts the pickers use as keys and parse back, so a change to their spelling
// reaches the display as well as the lookup.
QString configSummary(const FileConfig &config)
{
    return Constants::rawValue(config.tone) + u" • "_s + Constants::rawValue(config.domain) + u" • "_s +
           Constants::description(config.tokenUnit);
}

// One choice of a picker: an emoji, a name and a line of description on glass, tinted while
// chosen; a recommended choice wears a green badge in its top trailing corner.
class OptionCard : public ScaleButton
{
public:
    OptionCard(const QString &key, const QString &icon, const QString &label, const QString &description,
               bool recommended, QWidget *parent)
        : ScaleButton(parent)
        , m_key(key)
    {
        setObjectName(u"optionCard"_s);
        setProperty("optionKey", key);
        setCheckable(true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(8);
        column->addWidget(Theme::label(icon, 22, QFont::Normal, Qt::white, this));
        auto *name = Theme::label(label, 13, QFont::DemiBold, Qt::white, this);
        name->setObjectName(u"optionLabel"_s);
        column->addWidget(name);
        column->addWidget(Theme::label(description, 11, QFont::Normal, white(0.6), this, true));
        // Takes up the spare height, so the texts stay at the top when a taller card shares the
        // grid row.
        column->addStretch(1);
        if (recommended) {
            m_badge = Theme::label(u"Recommended"_s, 10, QFont::DemiBold, Qt::white, this);
            m_badge->setObjectName(u"recommendedBadge"_s);
            m_badge->setStyleSheet(
                u"QLabel { color: white; background: %1; border-radius: 4px; padding: 2px 6px; }"_s.arg(
                    css(green())));
            // The badge is in no layout, so it has to take its size from its text here;
            // resizeEvent then only moves it.
            m_badge->adjustSize();
        }
        // Gives the card its first look, since the glass is set nowhere else.
        setSelected(false);
    }

    const QString &key() const { return m_key; }

    // Sets the checked state and the glass together. A checkable button flips its own checked
    // state on a click without touching the look, so changing the selection any other way would
    // let the two drift apart.
    void setSelected(bool selected)
    {
        setChecked(selected);
        setLook(Glass::buttonLook(Glass::Kind::regular, 12,
                                  selected ? std::optional<QColor>(brandPrimary()) : std::nullopt));
    }

protected:
    // Keeps the badge 12 pixels from the top and right edges. On a card 200 wide an 80 wide badge
    // goes to x = 200 - 12 - 80 = 108 and ends at 188.
    void resizeEvent(QResizeEvent *event) override
    {
        ScaleButton::resizeEvent(event);
        if (m_badge)
            m_badge->move(width() - 12 - m_badge->width(), 12);
    }

private:
    QString m_key;
    // Stays null on cards that are not recommended, hence the check in resizeEvent.
    QLabel *m_badge{nullptr};
};

// A titled grid of option cards with an information symbol that explains the choice.
class OptionPicker : public QWidget
{
public:
    OptionPicker(const QString &title, const QString &tooltip, int columnCount, QWidget *parent)
        : QWidget(parent)
        , m_columnCount(columnCount)
    {
        setObjectName(u"optionPicker"_s);
        setProperty("title", title);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        auto *header = new QHBoxLayout;
        header->setSpacing(8);
        header->addWidget(Theme::label(title, 13, QFont::DemiBold, Qt::white, this));
        auto *info = new SymbolView(u"info.circle"_s, white(0.6), 11, this);
        info->setObjectName(u"pickerInfo"_s);
        // The symbol must receive mouse events itself, or its tooltip would not open.
        info->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        info->setToolTip(tooltip);
        header->addWidget(info);
        header->addStretch(1);
        column->addLayout(header);
        m_grid = new QGridLayout;
        m_grid->setHorizontalSpacing(12);
        m_grid->setVerticalSpacing(12);
        // Equal stretch gives the columns equal shares of the width, whatever the length of their
        // texts.
        for (int c = 0; c < columnCount; ++c)
            m_grid->setColumnStretch(c, 1);
        column->addLayout(m_grid);
    }

    // Fills the grid row by row. With three columns the fifth card has index 4 and lands in row 1,
    // column 1. The index is the count before this card, so the card joins m_cards only at the
    // end.
    void addCard(OptionCard *card, std::function<void()> onClick)
    {
        const int index = int(m_cards.size());
        m_grid->addWidget(card, index / m_columnCount, index % m_columnCount);
        // m_selected is read after onClick has run: if the choice led to a select() call on the
        // way, the new key is already there and is simply applied again.
        connect(card, &QAbstractButton::clicked, this, [this, onClick = std::move(onClick)] {
            onClick();
            // A choice the model did not take (or one already made) keeps the shown selection.
            select(m_selected);
        });
        m_cards.append(card);
    }

    // Checks the cards whose key equals the given one and clears the others; a key that no card
    // has leaves the whole picker unselected.
    void select(const QString &key)
    {
        m_selected = key;
        for (OptionCard *card : std::as_const(m_cards))
            card->setSelected(card->key() == key);
    }

private:
    int m_columnCount;
    QGridLayout *m_grid;
    QList<OptionCard *> m_cards;
    QString m_selected;
};

// The key by which a unit's card is found. tokenUnitSection gives its cards option.label as their
// key, so that text has to equal this label or no card would show as chosen.
QString tokenUnitKey(Constants::TokenUnit unit)
{
    return Constants::label(unit);
}

} // namespace

// One file's card: a header that opens and closes the settings panel under it, with the file's
// name, size, options and the start of its text, and buttons to open the row or remove the file.
class FileUploadAndConfigView::FileRow : public QWidget
{
public:
    // The order matters: buildHeader creates the labels that applyFile writes to, and setExpanded
    // needs both the header and the file's settings, because it may build the panel at once. A new
    // row takes its open or closed state without animation.
    FileRow(FileUploadAndConfigView *screen, const UploadedFile &file, bool expanded)
        : QWidget(screen->m_rowList)
        , m_screen(screen)
        , m_file(file)
    {
        setObjectName(u"fileRow"_s);
        setProperty("fileId", file.id);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(buildHeader());
        applyFile();
        setExpanded(expanded, false);
    }

    const QString &fileId() const { return m_file.id; }

    // Takes over a newer state of the file. syncRows calls this for each row it keeps, so an
    // unchanged file returns early and leaves labels and pickers alone.
    void setFile(const UploadedFile &file)
    {
        if (m_file == file)
            return;
        m_file = file;
        setProperty("fileId", file.id);
        applyFile();
    }

    // Brings badge, header shape, preview, panel and chevron in line with the wanted state. It may
    // be called again with the same state: the panel is then neither rebuilt nor removed, and the
    // chevron is set without a turn.
    void setExpanded(bool expanded, bool animated)
    {
        // Compared before m_expanded is overwritten, since afterwards the two would always be
        // equal.
        const bool changed = expanded != m_expanded;
        m_expanded = expanded;
        m_badge->setVisible(expanded);
        // An open header has square lower corners, so it meets the square upper corners of the
        // panel.
        m_header->setShape(expanded ? AnyShape(RoundedCorners(rowRadius, Corner::topLeft | Corner::topRight))
                                    : AnyShape::roundedRectangle(rowRadius));
        applyPreview();
        if (expanded && !m_panel) {
            buildPanel();
        } else if (!expanded && m_panel) {
            // Hiding and unparenting take the panel off the screen and out of the row's layout at
            // once, while the deletion waits for the event loop.
            m_panel->hide();
            m_panel->setParent(nullptr);
            m_panel->deleteLater();
            // The pointer would otherwise clear itself only when the deferred deletion runs, and
            // opening the row before that would find the old panel and build none.
            m_panel = nullptr;
        }
        turnChevron(expanded ? 180 : 0, animated && changed);
    }

private:
    // Creates the header with its texts still blank; applyFile fills them. The wide head button
    // and the two small buttons are siblings, so a click on the remove button does not also count
    // as a click on the head.
    QWidget *buildHeader()
    {
        m_header = new RoundedBox(white(0.08), white(0.1), rowRadius, this);
        m_header->setObjectName(u"fileRowHeader"_s);
        auto *line = new QHBoxLayout(m_header);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(0);

        m_head = new ScaleButton(m_header);
        m_head->setObjectName(u"fileRowHead"_s);
        auto *head = new QHBoxLayout(m_head);
        head->setContentsMargins(20, 20, 16, 20);
        head->setSpacing(16);
        auto *tile = new RoundedBox(white(0.12), Qt::transparent, 12, m_head);
        tile->setFixedSize(48, 48);
        centredSymbol(tile, u"doc.text"_s, brandPrimary(), 22);
        head->addWidget(tile, 0, Qt::AlignTop);

        auto *info = new QVBoxLayout;
        info->setSpacing(6);
        auto *nameLine = new QHBoxLayout;
        nameLine->setSpacing(8);
        // Eliding in the middle keeps both the start of the name and its extension readable.
        m_name = new ElidedLabel(QString(), Theme::font(13), Qt::white, m_head, Qt::ElideMiddle);
        m_name->setObjectName(u"fileName"_s);
        nameLine->addWidget(m_name);
        m_badge = Theme::label(u"Configuring"_s, 11, QFont::DemiBold, brandPrimary(), m_head);
        m_badge->setObjectName(u"configuringBadge"_s);
        m_badge->setStyleSheet(
            u"QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 6px; "
            u"padding: 2px 6px; }"_s.arg(css(brandPrimary()), css(withAlpha(brandPrimary(), 0.2)),
                                         css(withAlpha(brandPrimary(), 0.3))));
        nameLine->addWidget(m_badge);
        nameLine->addStretch(1);
        info->addLayout(nameLine);

        auto *details = new QHBoxLayout;
        details->setSpacing(8);
        m_size = Theme::label(QString(), 12, QFont::Normal, white(0.6), m_head);
        m_size->setObjectName(u"fileSize"_s);
        details->addWidget(m_size);
        details->addWidget(Theme::label(u"•"_s, 12, QFont::Normal, white(0.6), m_head));
        m_summary = Theme::label(QString(), 12, QFont::Normal, white(0.6), m_head);
        m_summary->setObjectName(u"fileSummary"_s);
        details->addWidget(m_summary);
        details->addStretch(1);
        info->addLayout(details);

        // Wrapping the preview in its own widget lets applyPreview hide the text together with its
        // 4 pixel top margin.
        m_previewLine = new QWidget(m_head);
        auto *previewLayout = new QVBoxLayout(m_previewLine);
        previewLayout->setContentsMargins(0, 4, 0, 0);
        m_preview = new ElidedLabel(QString(), Theme::font(11), white(0.6), m_previewLine);
        m_preview->setObjectName(u"filePreview"_s);
        // The width of a long preview must not count towards the row's size; the label takes the
        // width it is offered and elides the rest.
        m_preview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        previewLayout->addWidget(m_preview);
        info->addWidget(m_previewLine);
        head->addLayout(info, 1);
        connect(m_head, &QAbstractButton::clicked, this, [this] { toggle(); });
        line->addWidget(m_head, 1);

        // The buttons sit in the header's top and trailing inset, beside the file icon.
        auto *controls = new QHBoxLayout;
        controls->setContentsMargins(0, 20, 20, 0);
        controls->setSpacing(6);
        m_chevron = new IconButton(u"chevron.down"_s, white(0.6), white(0.08), m_header);
        m_chevron->setObjectName(u"chevronButton"_s);
        m_chevron->setHoverFadeFollowsReduceMotion(false);
        connect(m_chevron, &QAbstractButton::clicked, this, [this] { toggle(); });
        controls->addWidget(m_chevron, 0, Qt::AlignTop);
        m_remove = new IconButton(u"xmark"_s, white(0.6), withAlpha(red(), 0.15), m_header);
        m_remove->setObjectName(u"removeButton"_s);
        m_remove->setHoverFadeFollowsReduceMotion(false);
        connect(m_remove, &QAbstractButton::clicked, this,
                [this] { m_screen->m_viewModel->removeFile(m_file.id); });
        controls->addWidget(m_remove, 0, Qt::AlignTop);
        line->addLayout(controls);
        return m_header;
    }

    // Builds the settings under the header; setExpanded calls it only while there is no panel. A
    // choice goes to the model and not to m_file, and the pickers follow once setFile delivers the
    // changed file.
    void buildPanel()
    {
        m_panel = new RoundedBox(white(0.04), white(0.1), rowRadius, this);
        m_panel->setObjectName(u"settingsPanel"_s);
        m_panel->setShape(AnyShape(RoundedCorners(rowRadius, Corner::bottomLeft | Corner::bottomRight)));
        auto *layers = new QVBoxLayout(m_panel);
        layers->setContentsMargins(0, 0, 0, 0);
        layers->setSpacing(0);
        // The hairline between header and panel.
        layers->addWidget(ColourFill::rule(white(0.08), Qt::Horizontal, m_panel));
        auto *pickers = new QVBoxLayout;
        pickers->setContentsMargins(24, 23, 24, 24);
        pickers->setSpacing(24);
        // The callbacks hold copies of the id and the model pointer rather than the row, so they
        // do not depend on the row's own fields.
        const QString id = m_file.id;
        FileUploadViewModel *model = m_screen->m_viewModel;
        // The picker hands back a raw value as text. If it does not parse to a tone, the model is
        // not called and the settings stay as they are.
        m_tone = m_screen->configSection(
            u"Translation Tone"_s, toneTooltip, toneOptions(), Constants::rawValue(m_file.config.tone), 3,
            [model, id](const QString &value) {
                if (const auto tone = Constants::toneFromRawValue(value))
                    model->updateConfig(id, [&](FileConfig &c) { c.tone = *tone; });
            });
        m_domain = m_screen->configSection(
            u"Content Domain"_s, domainTooltip, domainOptions(), Constants::rawValue(m_file.config.domain), 2,
            [model, id](const QString &value) {
                if (const auto domain = Constants::domainFromRawValue(value))
                    model->updateConfig(id, [&](FileConfig &c) { c.domain = *domain; });
            });
        // Units arrive as enum values, so this callback needs no parsing step.
        m_unit = m_screen->tokenUnitSection(m_file.config.tokenUnit, [model, id](Constants::TokenUnit unit) {
            model->updateConfig(id, [&](FileConfig &c) { c.tokenUnit = unit; });
        });
        // The sections come without a parent. Here the panel becomes their owner, so they are
        // destroyed along with it when the row closes.
        for (QWidget *picker : {m_tone, m_domain, m_unit}) {
            picker->setParent(m_panel);
            pickers->addWidget(picker);
        }
        layers->addLayout(pickers);
        layout()->addWidget(m_panel);
        // A child added to a parent that is already visible starts hidden and has to be shown
        // explicitly.
        m_panel->show();
    }

    // Writes m_file into the header and, if open, the pickers. In the preview the pair \r\n is
    // replaced before the single characters: "a\r\nb" becomes "a b", while the other order would
    // leave two spaces.
    void applyFile()
    {
        m_name->setText(ShownName::of(m_file.name));
        m_size->setText(formatFileSize(m_file.size));
        m_summary->setText(configSummary(m_file.config));
        // One line: line breaks show as spaces.
        m_preview->setText(
            previewText(m_file.content).replace(u"\r\n"_s, u" "_s).replace(u'\n', u' ').replace(u'\r', u' '));
        applyPreview();
        // The pickers exist only with the panel. The casts hold because configSection and
        // tokenUnitSection both return an OptionPicker as a plain QWidget.
        if (m_panel) {
            static_cast<OptionPicker *>(m_tone.data())->select(Constants::rawValue(m_file.config.tone));
            static_cast<OptionPicker *>(m_domain.data())->select(Constants::rawValue(m_file.config.domain));
            static_cast<OptionPicker *>(m_unit.data())->select(tokenUnitKey(m_file.config.tokenUnit));
        }
    }

    // Only a closed row with some content shows the preview. Both conditions can change on their
    // own, so setExpanded and applyFile each call this.
    void applyPreview() { m_previewLine->setVisible(!m_expanded && !m_file.content.isEmpty()); }

    // Only asks the model; the row's look changes when setExpanded is called. The model holds a
    // single optional id, so opening this file replaces whichever one was open before.
    void toggle()
    {
        FileUploadViewModel *model = m_screen->m_viewModel;
        if (m_expanded)
            model->setExpandedFileId(std::nullopt);
        else
            model->setExpandedFileId(m_file.id);
    }

    // Turns the chevron from its present angle, so a reversal halfway does not jump. Closing from
    // 60 degrees, for example, is at 60 + (0 - 60) * 0.5 = 30 when t is 0.5.
    void turnChevron(qreal to, bool animated)
    {
        // An earlier turn still running would go on writing its own angles against the new ones.
        if (m_turn)
            m_turn->stop();
        if (!animated) {
            m_chevron->setSymbolRotation(to);
            return;
        }
        const qreal from = m_chevron->symbolRotation();
        // The turn plays whatever the reduce-motion setting.
        m_turn = Motion::play(
            this, AppAnimation::interactive(),
            [this, from, to](qreal t) { m_chevron->setSymbolRotation(from + (to - from) * t); }, {}, false);
    }

    FileUploadAndConfigView *m_screen;
    // The row's copy of the model's file; replaced as a whole by setFile, never edited here.
    UploadedFile m_file;
    bool m_expanded{false};
    RoundedBox *m_header{nullptr};
    ScaleButton *m_head{nullptr};
    ElidedLabel *m_name{nullptr};
    QLabel *m_badge{nullptr};
    QLabel *m_size{nullptr};
    QLabel *m_summary{nullptr};
    QWidget *m_previewLine{nullptr};
    ElidedLabel *m_preview{nullptr};
    IconButton *m_chevron{nullptr};
    IconButton *m_remove{nullptr};
    // Null while the row is closed; setExpanded decides by it whether to build or remove the
    // panel.
    QPointer<RoundedBox> m_panel;
    QPointer<QWidget> m_tone;
    QPointer<QWidget> m_domain;
    QPointer<QWidget> m_unit;
    QPointer<QVariantAnimation> m_turn;
};

// An empty optional equals no id, so with no file open the new row starts closed.
FileUploadAndConfigView::FileRow *FileUploadAndConfigView::fileRow(const UploadedFile &file)
{
    return new FileRow(this, file, m_viewModel->expandedFileId() == file.id);
}

// Returns a picker without a parent, which the caller has to place in its own widget. The option's
// value serves both as the card's key and as the argument of onSelect.
QWidget *FileUploadAndConfigView::configSection(const QString &title, const QString &tooltip,
                                                const QList<TextOption> &options,
                                                const QString &selectedValue, int columnCount,
                                                const std::function<void(const QString &)> &onSelect)
{
    auto *picker = new OptionPicker(title, tooltip, columnCount, nullptr);
    for (const TextOption &option : options) {
        auto *card =
            new OptionCard(option.value, option.icon, option.label, option.description, false, picker);
        picker->addCard(card, [onSelect, value = option.value] { onSelect(value); });
    }
    // Has to follow the loop, because select() only reaches cards already added.
    picker->select(selectedValue);
    return picker;
}

// Like configSection, but the cards are keyed by label while onSelect receives the enum value, and
// an option may carry the recommended badge.
QWidget *FileUploadAndConfigView::tokenUnitSection(Constants::TokenUnit selected,
                                                   const std::function<void(Constants::TokenUnit)> &onSelect)
{
    auto *picker = new OptionPicker(u"Translation Unit"_s, unitTooltip, 3, nullptr);
    for (const TokenUnitOption &option : tokenUnitOptions()) {
        auto *card = new OptionCard(option.label, option.icon, option.label, option.description,
                                    option.recommended, picker);
        picker->addCard(card, [onSelect, value = option.value] { onSelect(value); });
    }
    picker->select(tokenUnitKey(selected));
    return picker;
}

// Matches rows to files by id. With rows A, B, C and files C, A, D, the rows for C and A are kept
// and updated, D gets a new one, and B is left in unused and deleted.
void FileUploadAndConfigView::syncRows()
{
    const QList<UploadedFile> &files = m_viewModel->files();
    m_guidanceCard->setFilesCount(int(files.size()));
    // A file keeps its row, with its open panel and running animations, while others come and go.
    QList<FileRow *> unused = m_fileRows;
    QList<FileRow *> rows;
    for (const UploadedFile &file : files) {
        const auto kept = std::find_if(unused.begin(), unused.end(),
                                       [&](const FileRow *row) { return row->fileId() == file.id; });
        if (kept != unused.end()) {
            (*kept)->setFile(file);
            rows.append(*kept);
            // A matched row leaves the pool, so it cannot be handed out twice and is not deleted
            // below.
            unused.erase(kept);
        } else {
            rows.append(fileRow(file));
        }
    }
    for (FileRow *row : std::as_const(unused)) {
        m_rows->removeWidget(row);
        row->hide();
        // The click that removed the file may still be running inside this row.
        row->deleteLater();
    }
    // All rows leave the layout before they are added again, which makes the order on screen
    // follow the order of the files.
    for (FileRow *row : std::as_const(rows))
        m_rows->removeWidget(row);
    for (FileRow *row : std::as_const(rows)) {
        m_rows->addWidget(row);
        row->show();
    }
    m_fileRows = rows;
    m_rowList->setVisible(!rows.isEmpty());
}

// Passes the model's open id to all rows. With an empty optional the comparison is false for each
// of them, so they all close.
void FileUploadAndConfigView::showExpandedRow()
{
    const std::optional<QString> &expanded = m_viewModel->expandedFileId();
    for (FileRow *row : std::as_const(m_fileRows))
        row->setExpanded(expanded == row->fileId(), true);
}
