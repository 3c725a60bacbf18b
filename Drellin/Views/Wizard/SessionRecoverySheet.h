#pragma once

#include "Drellin/Models/TranslationSession.h"
#include "Drellin/Services/TranslationSessionManager.h"
#include "Drellin/Views/Components/RoundedBox.h"

#include <QStringList>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class ScaleButton;

// The card that offers to resume an unfinished translation: when it was last worked on, how
// many documents and which languages it holds, how far it got, and two buttons. It only reports
// which button was pressed; the wizard decides what continuing and discarding do.
class SessionRecoverySheet : public RoundedBox
{
    Q_OBJECT

public:
    SessionRecoverySheet(TranslationSession session, std::function<void()> onContinue,
                         std::function<void()> onDiscard, QWidget *parent = nullptr);
    // The card for a session whose own file could not be read: when it was saved, the documents
    // and languages whose working files were found, that it cannot be continued, and "Keep for
    // Now" (the answer that loses nothing) beside Discard.
    SessionRecoverySheet(const TranslationSessionManager::DamagedSession &found, std::function<void()> onKeep,
                         std::function<void()> onDiscard, QWidget *parent = nullptr);

    const TranslationSession &session() const { return m_session; }

    // What the card tells once the session's records and working files have been read again.
    struct Standing
    {
        // How far it got; none when the stored figure stands.
        std::optional<double> progress;
        // The documents and languages whose working file is gone from the data folder, as the run
        // names them: "“guide.md” (German)"; those whose working file cannot be read; and those
        // whose working file was built again and is not translated yet.
        QStringList missing;
        QStringList unreadable;
        QStringList rebuilt;
        // The export step's rows, those not exported and those exported incomplete, counted as
        // the step counts them on the saved files as they are now; not counted when nothing went out.
        bool exportsCounted{false};
        qsizetype rows{0};
        qsizetype notExported{0};
        qsizetype exportedIncomplete{0};
        // The folders of saved files that have not been looked at yet; the rows saved there are
        // neither of the two counts until their folder answers.
        QStringList checking;
    };
    void showStanding(const Standing &standing);
    // "Continue Translation" ("Keep for Now" for a damaged session), the answer that loses nothing.
    QAbstractButton *continueButton() const { return m_continue; }

    // The card's derived texts.
    static QString dateText(const QDateTime &time);
    // The documents of the session as the export step counts them: the App Store texts, a file
    // for each field, are one.
    static qsizetype documentCount(const TranslationSession &session);
    // How far the session got, as the whole percentage the card shows.
    static qint64 wholePercent(const TranslationSession &session);
    // What the card says of the session: how far it got and, when something went out, how many
    // of its files are not exported and how many went out incomplete (known once `standing`
    // counted them; until then, that its saved files are being checked), and which folders of
    // saved files it is still checking.
    static QString explanationText(const TranslationSession &session,
                                   const std::optional<Standing> &standing = std::nullopt);
    // The documents whose working file is gone, and what that means; empty when none is.
    static QString missingText(const Standing &standing);
    static QString damagedExplanationText(const QDateTime &savedAt);
    static QString filesText(const TranslationSession &session);
    static QString languagesText(const TranslationSession &session);
    static QString progressText(const TranslationSession &session);

private:
    SessionRecoverySheet(TranslationSession session, bool damaged, std::function<void()> onContinue,
                         std::function<void()> onDiscard, QWidget *parent);
    void fitHeight();

    TranslationSession m_session;
    std::function<void()> m_onContinue;
    std::function<void()> m_onDiscard;
    QAbstractButton *m_continue{nullptr};
    QLabel *m_progress{nullptr};
    QLabel *m_explanation{nullptr};
    QLabel *m_missing{nullptr};
};
