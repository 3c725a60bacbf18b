#pragma once

#include "Drellin/Models/File.h"
#include "Drellin/Utilities/Language.h"
#include "Platform/AsyncResult.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class OAuthService;

// Failures of the Google Docs client. They carry no text of their own: the user sees the
// generic description of an error value.
class GoogleDocError : public LirnError
{
public:
    enum class Case {
        invalidURL = 0,
        serializationFailed = 1,
        invalidResponse = 2,
        apiError = 3,
        missingFileID = 4
    };

    explicit GoogleDocError(Case kind, std::optional<QString> message = std::nullopt);

    Case kind() const { return m_case; }
    const std::optional<QString> &message() const { return m_message; }

private:
    Case m_case;
    std::optional<QString> m_message;
};

// The client of the Google Docs API: reads a document for an import, creates one for an export
// and appends translated text to it. Every request goes out signed by the Google sign-in.
class GoogleDocService
{
public:
    static GoogleDocService &shared();

    // The Docs API's origin; LIRN_GOOGLE_DOCS_BASE_URL points it elsewhere (a local stand-in in tests).
    const QString &apiBaseURL() const { return m_apiBaseURL; }
    void setAPIBaseURL(const QString &baseURL) { m_apiBaseURL = baseURL; }

    // The document resource's JSON, as the API sent it.
    void fetchDocument(const QString &fileID, Completion<QByteArray> completion);
    // The id of a new, empty document with the title.
    void createDocument(const QString &title, Completion<QString> completion);
    // Appends the translated text of the files, one batch update per language that has text,
    // languages in the order of their codes; hands back the document's web link.
    void uploadTranslatedContent(const QString &documentId, const QList<FilePtr> &files,
                                 const QSet<Constants::Language> &targetLanguages,
                                 Completion<QString> completion);

    static QString webLink(const QString &documentId);

private:
    GoogleDocService();

    std::optional<QUrl> apiURL(const QString &path) const;
    std::optional<QUrl> documentURL(const QString &documentId, const QString &suffix = {}) const;

    OAuthService &m_oauthService;
    QString m_apiBaseURL;
};
