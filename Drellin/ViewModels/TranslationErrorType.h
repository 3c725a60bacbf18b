#pragma once

#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

// The user-facing class of a failed piece of language-model work. Two values are equal when
// they are the same case; two `unknown` values only when their texts are equal.
class TranslationErrorType
{
public:
    enum class Kind : quint8 {
        unknown,
        apiKey,
        rateLimited,
        insufficientCredits,
        serverError,
        // No connection to OpenAI could be made.
        connectionError,
        // OpenAI took the request and never answered it.
        noAnswer,
        // The units were translated, but OpenAI could not score some or all of them.
        unchecked,
        // The keyring gave no OpenAI key: it did not answer, stayed locked or refused.
        keyring
    };

    // What classification looks at, as the error gives it.
    struct ErrorTexts
    {
        // The printed form: domain or type, code and description.
        QString description;
        QString localizedDescription;
        // The string values of the error's extra information, in its own order.
        QStringList userInfoStrings;
        // Who raised the error and its code there.
        QString domain;
        int code{0};
    };

    constexpr TranslationErrorType(Kind kind)
        : m_kind(kind)
    {}
    static TranslationErrorType unknown(QString text)
    {
        return TranslationErrorType(Kind::unknown, std::move(text));
    }
    // `units` of the `translated` units of a run have no score: their quality check could not be
    // made.
    static TranslationErrorType unchecked(qint64 units, qint64 translated);

    Kind kind() const { return m_kind; }
    // The name a case is stored by ("apiKey", "rateLimited", ...), and the case a stored name
    // gives; none for a name no case has.
    static QString rawValue(Kind kind);
    static std::optional<Kind> kindFromRawValue(const QString &raw);
    // The message to show for `unknown`; for every other case what follows its own message (the
    // other classes of a combined error), mostly empty.
    const QString &text() const { return m_text; }

    QString title() const;
    QString message() const;
    // The symbol name of the case; the screens map it to an icon of the theme.
    QString iconName() const;
    bool showSettingsButton() const;
    bool showRetryButton() const;

    // The translation service's code for what OpenAI answered decides the class; every other
    // error is `unknown` with its own text as written. Texts are never searched for words: they
    // may quote the user's documents. Pure and callable from any thread.
    static TranslationErrorType classify(const ErrorTexts &texts);
    static TranslationErrorType classify(const std::exception &error);
    // A null pointer classifies as an error without any text.
    static TranslationErrorType classify(const std::exception_ptr &error);

    // True when the service says OpenAI could not be reached at all (no connection) or took the
    // requests and stopped answering. Every later request to it would wait for the same silence.
    static bool isProviderUnreachable(const std::exception_ptr &error);
    // True when the keyring gave no key for the work: nothing was sent, and nothing more of the
    // same work gets a key until the user sees to the keyring.
    static bool isKeyringFailure(const std::exception_ptr &error);
    // The class of a unit's retranslation that failed: as classify(), a keyring that gave no key
    // said with what the user does about it there.
    static TranslationErrorType classifyUnitRetranslation(const std::exception_ptr &error);
    // The same for a back-translation of a saved edit, asked for again when the unit is opened.
    static TranslationErrorType classifyBackTranslation(const std::exception_ptr &error);
    // True when the keyring is locked or did not answer: it runs, and may well hold the key.
    static bool isKeyringWaiting(const std::exception_ptr &error);
    // What work that waits for the keyring to give the OpenAI key says meanwhile (a locked keyring
    // waits for its user to unlock it).
    static QString waitingForKeyring();
    // What a retranslation under way says: "Retranslating...", or that it waits for the keyring.
    static QString retranslating(bool waitsForKeyring);
    // What a unit retranslated says when OpenAI gave its new text no score, in the words of a
    // run whose units were not judged.
    static QString retranslatedUnchecked();

    // What happened to a piece of work that failed as a whole, in words its user can act on: the
    // worker's own message (OpenAI's answer, a time-out), what became of the service's helper
    // ("The translation helper stopped unexpectedly"), or any other error's description; never a
    // traceback or a worker's output, and no key.
    static QString whatHappened(const std::exception_ptr &error);

    // This error with `text` after its message.
    TranslationErrorType followedBy(const QString &text) const;

    static ErrorTexts errorTexts(const std::exception &error);
    static ErrorTexts errorTexts(const std::exception_ptr &error);
    // How an error is printed in failure lines: "Error Domain=<domain> Code=<code> "<text>"",
    // with anything that looks like an API key masked.
    static QString printedForm(const std::exception &error);
    static QString printedForm(const std::exception_ptr &error);

    // One error for several failures of a run: each distinct class once, the one that most needs
    // the user first (a rejected key before a time-out); it gives the case, and the message goes
    // on with the others' titles and messages. Nothing for an empty list.
    static std::optional<TranslationErrorType> combined(const QList<TranslationErrorType> &errors);

    // Replaces anything that looks like an OpenAI API key or a bearer token, so that error texts
    // can be shown and logged.
    static QString maskSecrets(QString text);

    bool operator==(const TranslationErrorType &) const = default;

private:
    TranslationErrorType(Kind kind, QString text)
        : m_kind(kind)
        , m_text(std::move(text))
    {}

    // The message of the case alone.
    QString ownMessage() const;
    // Whether the whole message is the error's text.
    bool isOwnText() const;

    Kind m_kind;
    QString m_text;
};
