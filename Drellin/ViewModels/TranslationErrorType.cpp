/*
 * Turns exceptions from language-model work into classes with a title, message, icon and buttons
 * that a screen can show. An exception first passes through errorTexts, which reduces it to a
 * domain, a code and texts; classify and the predicates then choose by domain and code. combined
 * and followedBy merge several failures into one value. Both depend on what m_text means: for
 * unknown, unchecked and keyring it is the whole message, for the other kinds it is what follows
 * the fixed message.
 */
#include "Drellin/ViewModels/TranslationErrorType.h"

#include "Platform/Keychain.h"
#include "Platform/LirnError.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The translation service's error domain, and its codes for the errors OpenAI's answer explains
// (the service's PythonHelperError cases from 4 on).
constexpr QStringView serviceDomain = u"Parlvane.PythonHelperError";
// What the service puts before a worker's own message.
constexpr QStringView serviceMessagePrefix = u"Python helper error: ";

// Codes outside 4 to 9 give nothing, so classify falls back to the error's own text for them.
// Codes 0, 1 and 3 get their wording in whatHappened instead.
std::optional<TranslationErrorType::Kind> serviceKind(int code)
{
    switch (code) {
    case 4:
        return TranslationErrorType::Kind::apiKey;
    case 5:
        return TranslationErrorType::Kind::insufficientCredits;
    case 6:
        return TranslationErrorType::Kind::rateLimited;
    case 7:
        return TranslationErrorType::Kind::serverError;
    case 8:
        return TranslationErrorType::Kind::connectionError;
    case 9:
        return TranslationErrorType::Kind::noAnswer;
    default:
        return std::nullopt;
    }
}

// Counted by firstGraphemes in user-perceived characters, not UTF-16 units, and applied only to
// the unknown errors that classify makes.
constexpr qsizetype maximumMessageLength = 200;

// The keychain's error domain.
constexpr QStringView keychainDomain = u"KeychainError";

// What the keyring did when the OpenAI key was asked for; with `whatToDo`, what the user does
// about it, `again` (pressing the button that offers the work again) once the keyring answers.
QString keyringWords(int code, const QString &description, bool whatToDo, QStringView again = u"press Retry")
{
    // ErrorTexts carries the code as a plain int, so the enum values are cast for the comparison.
    // Any code other than these two is worded as a refusal, the one case that quotes the
    // description.
    const bool noAnswer = code == int(KeychainError::Code::NoAnswer);
    const bool locked = code == int(KeychainError::Code::Locked);
    QString what;
    if (noAnswer)
        what = u"The keyring did not answer when Lirn Translate asked for the OpenAI key"_s;
    else if (locked)
        what = u"The keyring is locked, so Lirn Translate could not read the OpenAI key"_s;
    else
        what = u"The keyring refused when Lirn Translate asked for the OpenAI key ("_s % description % u')';
    if (!whatToDo)
        return what;
    // With a locked keyring and the default `again`, the text ends "Unlock it, then press Retry."
    // The callers that pass their own `again` replace only those last words.
    return what % (noAnswer || locked ? u". Unlock it, then "_s : u". Make sure a keyring is running and unlocked, then "_s) %
           again % u'.';
}

// The first `count` user-perceived characters of the text.
QString firstGraphemes(const QString &text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    while (seen < count) {
        // toNextBoundary gives -1 when no boundary is left, so a text shorter than `count`
        // characters, or an empty one, comes back whole.
        if (finder.toNextBoundary() < 0)
            return text;
        ++seen;
    }
    // The position is a grapheme boundary, so the cut splits no surrogate pair and parts no letter
    // from its combining marks.
    return text.left(finder.position());
}

} // namespace

namespace {

// Read in both directions, by rawValue and kindFromRawValue, so each kind and each name may appear
// once. Changing a name makes values stored under the old one unreadable, and a kind without an
// entry would get an empty name.
constexpr std::pair<TranslationErrorType::Kind, QStringView> kindNames[] = {
    {TranslationErrorType::Kind::unknown, u"unknown"},
    {TranslationErrorType::Kind::apiKey, u"apiKey"},
    {TranslationErrorType::Kind::rateLimited, u"rateLimited"},
    {TranslationErrorType::Kind::insufficientCredits, u"insufficientCredits"},
    {TranslationErrorType::Kind::serverError, u"serverError"},
    {TranslationErrorType::Kind::connectionError, u"connectionError"},
    {TranslationErrorType::Kind::noAnswer, u"noAnswer"},
    {TranslationErrorType::Kind::unchecked, u"unchecked"},
    {TranslationErrorType::Kind::keyring, u"keyring"},
};

} // namespace

QString TranslationErrorType::rawValue(Kind kind)
{
    for (const auto &[named, name] : kindNames) {
        if (named == kind)
            return name.toString();
    }
    return {};
}

std::optional<TranslationErrorType::Kind> TranslationErrorType::kindFromRawValue(const QString &raw)
{
    for (const auto &[kind, name] : kindNames) {
        if (name == raw)
            return kind;
    }
    return std::nullopt;
}

// There is no default case, so a compiler that checks switches over enums can point out a new Kind
// without a title. The titles also appear inside longer texts: combined puts them before the
// further messages, and retranslatedUnchecked ends with one.
QString TranslationErrorType::title() const
{
    switch (m_kind) {
    case Kind::unknown:
        return u"Translation Error"_s;
    case Kind::apiKey:
        return u"API Key Required"_s;
    case Kind::rateLimited:
        return u"Rate Limit Reached"_s;
    case Kind::insufficientCredits:
        return u"Insufficient Credits"_s;
    case Kind::serverError:
        return u"Server Error"_s;
    case Kind::connectionError:
        return u"Connection Error"_s;
    case Kind::noAnswer:
        return u"No Answer from OpenAI"_s;
    case Kind::unchecked:
        return u"Quality Not Checked"_s;
    case Kind::keyring:
        return u"Keyring Unavailable"_s;
    }
    return {};
}

// The count picks the wording: (3, 3) gives "all 3 units", (1, 1) "the unit" and (1, 5) "1 of the
// 5 units". The pronouns follow `units` alone, so (1, 5) still says "it" and "Its translation is".
TranslationErrorType TranslationErrorType::unchecked(qint64 units, qint64 translated)
{
    const bool one = units == 1;
    QString which = u"all "_s % QString::number(units) % u" units"_s;
    if (units < translated)
        which = QString::number(units) % u" of the "_s % QString::number(translated) % u" units"_s;
    else if (one)
        which = u"the unit"_s;
    return TranslationErrorType(
        Kind::unchecked,
        u"The quality check failed for "_s % which % u" this run translated: OpenAI gave "_s %
            (one ? u"it"_s : u"them"_s) % u" no score. "_s %
            (one ? u"Its translation is"_s : u"Their translations are"_s) % u" kept; read "_s %
            (one ? u"it"_s : u"them"_s) % u" in the review before you export."_s);
}

// message, combined and followedBy branch on this to decide whether m_text replaces the fixed
// message or follows it. A new kind that carries its whole wording in m_text has to be listed
// here.
bool TranslationErrorType::isOwnText() const
{
    return m_kind == Kind::unknown || m_kind == Kind::unchecked || m_kind == Kind::keyring;
}

QString TranslationErrorType::message() const
{
    if (isOwnText() && !m_text.isEmpty())
        return m_text;
    // A keyring error without text passes this line and gets its fixed sentence from ownMessage
    // below. That happens when only the kind is known, as with one built from the Kind alone.
    if (m_kind == Kind::unknown || m_kind == Kind::unchecked)
        return u"An unexpected error occurred. Try again."_s;
    return m_text.isEmpty() ? ownMessage() : ownMessage() % u"\n\n"_s % m_text;
}

QString TranslationErrorType::ownMessage() const
{
    switch (m_kind) {
    case Kind::unknown:
        return m_text;
    case Kind::apiKey:
        return u"Please add a valid OpenAI API key in Settings to continue."_s;
    case Kind::rateLimited:
        return u"You've hit the OpenAI rate limit. Wait a minute and try again, or upgrade your API plan."_s;
    case Kind::insufficientCredits:
        return u"Your OpenAI account has run out of credits. Add credits at "
               u"platform.openai.com/account/billing."_s;
    case Kind::serverError:
        return u"OpenAI's servers are temporarily unavailable. Try again in a few minutes."_s;
    case Kind::connectionError:
        return u"Could not connect to OpenAI. Check your internet connection and try again."_s;
    case Kind::noAnswer:
        return u"OpenAI accepted the request but sent no answer. Try again in a few minutes."_s;
    case Kind::unchecked:
        return m_text;
    case Kind::keyring:
        // A failure the session recorded keeps its class, not what the keyring said.
        return u"Lirn Translate could not read the OpenAI key from the keyring. Unlock it, then press Retry."_s;
    }
    return {};
}

QString TranslationErrorType::iconName() const
{
    switch (m_kind) {
    case Kind::unknown:
        return u"exclamationmark.triangle.fill"_s;
    case Kind::apiKey:
        return u"key.fill"_s;
    case Kind::rateLimited:
        return u"clock.badge.exclamationmark"_s;
    case Kind::insufficientCredits:
        return u"creditcard.trianglebadge.exclamationmark"_s;
    case Kind::serverError:
        return u"server.rack"_s;
    case Kind::connectionError:
        return u"wifi.exclamationmark"_s;
    case Kind::noAnswer:
        return u"exclamationmark.bubble"_s;
    case Kind::unchecked:
        return u"sparkle.magnifyingglass"_s;
    case Kind::keyring:
        return u"key.fill"_s;
    }
    return {};
}

// apiKey is excluded from showRetryButton, so no error offers both buttons; insufficientCredits
// and unchecked offer neither.
bool TranslationErrorType::showSettingsButton() const
{
    return m_kind == Kind::apiKey;
}

bool TranslationErrorType::showRetryButton() const
{
    // Nothing of a run whose units were all translated waits for a retry.
    return m_kind != Kind::apiKey && m_kind != Kind::insufficientCredits && m_kind != Kind::unchecked;
}

TranslationErrorType TranslationErrorType::classify(const ErrorTexts &texts)
{
    // A recognised service code yields the kind alone, without the error's text. Other service
    // codes fall through and become unknown with their description.
    if (texts.domain == serviceDomain) {
        if (const auto kind = serviceKind(texts.code))
            return TranslationErrorType(*kind);
    }
    if (texts.domain == keychainDomain)
        return TranslationErrorType(Kind::keyring,
                                    keyringWords(texts.code, texts.localizedDescription, true));
    // Keys are masked: a key must never reach the message.
    QString source = maskSecrets(texts.localizedDescription);
    // "(null)" marks an error without a real description. errorTexts leaves userInfoStrings empty,
    // so for exceptions the printed form takes its place.
    if (source.contains(u"(null)")) {
        const QString userInfo = maskSecrets(texts.userInfoStrings.join(u' '));
        source = userInfo.isEmpty() ? maskSecrets(texts.description) : userInfo;
    }
    // Cutting comes after masking: a key cut to fewer than 12 characters after "sk-" would no
    // longer match the pattern in maskSecrets. An empty source stays empty, and message then shows
    // its general sentence.
    return unknown(firstGraphemes(source, maximumMessageLength));
}

std::optional<TranslationErrorType> TranslationErrorType::combined(const QList<TranslationErrorType> &errors)
{
    // What the user must act on comes first: the key and the credits, then faults of this
    // computer or of a document, then what passes by itself.
    static constexpr Kind bySeriousness[] = {
        Kind::keyring,         Kind::apiKey,      Kind::insufficientCredits,
        Kind::unknown,         Kind::serverError, Kind::rateLimited,
        Kind::connectionError, Kind::noAnswer,    Kind::unchecked};
    // Going through the kinds in order sorts the errors, and errors of one kind keep their given
    // order. For rateLimited, apiKey, rateLimited the result is apiKey, rateLimited. A kind
    // missing from bySeriousness would be dropped without a trace.
    QList<TranslationErrorType> distinct;
    for (const Kind kind : bySeriousness) {
        for (const TranslationErrorType &error : errors) {
            if (error.kind() == kind && !distinct.contains(error))
                distinct.append(error);
        }
    }
    if (distinct.isEmpty())
        return std::nullopt;
    QStringList further;
    for (qsizetype index = 1; index < distinct.size(); ++index)
        further.append(QString(distinct.at(index).title() % u": "_s % distinct.at(index).message()));
    TranslationErrorType first = distinct.first();
    if (further.isEmpty())
        return first;
    // For an own-text kind message() returns m_text alone, so the first error's message has to be
    // folded in here. For the others message() puts the fixed message in front by itself, and
    // adding it here would show it twice.
    first.m_text =
        first.isOwnText() ? first.message() % u"\n\n"_s % further.join(u"\n\n"_s) : further.join(u"\n\n"_s);
    return first;
}

TranslationErrorType TranslationErrorType::classify(const std::exception &error)
{
    return classify(errorTexts(error));
}

TranslationErrorType TranslationErrorType::classify(const std::exception_ptr &error)
{
    return classify(errorTexts(error));
}

TranslationErrorType TranslationErrorType::classifyUnitRetranslation(const std::exception_ptr &error)
{
    const ErrorTexts texts = errorTexts(error);
    // Its card offers no Retry: the unit is retranslated again from the review.
    if (texts.domain == keychainDomain)
        return TranslationErrorType(
            Kind::keyring, keyringWords(texts.code, texts.localizedDescription, true, u"retranslate the unit again"));
    return classify(texts);
}

TranslationErrorType TranslationErrorType::classifyBackTranslation(const std::exception_ptr &error)
{
    const ErrorTexts texts = errorTexts(error);
    // Tested ahead of classify, whose wording for the same failure ends in "press Retry".
    if (texts.domain == keychainDomain)
        return TranslationErrorType(Kind::keyring, keyringWords(texts.code, texts.localizedDescription, true,
                                                                u"open the unit again"));
    return classify(texts);
}

bool TranslationErrorType::isKeyringFailure(const std::exception_ptr &error)
{
    return errorTexts(error).domain == keychainDomain;
}

bool TranslationErrorType::isKeyringWaiting(const std::exception_ptr &error)
{
    const ErrorTexts texts = errorTexts(error);
    // The domain is tested first because a code has meaning only within its domain: the same
    // number from the service is another failure.
    return texts.domain == keychainDomain && KeychainError::waitsForItsUser(texts.code);
}

QString TranslationErrorType::waitingForKeyring()
{
    return u"Waiting for the keyring to give the OpenAI key\u2026"_s;
}

QString TranslationErrorType::retranslating(bool waitsForKeyring)
{
    return waitsForKeyring ? waitingForKeyring() : u"Retranslating..."_s;
}

// Gives "Retranslated, Quality Not Checked"; building on title() keeps the words equal to those of
// a whole run.
QString TranslationErrorType::retranslatedUnchecked()
{
    return u"Retranslated, "_s % TranslationErrorType(Kind::unchecked).title();
}

bool TranslationErrorType::isProviderUnreachable(const std::exception_ptr &error)
{
    const ErrorTexts texts = errorTexts(error);
    if (texts.domain != serviceDomain)
        return false;
    const std::optional<Kind> kind = serviceKind(texts.code);
    // A code that serviceKind does not know gives an empty optional, which equals neither kind, so
    // the result is false. Rate limits and server errors are false too, since there OpenAI did
    // answer.
    return kind == Kind::connectionError || kind == Kind::noAnswer;
}

QString TranslationErrorType::whatHappened(const std::exception_ptr &error)
{
    const ErrorTexts texts = errorTexts(error);
    if (texts.domain == serviceDomain) {
        switch (texts.code) {
        case 0:
            return u"The translation helper could not be started"_s;
        case 1:
            return u"The translation helper stopped unexpectedly"_s;
        case 3:
            return u"The translation helper gave an answer that could not be read"_s;
        default:
            // The worker's message, which it writes for the user, after the service's prefix.
            if (texts.localizedDescription.startsWith(serviceMessagePrefix))
                return maskSecrets(texts.localizedDescription.mid(serviceMessagePrefix.size()));
            // Leaves only the switch; a service message without the prefix then reaches the masked
            // description at the end.
            break;
        }
    }
    if (texts.domain == keychainDomain)
        return keyringWords(texts.code, texts.localizedDescription, false);
    return maskSecrets(texts.localizedDescription);
}

// Works on a copy. Own-text kinds start from message() rather than m_text, so that an empty text
// still contributes its general sentence before the added one.
TranslationErrorType TranslationErrorType::followedBy(const QString &text) const
{
    TranslationErrorType followed = *this;
    if (isOwnText())
        followed.m_text = message() % u"\n\n"_s % text;
    else if (m_text.isEmpty())
        followed.m_text = text;
    else
        followed.m_text = m_text % u"\n\n"_s % text;
    return followed;
}

// Only LirnError carries a domain and a code. Any other exception keeps an empty domain, so it
// matches neither the service nor the keychain and classifies as unknown. The description is
// masked by printedForm, while localizedDescription is copied as given.
TranslationErrorType::ErrorTexts TranslationErrorType::errorTexts(const std::exception &error)
{
    ErrorTexts texts;
    texts.description = printedForm(error);
    if (const auto *lirnError = dynamic_cast<const LirnError *>(&error)) {
        texts.localizedDescription = lirnError->description();
        texts.domain = lirnError->domain();
        texts.code = lirnError->code();
    } else
        texts.localizedDescription = QString::fromUtf8(error.what());
    return texts;
}

TranslationErrorType::ErrorTexts TranslationErrorType::errorTexts(const std::exception_ptr &error)
{
    // Rethrowing a null exception_ptr is undefined, so it is answered here with empty texts.
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &caught) {
        return errorTexts(caught);
    } catch (...) {
        // Something thrown that is no std::exception has nothing to read. Its "(null)" makes
        // classify use the printed form instead.
        return ErrorTexts{u"Error Domain=unknown Code=0 \"(null)\""_s, u"(null)"_s, {}, u"unknown"_s, 0};
    }
}

QString TranslationErrorType::printedForm(const std::exception &error)
{
    if (const auto *lirnError = dynamic_cast<const LirnError *>(&error)) {
        return maskSecrets(u"Error Domain="_s % lirnError->domain() % u" Code="_s %
                           QString::number(lirnError->code()) % u" \""_s % lirnError->description() % u'"');
    }
    return maskSecrets(u"Error Domain=std::exception Code=0 \""_s % QString::fromUtf8(error.what()) % u'"');
}

QString TranslationErrorType::printedForm(const std::exception_ptr &error)
{
    return errorTexts(error).description;
}

// Takes its own copy, so the caller's text stays as it was. Masking twice changes nothing more,
// because the three stars after "sk-" are too short to match again; classify relies on this when
// it masks an already masked description.
QString TranslationErrorType::maskSecrets(QString text)
{
    static const QRegularExpression apiKey(u"sk-[A-Za-z0-9_\\-*.]{12,}"_s);
    static const QRegularExpression bearer(u"(bearer\\s+)\\S+"_s, QRegularExpression::CaseInsensitiveOption);
    text.replace(apiKey, u"sk-***"_s);
    // \1 puts back the word and its spacing as written. A key after it is replaced twice: "Bearer
    // sk-..." becomes "Bearer sk-***" and then "Bearer ***".
    text.replace(bearer, u"\\1***"_s);
    return text;
}
