#pragma once

#include <QString>

#include <exception>

// The common base of every error the project throws or passes on. Each service has its own
// error type deriving from this one (its own enumeration of cases and its user-visible text);
// the domain and code are what crosses the service link.
class LirnError : public std::exception
{
public:
    LirnError(QString domain, int code, QString description);

    const QString &domain() const { return m_domain; }
    int code() const { return m_code; }
    const QString &description() const { return m_description; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_domain;
    int m_code{0};
    QString m_description;
    QByteArray m_what;
};
