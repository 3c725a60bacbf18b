#pragma once

#include "Platform/LirnError.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The error of every App Store Connect operation, with the texts the settings and export screens show.
class AppStoreConnectError : public LirnError
{
public:
    enum class Case {
        apiError,
        notConfigured,
        invalidPrivateKey,
        noVersionFound,
        invalidResponse,
        // A request that changes nothing got no answer in time.
        noAnswer,
        // A write got no answer in time: whether the store took it is not known.
        writeNotAnswered,
        // A success status over a web page, as a network's sign-in page answers.
        webPage,
        // A success status over something other than the store's data.
        answeredWithoutData,
        // The same for a write: the store answered it, so whether it took it is not known.
        writeAnsweredWithoutData,
    };

    static AppStoreConnectError apiError(qint64 statusCode, const QString &summary,
                                         const std::optional<QString> &detail);
    static AppStoreConnectError notConfigured();
    static AppStoreConnectError invalidPrivateKey();
    static AppStoreConnectError noVersionFound();
    static AppStoreConnectError invalidResponse();
    static AppStoreConnectError noAnswer();
    static AppStoreConnectError writeNotAnswered();
    static AppStoreConnectError webPage();
    // A success status over something other than the store's data, for a write (`write`) or not.
    static AppStoreConnectError answeredWithoutData(bool write);

    // Reads the service's error body of a failed request into an apiError.
    static AppStoreConnectError fromAPIResponse(qint64 statusCode, const QByteArray &data);
    // A success status whose body is no JSON: a web page, or something else without the data.
    static AppStoreConnectError fromUnreadableAnswer(const QByteArray &data, bool write);

    Case kind() const { return m_case; }
    // A write went out and what came back does not tell whether the store took it.
    bool isWriteNotKnown() const
    {
        return m_case == Case::writeNotAnswered || m_case == Case::writeAnsweredWithoutData;
    }
    qint64 statusCode() const { return m_statusCode; }
    const QString &summary() const { return m_summary; }
    QString errorDescription() const { return description(); }
    // The whole error body of an apiError, shown beneath the message as the response details.
    const std::optional<QString> &detailDescription() const { return m_detail; }

private:
    AppStoreConnectError(Case kind, qint64 statusCode, QString summary, std::optional<QString> detail);

    Case m_case;
    qint64 m_statusCode{0};
    QString m_summary;
    std::optional<QString> m_detail;
};
