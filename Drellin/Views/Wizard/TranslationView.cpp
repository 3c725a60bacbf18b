/*
 * Lays out the screen of a running translation and keeps it in step with a TranslationViewModel.
 * The constructor builds the widgets through the build methods, connects the model's change
 * signals to the refresh methods, then runs those once to fill in the first values. The refresh
 * methods read the model again instead of taking values from the signals, so they can run at any
 * time once the widgets exist. User actions go the other way, as calls on the model for retrying,
 * cancelling and dismissing an error, and the screen changes when the model reports back. The
 * first show event starts the run.
 */
#include "TranslationView.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/ViewModels/TranslationViewModel.h"
#include "Drellin/Views/Components/CountLabel.h"
#include "Drellin/Views/Components/Motion.h"
#include "Drellin/Views/Components/ProgressRing.h"
#include "Drellin/Views/Components/Question.h"
#include "Drellin/Views/Components/RoundedBox.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"
#include "Drellin/Views/Wizard/MarqueeCard.h"
#include "Drellin/Views/Wizard/StatTile.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

using namespace BrandColors;

// The order in here matters: the build methods create the widgets that the refresh methods use
// without null checks, so connecting or refreshing earlier would reach null pointers. The model
// must not be null either, as its state is read while connecting.
TranslationView::TranslationView(TranslationViewModel *viewModel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_marqueeStartTime(QDateTime::currentDateTime())
{
    setObjectName(QStringLiteral("translationScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(12);

    auto *upper = new QHBoxLayout;
    upper->setSpacing(12);
    m_marqueeCard = new MarqueeCard(m_viewModel, marqueeItemHeight, marqueeSpeed, this);
    m_marqueeCard->setStartTime(m_marqueeStartTime);
    upper->addWidget(m_marqueeCard, 1);
    upper->addWidget(buildProgressRingCard());
    column->addLayout(upper, 1);

    // The lower row keeps its natural height; the upper row takes the rest.
    auto *lower = new QWidget(this);
    lower->setObjectName(QStringLiteral("lowerRow"));
    lower->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *lowerRow = new QHBoxLayout(lower);
    // No margins of its own, so the right edge of the total units card lines up with that of the
    // ring card in the upper row.
    lowerRow->setContentsMargins(0, 0, 0, 0);
    lowerRow->setSpacing(12);
    lowerRow->addWidget(buildStatTiles(), 1);
    lowerRow->addWidget(buildTotalUnitsCard(), 0, Qt::AlignTop);
    column->addWidget(lower);

    // The four signals share one member pointer type, which lets the list be deduced and one
    // handler serve them. A signal with other parameters would not fit in this list and needs its
    // own connect.
    const auto counts = {
        &TranslationViewModel::completedCountChanged, &TranslationViewModel::inProgressCountChanged,
        &TranslationViewModel::failedCountChanged, &TranslationViewModel::pendingCountChanged};
    for (auto signal : counts) {
        // A count touches more than its tile: the failed count also decides whether the retry
        // button shows and whether the status message is orange, so those two are refreshed along
        // with the numbers.
        connect(m_viewModel, signal, this, [this] {
            refreshCounts();
            refreshButtons();
            refreshRemainingLine();
        });
    }
    connect(m_viewModel, &TranslationViewModel::progressChanged, this, &TranslationView::refreshProgress);
    connect(m_viewModel, &TranslationViewModel::estimatedTimeRemainingChanged, this,
            &TranslationView::refreshRemainingLine);
    connect(m_viewModel, &TranslationViewModel::statusMessageChanged, this,
            &TranslationView::refreshRemainingLine);
    connect(m_viewModel, &TranslationViewModel::translationErrorChanged, this,
            &TranslationView::refreshErrorBanner);
    connect(m_viewModel, &TranslationViewModel::isTranslatingChanged, this, &TranslationView::refreshButtons);
    connect(m_viewModel->state().get(), &WizardState::selectedLanguagesChanged, this,
            &TranslationView::refreshLanguages);
    // New texts start the list again from the first one.
    connect(m_viewModel, &TranslationViewModel::allSourceTextsChanged, this, [this] {
        // The view's copy and the card's are set together, so marqueeStartTime() keeps reporting
        // the time the card was given.
        m_marqueeStartTime = QDateTime::currentDateTime();
        m_marqueeCard->setStartTime(m_marqueeStartTime);
    });

    // Signals report later changes only. These calls show what the model holds already, for
    // instance an error or counts from a run that began before this view was made.
    refreshProgress();
    refreshCounts();
    refreshRemainingLine();
    refreshErrorBanner();
    refreshLanguages();
    refreshButtons();
}

QWidget *TranslationView::buildProgressRingCard()
{
    auto *card = new RoundedBox(white(0.06), white(0.1), 16, this);
    card->setObjectName(QStringLiteral("progressRingCard"));
    // The total units card uses the same width, which makes the two cards form one right-hand
    // column.
    card->setFixedWidth(rightColumnWidth);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    column->addStretch(1);

    m_ring = new ProgressRing(card);
    // The layout sits on the ring itself, so the percentage and its caption are drawn over the
    // ring's centre, held there by the stretches above and below.
    auto *middle = new QVBoxLayout(m_ring);
    middle->setSpacing(4);
    middle->addStretch(1);
    m_percentage = new CountLabel(Theme::font(48, QFont::Medium), Qt::white, QStringLiteral("%"), m_ring);
    m_percentage->setObjectName(QStringLiteral("percentage"));
    middle->addWidget(m_percentage, 0, Qt::AlignHCenter);
    middle->addWidget(Theme::label(QStringLiteral("Overall Progress"), 12, QFont::Normal, white(0.5), m_ring),
                      0, Qt::AlignHCenter);
    middle->addStretch(1);
    column->addWidget(m_ring, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // The banner is created as a child of the view; adding it to this layout moves it under the
    // card.
    column->addWidget(buildErrorBanner());
    m_remainingLine = new QLabel(card);
    m_remainingLine->setObjectName(QStringLiteral("remainingLine"));
    m_remainingLine->setTextFormat(Qt::PlainText);
    m_remainingLine->setAlignment(Qt::AlignCenter);
    // The label owns the effect. refreshRemainingLine() casts the label's effect to this type and
    // uses it unchecked, so it must stay in place and keep this class.
    m_remainingLine->setGraphicsEffect(new QGraphicsOpacityEffect(m_remainingLine));
    column->addWidget(m_remainingLine);
    return card;
}

QWidget *TranslationView::buildErrorBanner()
{
    // The banner and the 12 points below it come and go together.
    m_errorBanner = new QWidget(this);
    m_errorBanner->setObjectName(QStringLiteral("errorBanner"));
    auto *padding = new QVBoxLayout(m_errorBanner);
    padding->setContentsMargins(0, 0, 0, 12);
    auto *banner = new RoundedBox(withAlpha(orange(), 0.1), withAlpha(orange(), 0.3), 10, m_errorBanner);
    padding->addWidget(banner);
    auto *row = new QHBoxLayout(banner);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    // Icon, title and message start empty and are filled by refreshErrorBanner() when there is an
    // error.
    m_errorIcon = new SymbolView(QString(), orange(), 14, banner);
    row->addWidget(m_errorIcon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_errorTitle = Theme::label(QString(), 12, QFont::DemiBold, orange(), banner);
    m_errorTitle->setObjectName(QStringLiteral("errorTitle"));
    texts->addWidget(m_errorTitle);
    m_errorMessage = Theme::label(QString(), 11, QFont::Normal, white(0.6), banner, true);
    m_errorMessage->setObjectName(QStringLiteral("errorMessage"));
    m_errorMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // At most two lines.
    m_errorMessage->setMaximumHeight(m_errorMessage->fontMetrics().lineSpacing() * 2);
    // Resizes of the label reach eventFilter(), which cuts the message again for the new width.
    m_errorMessage->installEventFilter(this);
    texts->addWidget(m_errorMessage);
    row->addLayout(texts, 1);

    auto *close = new ScaleButton(banner, 1.0);
    close->setObjectName(QStringLiteral("dismissErrorButton"));
    close->setFixedSize(16, 16);
    close->setToolTip(QStringLiteral("Dismiss"));
    auto *closeLayout = new QHBoxLayout(close);
    closeLayout->setContentsMargins(0, 0, 0, 0);
    closeLayout->addWidget(new SymbolView(QStringLiteral("xmark"), white(0.4), 10, close), 0,
                           Qt::AlignCenter);
    // The click clears the error in the model and leaves the banner alone; the banner hides when
    // translationErrorChanged leads to refreshErrorBanner().
    connect(close, &QAbstractButton::clicked, this,
            [this] { m_viewModel->setTranslationError(std::nullopt); });
    row->addWidget(close, 0, Qt::AlignVCenter);
    return m_errorBanner;
}

QWidget *TranslationView::buildStatTiles()
{
    auto *tiles = new QWidget(this);
    tiles->setObjectName(QStringLiteral("statTiles"));
    auto *row = new QHBoxLayout(tiles);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // refreshCounts() addresses these tiles by position: 0 completed, 1 in progress, 2 pending, 3
    // failed. Reordering them here means changing the indexes there.
    m_tiles = {
        new StatTile(QStringLiteral("checkmark.circle.fill"), 0, QStringLiteral("Completed"), green(), tiles),
        new StatTile(QStringLiteral("clock.fill"), 0, QStringLiteral("In Progress"), orange(), tiles),
        new StatTile(QStringLiteral("clock.badge"), 0, QStringLiteral("Pending"), white(0.7), tiles),
        new StatTile(QStringLiteral("exclamationmark.triangle.fill"), 0, QStringLiteral("Failed"), red(),
                     tiles)};
    // Equal stretch shares the width among the visible tiles. While the failed tile is hidden the
    // other three take a third each, and a quarter each once it appears. The const view keeps the
    // loop from detaching the list.
    for (StatTile *tile : std::as_const(m_tiles))
        row->addWidget(tile, 1);
    return tiles;
}

QWidget *TranslationView::buildTotalUnitsCard()
{
    const QColor brand = brandPrimary();
    auto *card = new RoundedBox(withAlpha(brand, 0.1), withAlpha(brand, 0.3), 16, this);
    card->setObjectName(QStringLiteral("totalUnitsCard"));
    card->setFixedWidth(rightColumnWidth);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    auto *header = new QVBoxLayout;
    header->setSpacing(4);
    header->addWidget(
        Theme::label(QStringLiteral("Total Units"), 13, QFont::Normal, withAlpha(brand, 0.8), card));
    m_total = new CountLabel(Theme::font(40, QFont::Medium), brand, QString(), card);
    m_total->setObjectName(QStringLiteral("totalUnits"));
    header->addWidget(m_total);
    column->addLayout(header);

    auto *rule = new QFrame(card);
    rule->setFixedHeight(1);
    rule->setStyleSheet(
        QStringLiteral("QFrame { background: %1; border: none; }").arg(css(withAlpha(brand, 0.2))));
    column->addWidget(rule);

    auto *languages = new QWidget(card);
    languages->setObjectName(QStringLiteral("languageRow"));
    // refreshLanguages() empties and refills this layout, and finds the parent for new flags
    // through it, so it has to stay installed on a widget.
    m_languageRow = new QHBoxLayout(languages);
    m_languageRow->setContentsMargins(0, 0, 0, 0);
    m_languageRow->setSpacing(6);
    column->addWidget(languages);

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(8);
    m_retryButton = cardButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Retry Failed Units"),
                               orange(), withAlpha(orange(), 0.15), withAlpha(orange(), 0.3), card);
    m_retryButton->setObjectName(QStringLiteral("retryButton"));
    // Only the jobs that failed run again; finished work is kept.
    connect(m_retryButton, &QAbstractButton::clicked, m_viewModel, &TranslationViewModel::retryFailedUnits);
    buttons->addWidget(m_retryButton);
    m_cancelButton = cardButton(QStringLiteral("xmark"), QStringLiteral("Cancel Translation"), white(0.6),
                                white(0.06), white(0.08), card);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // Cancelling goes through a question first; the run is untouched until that is answered.
    connect(m_cancelButton, &QAbstractButton::clicked, this, &TranslationView::askToCancel);
    buttons->addWidget(m_cancelButton);
    column->addLayout(buttons);
    return card;
}

// Makes a full-width button with its symbol and text centred between two stretches. The caller
// gives it an object name and connects its click.
ScaleButton *TranslationView::cardButton(const QString &symbol, const QString &text, const QColor &foreground,
                                         const QColor &background, const QColor &border, QWidget *parent)
{
    auto *button = new ScaleButton(parent);
    button->setLook({background, border, 12});
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(0, 10, 0, 10);
    row->setSpacing(6);
    row->addStretch(1);
    row->addWidget(new SymbolView(symbol, foreground, 12, button), 0, Qt::AlignVCenter);
    row->addWidget(Theme::label(text, 12, QFont::DemiBold, foreground, button), 0, Qt::AlignVCenter);
    row->addStretch(1);
    return button;
}

void TranslationView::refreshProgress()
{
    m_ring->setProgress(m_viewModel->progress());
}

// The percentage is set here, with the counts, while the ring around it follows progressChanged in
// refreshProgress(). The two can therefore update at different moments.
void TranslationView::refreshCounts()
{
    m_percentage->setValue(m_viewModel->percentageComplete());
    m_total->setValue(m_viewModel->totalCount());
    m_tiles.at(0)->setCount(m_viewModel->completedCount());
    m_tiles.at(1)->setCount(m_viewModel->inProgressCount());
    m_tiles.at(2)->setCount(m_viewModel->pendingCount());
    // The failed units get a tile of their own once there are any; what is still to come stays
    // in view beside them.
    const qint64 failed = m_viewModel->failedCount();
    m_tiles.at(3)->setCount(failed);
    m_tiles.at(3)->setVisible(failed > 0);
}

// Shows one text at a time: the remaining time if the model has an estimate, else the status
// message, else nothing, in which case the label is hidden.
void TranslationView::refreshRemainingLine()
{
    QString text;
    QFont font;
    QColor colour;
    if (const auto &remaining = m_viewModel->estimatedTimeRemaining()) {
        text = *remaining;
        font = Theme::font(13, QFont::Medium);
        colour = white(0.7);
    } else if (!m_viewModel->statusMessage().isEmpty()) {
        text = m_viewModel->statusMessage();
        font = Theme::font(12);
        // With no failed units the message is pale white; from the first failure on it is orange.
        colour = m_viewModel->failedCount() < 1 ? white(0.5) : orange();
    }
    m_remainingLine->setVisible(!text.isEmpty());
    m_remainingLine->setFont(font);
    Theme::setLabelColour(m_remainingLine, colour);
    // Visibility, font and colour are already applied, so a message can turn orange without a new
    // text. Returning here keeps count changes, which call this often, from restarting the fade
    // for an unchanged text.
    if (text == m_remainingLine->text())
        return;
    // An empty text is stored too, so a message that goes away and comes back counts as new and
    // fades in again.
    m_remainingLine->setText(text);
    // A new text fades in with the progress curve, whatever the reduce-motion setting.
    auto *effect = static_cast<QGraphicsOpacityEffect *>(m_remainingLine->graphicsEffect());
    // Opacity runs from 0.3 at t = 0 through 0.65 at t = 0.5 to 1.0 at t = 1, so the new text is
    // readable from the start.
    Motion::play(
        m_remainingLine, AppAnimation::progress(), [effect](qreal t) { effect->setOpacity(0.3 + 0.7 * t); },
        {}, false);
}

void TranslationView::refreshErrorBanner()
{
    const auto &error = m_viewModel->translationError();
    m_errorBanner->setVisible(error.has_value());
    // Without an error the old texts stay in the hidden banner; they are replaced before the next
    // error is seen.
    if (!error)
        return;
    m_errorIcon->setName(error->iconName());
    m_errorTitle->setText(error->title());
    // The tooltip carries the whole message, since the label may show a shortened one.
    m_errorMessage->setToolTip(error->message());
    fitErrorMessage();
}

// Starts from the model's message, not the label's text, which may already be cut. That way a
// wider label gets back words that a narrower one had dropped.
void TranslationView::fitErrorMessage()
{
    // At most two lines; the second ends in an ellipsis when the message is longer.
    const QString message =
        m_viewModel->translationError() ? m_viewModel->translationError()->message() : QString();
    const int width = m_errorMessage->width();
    QString shown = message;
    // Before the label has a width there is nothing to measure against, so the message is set
    // whole and fitted on a later resize.
    if (width > 0) {
        QTextLayout layout(message, m_errorMessage->font());
        layout.beginLayout();
        int lines = 0;
        qsizetype secondLineStart = -1;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            if (++lines == 2)
                secondLineStart = line.textStart();
        }
        layout.endLayout();
        // If a message needs four lines and the second starts at character 40, the first 40
        // characters are kept and everything from there on is elided to one line's width.
        // Simplifying turns line breaks in that remainder into spaces, so it is measured as a
        // single line.
        if (lines > 2) {
            const QString rest = message.mid(secondLineStart).simplified();
            shown = message.left(secondLineStart) +
                    m_errorMessage->fontMetrics().elidedText(rest, Qt::ElideRight, width);
        }
    }
    m_errorMessage->setText(shown);
}

void TranslationView::refreshLanguages()
{
    // takeAt() hands over the layout item but deletes neither it nor its widget, so both are
    // deleted here. The closing stretch has no widget, and deleting null does nothing.
    while (QLayoutItem *item = m_languageRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<Constants::Language> languages = m_viewModel->selectedLanguages();
    QWidget *row = m_languageRow->parentWidget();
    // With 11 languages and a limit of 8, this adds eight flags and the label below reads "+3".
    // With exactly 8 there is no label.
    for (qsizetype i = 0; i < std::min<qsizetype>(shownFlags, languages.size()); ++i) {
        QLabel *flag = Theme::flag(languages.at(i), 18, row);
        flag->setObjectName(QStringLiteral("languageFlag"));
        flag->setToolTip(Constants::name(languages.at(i)));
        m_languageRow->addWidget(flag);
    }
    if (languages.size() > shownFlags) {
        auto *more = Theme::label(QStringLiteral("+") + QString::number(languages.size() - shownFlags), 11,
                                  QFont::Medium, white(0.5), row);
        more->setObjectName(QStringLiteral("moreLanguages"));
        m_languageRow->addWidget(more);
    }
    // Keeps the flags to the left. It is an item of the layout as well, so the next refresh
    // removes it with the rest.
    m_languageRow->addStretch(1);
}

void TranslationView::refreshButtons()
{
    // Depends on both the failed count and the running state, which is why the count signals and
    // isTranslatingChanged both lead here.
    m_retryButton->setVisible(m_viewModel->failedCount() >= 1 && !m_viewModel->isTranslating());
}

void TranslationView::askToCancel()
{
    // Stays true from here until the question is answered, with either answer.
    m_showCancelConfirmation = true;
    // What the run has finished stays in the working files; a later run sends only the rest.
    auto *question = new Question(
        QStringLiteral("cancelTranslationAlert"), QStringLiteral("Cancel Translation?"),
        QStringLiteral("The finished translations are kept, and the next run translates only what is missing. "
                       "You'll return to the language selection step."),
        QStringLiteral("Continue Translating"), QStringLiteral("Cancel"), this);
    // The flag is reset before cancelTranslation() is called, so whatever reacts to the cancelling
    // already sees the question as closed.
    connect(question, &Question::answered, this, [this](bool cancel) {
        m_showCancelConfirmation = false;
        if (cancel)
            m_viewModel->cancelTranslation();
    });
    question->open();
}

// Starting here and not in the constructor means that a screen built but not yet shown starts no
// run. Qt sends this event on every show, hence the check on the model below.
void TranslationView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only a model that has never run is started: showing the screen again, or after the run
    // has ended, must not translate the same files a second time.
    if (!m_viewModel->isTranslating() && !m_viewModel->translationTask())
        m_viewModel->startTranslation();
}

bool TranslationView::eventFilter(QObject *watched, QEvent *event)
{
    // The message's width is known only once the banner is laid out.
    if (watched == m_errorMessage && event->type() == QEvent::Resize)
        fitErrorMessage();
    // The resize is only observed; passing it on lets the label handle it as usual.
    return QWidget::eventFilter(watched, event);
}

void TranslationView::paintEvent(QPaintEvent *)
{
    // A plain QWidget subclass paints no background by itself, so the whole area is filled here.
    // The temporary painter ends with the statement, before the child widgets are painted.
    QPainter(this).fillRect(rect(), grey(0.11));
}
