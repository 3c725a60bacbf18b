#include "ExportCard.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Utilities/CountText.h"
#include "Drellin/Utilities/ShownName.h"
#include "Drellin/Views/Components/ActivityIndicator.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace BrandColors;

ExportCard::ExportCard(const ReviewTranslationExportItem &item, QWidget *parent)
    : RoundedBox(white(0.05), white(0.1), 18, parent)
    , m_item(item)
{
    setObjectName(QStringLiteral("exportCard"));
    setProperty("rowId", item.id());
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(16);

    m_tile = new RoundedBox(white(0.06), white(0.12), 12, this);
    m_tile->setFixedSize(48, 48);
    auto *tileLayout = new QHBoxLayout(m_tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    m_tileSymbol = new SymbolView(QString(), white(0.7), 18, m_tile);
    m_tileSymbol->setObjectName(QStringLiteral("exportCardSymbol"));
    tileLayout->addWidget(m_tileSymbol, 0, Qt::AlignCenter);
    auto *info = new QHBoxLayout;
    info->setSpacing(12);
    info->addWidget(m_tile);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto *title = new ElidedLabel(ShownName::of(item.displayName()), Theme::font(14, QFont::Medium),
                                  Qt::white, this, Qt::ElideMiddle);
    title->setObjectName(QStringLiteral("exportCardTitle"));
    title->setToolTip(ShownName::of(item.displayName()));
    titleRow->addWidget(title);
    titleRow->addWidget(Theme::label(item.flagEmoji(), 18, QFont::Normal, Qt::white, this));
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    m_subtitle = Theme::label(QString(), 12, QFont::Normal, white(0.6), this);
    m_subtitle->setObjectName(QStringLiteral("exportCardSubtitle"));
    texts->addWidget(m_subtitle);
    // Why it is not whole: what the run could not translate, and what did not pass its checks.
    QStringList why;
    QStringList whyInFull;
    if (const QStringList reasons = notTranslatedReasons(item); !reasons.isEmpty()) {
        why.append(QStringLiteral("Not translated: ") + reasons.join(QStringLiteral("; ")));
        whyInFull.append(reasons);
    }
    if (item.failedChecksCount > 0) {
        why.append(ReviewTranslationExportItem::failedChecksText(item.failedChecksCount));
        whyInFull.append(why.last());
    }
    if (!why.isEmpty()) {
        auto *reason =
            new ElidedLabel(why.join(QStringLiteral("; ")), Theme::font(11), orange(), this, Qt::ElideRight);
        reason->setObjectName(QStringLiteral("exportCardReason"));
        reason->setToolTip(whyInFull.join(u'\n'));
        texts->addWidget(reason);
    }
    m_statusLayout = new QVBoxLayout;
    m_statusLayout->setSpacing(4);
    texts->addLayout(m_statusLayout);
    info->addLayout(texts, 1);
    row->addLayout(info, 1);

    m_actionsLayout = new QHBoxLayout;
    m_actionsLayout->setContentsMargins(0, 0, 0, 0);
    row->addLayout(m_actionsLayout);
    refresh();
}

QStringList ExportCard::notTranslatedReasons(const ReviewTranslationExportItem &item)
{
    if (item.untranslatedCount == 0)
        return {};
    QStringList reasons = item.failures;
    // A job that failed as a whole left no reason on its units; its document keeps it.
    for (const FilePtr &file : item.ascFiles.value_or(QList<FilePtr>{item.file()})) {
        const QString failure = file ? file->jobFailures().value(item.language()).reason : QString();
        if (!failure.isEmpty() && !reasons.contains(failure))
            reasons.append(failure);
    }
    return reasons;
}

bool ExportCard::isGoogleDoc() const
{
    return m_item.file() && m_item.file()->type() == Constants::TextMimeType::googleDoc;
}

void ExportCard::setStatus(const Status &status)
{
    if (m_status == status)
        return;
    m_status = status;
    refresh();
}

bool ExportCard::isCurrent(Kind kind) const
{
    return m_item.isCurrent(m_status.exports, kind, m_status.fileChanged);
}

QString ExportCard::statusText(Kind kind) const
{
    const RowExports::Sent &shown = *(m_status.exports.*kind);
    const bool pushed = kind == &RowExports::appStoreConnect;
    const bool document = kind == &RowExports::googleDocument;
    // What was asked for went out, and the answer did not come in time.
    if (shown.outcome == RowExports::Outcome::answeredWithoutData)
        return QStringLiteral("Not known whether the push reached App Store Connect: it answered without the "
                              "data Lirn Translate expected");
    if (shown.outcome == RowExports::Outcome::unanswered)
        return document
                   ? QStringLiteral("Not known whether the Google document was made: Google did not "
                                    "answer in time")
                   : QStringLiteral(
                         "Not known whether the push reached App Store Connect: it did not answer in time");
    if (shown.outcome == RowExports::Outcome::unknown) {
        // Lirn Translate ended while it was under way: the answer that would tell never came.
        if (pushed)
            return QStringLiteral("Not known whether the push reached App Store Connect: Lirn Translate quit "
                                  "before the store answered");
        if (document)
            return QStringLiteral(
                "Not known whether the Google document was made: Lirn Translate quit before "
                "Google answered");
        return QStringLiteral("Not known whether the file was saved: Lirn Translate quit while writing it");
    }
    const bool changed = !isCurrent(kind);
    if (pushed) {
        if (!shown.incomplete)
            return changed ? QStringLiteral("Pushed to App Store Connect before the latest changes")
                           : QStringLiteral("Pushed to App Store Connect");
        if (changed)
            return QStringLiteral(
                "Sent to App Store Connect with text not translated, before the latest changes");
        // As the row is now is as it went out: what did not pass its checks went as the model
        // wrote it.
        if (m_item.untranslatedCount == 0)
            return QStringLiteral("Sent to App Store Connect with text that did not pass its checks");
        // A field with nothing translated was not sent.
        QStringList leftOut;
        for (const ReviewTranslationExportItem::UntranslatedField &field : m_item.untranslatedFields) {
            if (field.file && field.isLeftOut())
                leftOut.append(u'\u201C' + ShownName::ofDocumentAmong(*field.file, m_item.runFiles) +
                               u'\u201D');
        }
        if (leftOut.isEmpty())
            return QStringLiteral("Sent to App Store Connect with text not translated");
        const bool partly = leftOut.size() < m_item.untranslatedFields.size();
        return (partly ? QStringLiteral("Sent to App Store Connect with text not translated, without ")
                       : QStringLiteral("Sent to App Store Connect without ")) +
               leftOut.join(QStringLiteral(", ")) +
               QStringLiteral(": the store keeps whatever text it had for ") +
               (leftOut.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"));
    }
    if (document)
        return changed ? QStringLiteral("Google Doc made before the latest changes")
                       : QStringLiteral("Google Doc");
    const QString path = ShownName::of(shown.location);
    if (m_status.fileChecking && shown.outcome == RowExports::Outcome::sent)
        return QStringLiteral("Checking the saved file: ") + path;
    if (m_status.fileChanged)
        return QStringLiteral("Changed since it was saved: ") + path;
    return changed ? QStringLiteral("Saved before the latest changes: ") + path : path;
}

void ExportCard::showStatusLines(const QList<std::pair<QString, bool>> &lines)
{
    while (m_statusLines.size() < std::max<qsizetype>(lines.size(), 1)) {
        auto *line = new ElidedLabel(QString(), Theme::font(11), white(0.6), this, Qt::ElideMiddle);
        line->setObjectName(QStringLiteral("exportCardStatus"));
        if (m_statusLines.isEmpty()) {
            // The first line keeps its room while it says nothing: a card that grew once exported
            // would move every card below it from under the pointer.
            QSizePolicy keptRoom = line->sizePolicy();
            keptRoom.setRetainSizeWhenHidden(true);
            line->setSizePolicy(keptRoom);
        }
        m_statusLayout->addWidget(line);
        m_statusLines.append(line);
    }
    for (qsizetype i = 0; i < m_statusLines.size(); ++i) {
        ElidedLabel *line = m_statusLines.at(i);
        const QString text = i < lines.size() ? lines.at(i).first : QString();
        line->setText(text);
        line->setToolTip(text);
        // A line tells of an export that stands as it is; one in orange of one that does not.
        line->setColour(i < lines.size() && lines.at(i).second ? white(0.6) : orange());
        line->setVisible(!text.isEmpty());
    }
}

void ExportCard::refresh()
{
    const RowExports &exports = m_status.exports;
    // The written file as it stands kept the catalogue's text for some keys.
    const bool keptKeys = m_item.hasKeptKeysIn(exports, m_status.fileChanged);
    const bool complete = m_item.isComplete() && !keptKeys;
    // App Store texts count their fields; a document counts its units, less those of catalogue
    // keys the export left as they were, which are no translation in the file.
    const qint64 count =
        isASC() ? m_item.translatedFields : m_item.unitCount() - (keptKeys ? exports.file->keptUnits : 0);
    const qint64 total = isASC() ? m_item.ascFiles->size() : m_item.totalCount();
    // A document whose every unit holds a translation, some of which did not pass their checks,
    // is not whole, though none is missing.
    const bool noneMissing = !isASC() && count == total;
    const QString counted = complete      ? QString::number(count)
                            : noneMissing ? QStringLiteral("Incomplete: %1").arg(count)
                                          : QStringLiteral("Incomplete: %1 of %2").arg(count).arg(total);
    // The noun follows the number it stands beside: "1 of 2 translated units".
    m_subtitle->setText(counted + QStringLiteral(" translated ") +
                        CountText::noun(complete || noneMissing ? count : total,
                                        isASC() ? QStringLiteral("field") : QStringLiteral("unit")) +
                        QStringLiteral(" \u2022 ") + m_item.languageLabel());
    Theme::setLabelColour(m_subtitle, complete ? white(0.6) : orange());

    // The card tells of every export of the row: the push of App Store texts, the document made,
    // the file saved, a line each.
    const auto outcomeIs = [&exports](Kind kind, RowExports::Outcome outcome) {
        return (exports.*kind) && (exports.*kind)->outcome == outcome;
    };
    QList<std::pair<QString, bool>> lines;
    bool exported = false;
    bool unknown = false;
    for (const Kind kind : {&RowExports::appStoreConnect, &RowExports::googleDocument, &RowExports::file}) {
        const bool sent = outcomeIs(kind, RowExports::Outcome::sent);
        const bool notKnown = (exports.*kind) && RowExports::isNotKnown((exports.*kind)->outcome);
        exported = exported || sent;
        unknown = unknown || notKnown;
        if (sent || notKnown)
            lines.append({statusText(kind), isCurrent(kind)});
    }
    // The check and the green are for what went out whole with the translations as they are; what
    // went out with units not translated, before the last changes, or with no answer, is marked
    // as the failure it holds.
    // A saved file still being looked at earns neither until what it holds is known.
    const bool checking = m_status.fileChecking;
    const bool done = m_item.isExportedWholeBy(exports, m_status.fileChanged || checking);
    const bool flagged = (exported && !done && !checking) || unknown;
    const QColor green = BrandColors::green();
    setColours(white(0.05), done ? withAlpha(green, 0.4) : white(0.1));
    m_tile->setColours(done ? withAlpha(green, 0.15) : white(0.06),
                       done ? withAlpha(green, 0.4) : white(0.12));
    m_tileSymbol->setName(done      ? QStringLiteral("checkmark")
                          : flagged ? QStringLiteral("exclamationmark.triangle.fill")
                          : isASC() ? QStringLiteral("storefront")
                                    : QStringLiteral("doc.text"));
    m_tileSymbol->setColour(done ? green : flagged ? orange() : white(0.7));

    showStatusLines(lines);

    QWidget *const previous = m_actions;
    m_actions = new QWidget(this);
    auto *actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);
    const bool busy = isBusy();
    const bool pushed = exports.appStoreConnect.has_value();
    const bool sending = outcomeIs(&RowExports::appStoreConnect, RowExports::Outcome::sending) ||
                         (!pushed && exports.isSending());
    // What went out can be looked at; a push whose answer never came, in the store.
    const bool pushNotKnown =
        exports.appStoreConnect && RowExports::isNotKnown(exports.appStoreConnect->outcome);
    if (exported || pushNotKnown) {
        const bool link = isGoogleDoc() || pushed;
        ScaleButton *view =
            textButton(QStringLiteral("viewButton"), link ? QStringLiteral("link") : QStringLiteral("folder"),
                       QStringLiteral("View"), false);
        view->setEnabled(!sending);
        connect(view, &QAbstractButton::clicked, this, &ExportCard::viewRequested);
        actions->addWidget(view);
    }
    if (m_item.unitCount() == 0) {
        // Nothing of it is translated: there is nothing to export, only the retry below.
    } else if (isASC()) {
        // A file saved is not a push: the push is offered until the store holds the texts as
        // they are, and the file until either does.
        const bool pushing = outcomeIs(&RowExports::appStoreConnect, RowExports::Outcome::sending);
        if (!isCurrent(&RowExports::appStoreConnect)) {
            actions->addWidget(exportButton(
                QStringLiteral("pushButton"), QStringLiteral("icloud.and.arrow.up"),
                pushing ? QStringLiteral("Pushing...") : QStringLiteral("Push to App Store"), pushing));
            if (!isCurrent(&RowExports::file))
                actions->addWidget(exportAsFileButton());
        }
    } else if (!isCurrent(isGoogleDoc() ? &RowExports::googleDocument : &RowExports::file)) {
        actions->addWidget(exportButton(
            QStringLiteral("exportButton"),
            isGoogleDoc() ? QStringLiteral("doc.text.fill") : QStringLiteral("arrow.down.circle"),
            busy ? QStringLiteral("Exporting...") : QStringLiteral("Export"), busy));
    }
    if (keptKeys) {
        ScaleButton *kept =
            textButton(QStringLiteral("keptKeysButton"), QStringLiteral("exclamationmark.triangle.fill"),
                       QStringLiteral("Unchanged Keys"), false);
        connect(kept, &QAbstractButton::clicked, this, &ExportCard::keptKeysRequested);
        actions->insertWidget(0, kept);
    }
    // A retry sends again what the run could not translate.
    if (m_status.retryOffered && m_item.untranslatedCount > 0 && !busy) {
        ScaleButton *retry = textButton(QStringLiteral("retryButton"), QStringLiteral("arrow.clockwise"),
                                        QStringLiteral("Retry Failed Units"), false);
        connect(retry, &QAbstractButton::clicked, this, &ExportCard::retryRequested);
        actions->insertWidget(0, retry);
    }
    m_actionsLayout->addWidget(m_actions);
    m_actions->show();
    if (!previous)
        return;
    // A focused button that went away would hand the focus on to the next one in the window, and
    // the list would scroll to it: the focus stays in the card, on its first button that takes it.
    // It is marked as it was: a click shows no mark, the keyboard does.
    QWidget *focused = window()->focusWidget();
    if (focused && (focused == previous || previous->isAncestorOf(focused))) {
        if (auto *button = qobject_cast<ScaleButton *>(focused))
            m_focusMarked = button->showsFocusMark();
        QWidget *next = m_actions;
        for (auto *button : m_actions->findChildren<ScaleButton *>()) {
            if (button->isEnabled()) {
                next = button;
                break;
            }
        }
        next->setFocus(m_focusMarked ? Qt::OtherFocusReason : Qt::MouseFocusReason);
    }
    // The clicked button may be the one being replaced: it goes once its click is over.
    previous->hide();
    previous->deleteLater();
}

QList<QWidget *> ExportCard::buttons() const
{
    QList<QWidget *> shown;
    for (int index = 0; index < m_actions->layout()->count(); ++index) {
        if (QWidget *button = m_actions->layout()->itemAt(index)->widget())
            shown.append(button);
    }
    return shown;
}

ScaleButton *ExportCard::textButton(const QString &name, const QString &symbol, const QString &text,
                                    bool busy)
{
    auto *button = new ScaleButton(m_actions);
    button->setObjectName(name);
    button->setLook({brandPrimary(), Qt::transparent, 12});
    button->setEnabled(!busy);
    auto *layout = new QHBoxLayout(button);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(6);
    if (busy)
        layout->addWidget(new ActivityIndicator(Qt::white, 13, button));
    else
        layout->addWidget(new SymbolView(symbol, Qt::white, 13, button));
    auto *label = Theme::label(text, 13, QFont::DemiBold, Qt::white, button);
    label->setObjectName(QStringLiteral("buttonText"));
    layout->addWidget(label);
    return button;
}

ScaleButton *ExportCard::exportButton(const QString &name, const QString &symbol, const QString &text,
                                      bool working)
{
    // What the export needs from the keyring may take as long as its user does to unlock it: the
    // button says so at once, and takes no press meanwhile.
    const bool waits = m_status.waitsForKeyring;
    ScaleButton *button = textButton(
        name, symbol, waits ? QStringLiteral("Waiting for the keyring...") : text, working || waits);
    button->setEnabled(!waits && !isBusy());
    connect(button, &QAbstractButton::clicked, this, &ExportCard::exportRequested);
    return button;
}

ScaleButton *ExportCard::exportAsFileButton()
{
    auto *button = new ScaleButton(m_actions);
    button->setObjectName(QStringLiteral("exportAsFileButton"));
    button->setFixedSize(36, 36);
    button->setLook({white(0.06), white(0.12), 10});
    button->setToolTip(QStringLiteral("Export as file"));
    button->setEnabled(!isBusy());
    auto *layout = new QHBoxLayout(button);
    layout->setContentsMargins(0, 0, 0, 0);
    // While the texts are saved as a file, this button shows the work, not the push beside it.
    const bool pushing = m_status.exports.appStoreConnect &&
                         m_status.exports.appStoreConnect->outcome == RowExports::Outcome::sending;
    if (!button->isEnabled() && !pushing)
        layout->addWidget(new ActivityIndicator(white(0.7), 13, button), 0, Qt::AlignCenter);
    else
        layout->addWidget(new SymbolView(QStringLiteral("arrow.down.circle"), white(0.7), 13, button), 0,
                          Qt::AlignCenter);
    connect(button, &QAbstractButton::clicked, this, &ExportCard::exportAsFileRequested);
    return button;
}
