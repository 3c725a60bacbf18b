/*
 * Builds a clickable card for one file: a tinted icon tile, a line with name and type badge, a
 * line with flags and counts, and a chevron. The constructor lays these out once from the file it
 * is given, so the widgets do not follow later changes of that file, while translatedLanguages()
 * and displayName() read it afresh at each call. The flags come from the file's own XLIFF paths,
 * not from the selected languages, which are just kept for the accessor. The file pointer is
 * dereferenced without a check and must not be null.
 */
#include "FileCard.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Utilities/CountText.h"
#include "Drellin/Utilities/ShownName.h"
#include "Drellin/Views/Components/Glass.h"
#include "Drellin/Views/Components/RoundedBox.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

using namespace BrandColors;
using namespace Qt::StringLiterals;
using Constants::TextMimeType;

namespace {

// Flags drawn before the rest collapse into a number: 8 languages give 8 flags and no number, 11
// give 8 flags and "+3".
constexpr int shownFlags = 8;

struct TypeLook
{
    QString symbol;
    QString label;
};

// An unset type and appStoreConnect share the neutral look: the first returns at once, the second
// breaks out of the switch to the last line. Leaving out a default case lets compilers warn here
// when an enumerator is added.
TypeLook typeLook(std::optional<TextMimeType> type)
{
    if (!type)
        return {u"doc"_s, u"Text"_s};
    switch (*type) {
    case TextMimeType::plain:
        return {u"doc.text"_s, u"Plain Text"_s};
    case TextMimeType::markdown:
        return {u"doc.richtext"_s, u"Markdown"_s};
    case TextMimeType::googleDoc:
        return {u"globe"_s, u"Google Doc"_s};
    case TextMimeType::xcstrings:
        return {u"gearshape"_s, u"XCStrings"_s};
    case TextMimeType::appStoreConnect:
        break;
    }
    return {u"doc"_s, u"Text"_s};
}

QLabel *detailLabel(const QString &text, int size, const QString &name, QWidget *parent)
{
    auto *label = Theme::label(text, size, QFont::Normal, white(0.5), parent);
    label->setObjectName(name);
    return label;
}

} // namespace

// m_file has to be set in the initialiser list, since displayName() and the line builders called
// from the body read it.
FileCard::FileCard(FilePtr file, QSet<Constants::Language> selectedLanguages, std::function<void()> onSelect,
                   QWidget *parent)
    : ScaleButton(parent)
    , m_file(std::move(file))
    , m_selectedLanguages(std::move(selectedLanguages))
    , m_onSelect(std::move(onSelect))
{
    setObjectName(u"fileCard"_s);
    setText(displayName());
    setLook(Glass::buttonLook(Glass::Kind::regular, 16));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    row->addWidget(typeIcon());
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(nameLine());
    texts->addWidget(detailsLine());
    row->addLayout(texts, 1);
    row->addWidget(new SymbolView(u"chevron.right"_s, white(0.4), 14, this));
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a card made without a callback ignores the
        // click.
        if (m_onSelect)
            m_onSelect();
    });
}

QList<Constants::Language> FileCard::translatedLanguages() const
{
    QList<Constants::Language> languages = m_file->xliffPaths().keys();
    // The sort also decides which languages get a flag when there are more than shownFlags.
    std::sort(languages.begin(), languages.end(), [](Constants::Language a, Constants::Language b) {
        return Constants::rawValue(a) < Constants::rawValue(b);
    });
    return languages;
}

QString FileCard::displayName() const
{
    return ShownName::ofDocument(*m_file);
}

QWidget *FileCard::typeIcon()
{
    auto *tile = new RoundedBox(withAlpha(brandPrimary(), 0.15), Qt::transparent, 10, this);
    tile->setObjectName(u"typeIcon"_s);
    tile->setFixedSize(44, 44);
    centredSymbol(tile, typeLook(m_file->type()).symbol, brandPrimary(), 20);
    return tile;
}

QWidget *FileCard::nameLine()
{
    auto *line = new QWidget(this);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *name =
        new ElidedLabel(displayName(), Theme::font(15, QFont::DemiBold), Qt::white, line, Qt::ElideMiddle);
    name->setObjectName(u"fileName"_s);
    // The name has no stretch and the trailing one takes what is left over, so the badge sits
    // right behind the name instead of at the far edge.
    row->addWidget(name, 0);
    auto *badge = Theme::label(typeLook(m_file->type()).label, 10, QFont::Medium, brandPrimary(), line);
    badge->setObjectName(u"typeLabel"_s);
    badge->setStyleSheet(u"QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 4px; "
                         u"padding: 3px 8px; }"_s.arg(css(brandPrimary()),
                                                      css(withAlpha(brandPrimary(), 0.15)),
                                                      css(withAlpha(brandPrimary(), 0.3))));
    row->addWidget(badge);
    row->addStretch(1);
    return line;
}

QWidget *FileCard::detailsLine()
{
    auto *line = new QWidget(this);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    const QList<Constants::Language> languages = translatedLanguages();
    auto *flags = new QWidget(line);
    flags->setObjectName(u"flags"_s);
    auto *flagRow = new QHBoxLayout(flags);
    flagRow->setContentsMargins(0, 0, 0, 0);
    flagRow->setSpacing(4);
    for (const Constants::Language language : languages.mid(0, shownFlags)) {
        QLabel *flag = Theme::flag(language, 14, flags);
        flag->setObjectName(u"flag"_s);
        // The flags share one object name; this property tells them apart.
        flag->setProperty("language", Constants::rawValue(language));
        flagRow->addWidget(flag);
    }
    if (languages.size() > shownFlags)
        flagRow->addWidget(
            detailLabel(u"+%1"_s.arg(languages.size() - shownFlags), 11, u"moreFlags"_s, flags));
    // Without flags the row starts with the count, with no gap before it.
    flags->setVisible(!languages.isEmpty());
    row->addWidget(flags);

    const qsizetype count = languages.size();
    row->addWidget(detailLabel(CountText::of(count, u"language"_s), 12,
                               u"languageCount"_s, line));
    // first() needs a non-empty container. That one count stands for the file; further entries are
    // not added up.
    if (!m_file->xliffUnitCounts().isEmpty())
        row->addWidget(
            detailLabel(CountText::of(m_file->xliffUnitCounts().first(), u"unit"_s), 12, u"unitCount"_s, line));
    row->addStretch(1);
    return line;
}
