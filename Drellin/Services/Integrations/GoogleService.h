#pragma once

#include "Platform/AsyncResult.h"

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class OAuthService;

// Runs Google's file picker for the import of Google documents: the sign-in prepares the
// picker's authorisation page, the default browser shows it, and the picked ids come back
// through the deep link.
class GoogleService : public QObject
{
    Q_OBJECT

public:
    using URLOpener = std::function<void(const QUrl &)>;

    explicit GoogleService(OAuthService &oauthService, QObject *parent = nullptr);

    // Hands back the picked file ids in the order of the answer; the list may be empty.
    void openFilePicker(bool allowMultiple, const std::optional<QString> &mimeTypes,
                        const std::optional<QString> &fileIds, Completion<QStringList> completion);
    // Ends a pick under way with cancellation; the browser is not opened if it has not been yet.
    void cancelFilePicker();

    // How the picker's page is shown; the default browser unless replaced (tests replace it).
    void setURLOpener(URLOpener opener) { m_urlOpener = std::move(opener); }

private:
    OAuthService &m_oauthService;
    URLOpener m_urlOpener;
    quint64 m_pick{0};
    std::optional<quint64> m_preparingPick;
    Completion<QStringList> m_preparingCompletion;
};
