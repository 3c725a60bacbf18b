#pragma once

#include <QString>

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
        connectionError
    };

    constexpr TranslationErrorType(Kind kind)
        : m_kind(kind)
    {}
    static TranslationErrorType unknown(QString text)
    {
        return TranslationErrorType(Kind::unknown, std::move(text));
    }

    Kind kind() const { return m_kind; }
    // The message to show for `unknown`; empty for every other case.
    const QString &text() const { return m_text; }

    bool operator==(const TranslationErrorType &) const = default;

private:
    TranslationErrorType(Kind kind, QString text)
        : m_kind(kind)
        , m_text(std::move(text))
    {}

    Kind m_kind;
    QString m_text;
};
