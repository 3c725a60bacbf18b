#include "SessionRecoverySheet.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Utilities/CountText.h"
#include "Drellin/Utilities/ShownName.h"
#include "Drellin/Views/Components/RoundedBox.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/TextButton.h"
#include "Drellin/Views/Components/Theme.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>

using namespace BrandColors;

namespace {

constexpr int cardWidth = 450;
constexpr int cardPadding = 32;

QWidget *factRow(const QString &symbol, const QString &text, const QString &name, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new SymbolView(symbol, brandPrimary(), 13, row));
    auto *label = Theme::label(text, 13, QFont::Normal, Qt::white, row);
    label->setObjectName(name);
    layout->addWidget(label, 1);
    return row;
}

} // namespace

QString SessionRecoverySheet::dateText(const QDateTime &time)
{
    // The locale's numeric date and its short time, to the minute.
    const QLocale locale;
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    timeFormat.remove(QRegularExpression(QStringLiteral("[:.]ss")));
    const QDateTime local = time.toLocalTime();
    return locale.toString(local.date(), QLocale::ShortFormat) + QStringLiteral(", ") +
           locale.toString(local.time(), timeFormat);
}

namespace {

// What the card knows of a damaged session, in the form the card's texts read.
TranslationSession sessionFound(const TranslationSessionManager::DamagedSession &found)
{
    TranslationSession session;
    session.updatedAt = found.savedAt;
    for (const QString &document : found.documents)
        session.files.append({document, QString(), QUrl()});
    session.selectedLanguages = found.languages;
    return session;
}

} // namespace

SessionRecoverySheet::SessionRecoverySheet(TranslationSession session, std::function<void()> onContinue,
                                           std::function<void()> onDiscard, QWidget *parent)
    : SessionRecoverySheet(std::move(session), false, std::move(onContinue), std::move(onDiscard), parent)
{}

SessionRecoverySheet::SessionRecoverySheet(const TranslationSessionManager::DamagedSession &found,
                                           std::function<void()> onKeep, std::function<void()> onDiscard,
                                           QWidget *parent)
    : SessionRecoverySheet(sessionFound(found), true, std::move(onKeep), std::move(onDiscard), parent)
{}

SessionRecoverySheet::SessionRecoverySheet(TranslationSession session, bool damaged,
                                           std::function<void()> onContinue, std::function<void()> onDiscard,
                                           QWidget *parent)
    : RoundedBox(grey(0.11), white(0.1), 20, parent)
    , m_session(std::move(session))
    , m_onContinue(std::move(onContinue))
    , m_onDiscard(std::move(onDiscard))
{
    setObjectName(QStringLiteral("sessionRecoverySheet"));
    setFixedWidth(cardWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(cardPadding, cardPadding, cardPadding, cardPadding);
    column->setSpacing(24);
    const int innerWidth = cardWidth - 2 * cardPadding;

    column->addWidget(new SymbolView(QStringLiteral("clock.arrow.circlepath"), brandPrimary(), 48, this), 0,
                      Qt::AlignHCenter);

    auto *heading = new QVBoxLayout;
    heading->setSpacing(8);
    auto *title = Theme::label(damaged ? QStringLiteral("Session Could Not Be Restored")
                                       : QStringLiteral("Resume Translation?"),
                               20, QFont::Bold, Qt::white, this);
    title->setObjectName(QStringLiteral("recoveryTitle"));
    title->setAlignment(Qt::AlignCenter);
    heading->addWidget(title);
    auto *explanation =
        Theme::label(damaged ? damagedExplanationText(m_session.updatedAt) : explanationText(m_session), 14,
                     QFont::Normal, white(0.6), this, true);
    explanation->setObjectName(QStringLiteral("recoveryExplanation"));
    explanation->setAlignment(Qt::AlignCenter);
    // A wrapped label gets its height for the width it is given, so it is given the card's.
    explanation->setFixedWidth(innerWidth);
    heading->addWidget(explanation);
    m_explanation = explanation;
    column->addLayout(heading);

    auto *facts = new RoundedBox(white(0.05), Qt::transparent, 12, this);
    facts->setObjectName(QStringLiteral("recoveryFacts"));
    auto *factsLayout = new QVBoxLayout(facts);
    factsLayout->setContentsMargins(16, 16, 16, 16);
    factsLayout->setSpacing(12);
    factsLayout->addWidget(
        factRow(QStringLiteral("doc.fill"), filesText(m_session), QStringLiteral("filesFact"), facts));
    factsLayout->addWidget(
        factRow(QStringLiteral("globe"), languagesText(m_session), QStringLiteral("languagesFact"), facts));
    // How far a damaged session got is not known.
    if (!damaged)
        factsLayout->addWidget(factRow(QStringLiteral("percent"), progressText(m_session),
                                       QStringLiteral("progressFact"), facts));
    m_progress = facts->findChild<QLabel *>(QStringLiteral("progressFact"));
    // Named once the working files have been looked at.
    m_missing = Theme::label(QString(), 13, QFont::Normal, orange(), facts, true);
    m_missing->setObjectName(QStringLiteral("recoveryMissing"));
    m_missing->setFixedWidth(innerWidth - 32);
    m_missing->hide();
    factsLayout->addWidget(m_missing);
    column->addWidget(facts);

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(12);
    auto *discard =
        TextButton::make(QStringLiteral("Discard and Start Fresh"),
                         {14, QFont::DemiBold, white(0.6), white(0.1), 12, {16, 12, 16, 12}}, this);
    auto *resume =
        TextButton::make(damaged ? QStringLiteral("Keep for Now") : QStringLiteral("Continue Translation"),
                         {14, QFont::DemiBold, Qt::white, brandPrimary(), 12, {24, 12, 24, 12}}, this);
    connect(discard, &QAbstractButton::clicked, this, [this] {
        if (m_onDiscard)
            m_onDiscard();
    });
    connect(resume, &QAbstractButton::clicked, this, [this] {
        if (m_onContinue)
            m_onContinue();
    });
    buttons->addWidget(discard, 0, Qt::AlignHCenter);
    buttons->addWidget(resume, 0, Qt::AlignHCenter);
    column->addLayout(buttons);
    m_continue = resume;
    fitHeight();
}

QString SessionRecoverySheet::explanationText(const TranslationSession &session,
                                              const std::optional<Standing> &standing)
{
    const QString date = dateText(session.updatedAt);
    const QString question = QStringLiteral(" Would you like to continue where you left off?");
    // What went out is said once the rows have been counted again against it and its files: a
    // row exported before its last changes, or whose saved file was moved or changed since, is not
    // exported; one that went out incomplete is, and is said apart. Nothing is said of it once
    // every row went out whole.
    const bool nothingWentOut = session.exports.isEmpty();
    QString notOut;
    QString end = QStringLiteral(".");
    if (!nothingWentOut && standing && standing->exportsCounted) {
        // "4 of 12 files not exported yet; 5 exported incomplete".
        const QString ofRows = QStringLiteral(" of %1 %2")
                                   .arg(standing->rows)
                                   .arg(CountText::noun(standing->rows, QStringLiteral("file")));
        QStringList said;
        if (standing->notExported > 0)
            said.append(QString::number(standing->notExported) + ofRows + QStringLiteral(" not exported yet"));
        if (standing->exportedIncomplete > 0)
            said.append(QString::number(standing->exportedIncomplete) + (said.isEmpty() ? ofRows : QString()) +
                        QStringLiteral(" exported incomplete"));
        if (!said.isEmpty())
            notOut = QStringLiteral(": ") + said.join(QStringLiteral("; "));
        // A folder that does not answer, a share perhaps, is named while the rest is counted.
        if (!standing->checking.isEmpty()) {
            QStringList folders;
            for (const QString &folder : standing->checking)
                folders.append(u'\u201C' + ShownName::of(folder) + u'\u201D');
            notOut += QStringLiteral(". Still checking ") + folders.join(QStringLiteral(", "));
            end = QStringLiteral("\u2026");
        }
    } else if (!nothingWentOut) {
        // Until the saved files have been looked at, nothing is said of what is exported: they
        // may have been moved or changed since.
        notOut = QStringLiteral("; checking its saved files");
        end = QStringLiteral("\u2026");
    }
    // A session whose every unit is translated waits only for its review and export: it is not
    // called incomplete beside its 100%.
    if (wholePercent(session) == 100) {
        if (nothingWentOut)
            return QStringLiteral("We found a translated session from ") + date +
                   QStringLiteral(" that has not been exported yet.") + question;
        return QStringLiteral("We found a translated session from ") + date + notOut + end + question;
    }
    return QStringLiteral("We found an incomplete translation session from ") + date + notOut + end +
           question;
}

QString SessionRecoverySheet::missingText(const Standing &standing)
{
    QStringList sentences;
    const auto tell = [&sentences](const QStringList &named, const QString &one, const QString &more) {
        if (!named.isEmpty())
            sentences.append(named.join(QStringLiteral(", ")) + (named.size() == 1 ? one : more));
    };
    tell(standing.missing,
         QStringLiteral(": its working file is gone from the data folder. It counts as not translated; "
                        "Continue builds it again from its source."),
         QStringLiteral(": their working files are gone from the data folder. They count as not translated; "
                        "Continue builds them again from their sources."));
    tell(standing.unreadable,
         QStringLiteral(": its working file cannot be read. It counts as not translated; Continue keeps it "
                        "aside and builds it again from its source."),
         QStringLiteral(": their working files cannot be read. They count as not translated; Continue keeps "
                        "them aside and builds them again from their sources."));
    tell(standing.rebuilt,
         QStringLiteral(": its working file was built again from its source and is not translated yet."),
         QStringLiteral(": their working files were built again from their sources and are not translated "
                        "yet."));
    return sentences.join(u' ');
}

qsizetype SessionRecoverySheet::documentCount(const TranslationSession &session)
{
    QList<std::optional<Constants::TextMimeType>> kinds;
    for (const SerializableFile &file : session.files)
        kinds.append(file.type ? file.type
                               : Constants::textMimeTypeFromExtension(QFileInfo(file.url.path()).suffix()));
    return Constants::documentCount(kinds);
}

QString SessionRecoverySheet::damagedExplanationText(const QDateTime &savedAt)
{
    return QStringLiteral("We found a translation session from ") + dateText(savedAt) +
           QStringLiteral(", but its record is damaged and it cannot be continued. Its translated files are "
                          "kept until you discard them.");
}

QString SessionRecoverySheet::filesText(const TranslationSession &session)
{
    const qsizetype count = documentCount(session);
    return QString::number(count) + (count == 1 ? QStringLiteral(" File") : QStringLiteral(" Files"));
}

QString SessionRecoverySheet::languagesText(const TranslationSession &session)
{
    QStringList codes;
    for (Constants::Language language : session.selectedLanguages)
        codes << Constants::rawValue(language).toUpper();
    const qsizetype count = session.selectedLanguages.size();
    return QString::number(count) +
           (count == 1 ? QStringLiteral(" Language (") : QStringLiteral(" Languages (")) +
           codes.join(QStringLiteral(", ")) + u')';
}

void SessionRecoverySheet::showStanding(const Standing &standing)
{
    if (!m_progress)
        return;
    if (standing.progress)
        m_session.progress = *standing.progress;
    m_progress->setText(progressText(m_session));
    m_explanation->setText(explanationText(m_session, standing));
    m_missing->setText(missingText(standing));
    m_missing->setVisible(!m_missing->text().isEmpty());
    fitHeight();
}

void SessionRecoverySheet::fitHeight()
{
    // A wrapped line is as tall as its lines at the card's width, which its size hint does not
    // say, and the inner layouts hold their sizes of before the texts changed until laid out
    // again: laid out now, the card takes the height its lines take, so that none is squeezed.
    layout()->invalidate();
    layout()->activate();
    setFixedHeight(layout()->totalHeightForWidth(cardWidth));
}

qint64 SessionRecoverySheet::wholePercent(const TranslationSession &session)
{
    // The fraction is cut, not rounded; a stored value outside 0 to 1 (or not a number at all)
    // is taken as the nearest end of the range.
    const double percent = session.progress * 100.0;
    return std::isfinite(percent) ? static_cast<qint64>(std::trunc(qBound(0.0, percent, 100.0))) : 0;
}

QString SessionRecoverySheet::progressText(const TranslationSession &session)
{
    return QString::number(wholePercent(session)) + QStringLiteral("% Complete");
}
