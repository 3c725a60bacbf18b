/*
 * Runs one file pick from the request to its answer. A pick has two stages: while its page is
 * being prepared, its completion is held here in m_preparingCompletion; once the page is opened,
 * the completion passes to the OAuthService, which waits for the deep link. Cancelling therefore
 * acts on whichever stage holds the completion.
 */
#include "Drellin/Services/Integrations/GoogleService.h"

#include "Drellin/Services/OAuthService.h"

#include <QDesktopServices>
#include <QPointer>

GoogleService::GoogleService(OAuthService &oauthService, QObject *parent)
    : QObject(parent)
    , m_oauthService(oauthService)
    , m_urlOpener([](const QUrl &url) { QDesktopServices::openUrl(url); })
{}

void GoogleService::openFilePicker(bool allowMultiple, const std::optional<QString> &mimeTypes,
                                   const std::optional<QString> &fileIds, Completion<QStringList> completion)
{
    // Only one pick at a time: one still being prepared ends with cancellation.
    if (m_preparingPick)
        cancelFilePicker();
    // The number tells picks apart: when pick 1 is replaced by pick 2 before its page is ready,
    // the late answer for 1 finds 2 in m_preparingPick and returns without opening the browser.
    const quint64 pick = ++m_pick;
    m_preparingPick = pick;
    m_preparingCompletion = std::move(completion);
    m_oauthService.prepareFilePickerAuthorization(
        allowMultiple, mimeTypes, fileIds,
        [this, self = QPointer<GoogleService>(this), pick](AsyncResult<QUrl> prepared) {
            // A pick cancelled (or replaced) while its page was being prepared has already ended.
            if (!self || m_preparingPick != pick)
                return;
            // Both members are emptied before the completion runs, so that it may start another
            // pick at once.
            m_preparingPick.reset();
            Completion<QStringList> completion = std::exchange(m_preparingCompletion, {});
            if (!prepared.isSuccess()) {
                completion(AsyncResult<QStringList>::failure(prepared.sharedError()));
                return;
            }
            m_urlOpener(prepared.value());
            m_oauthService.waitForGooglePickerCallback(
                [completion](AsyncResult<Constants::GooglePickerCallback> answer) {
                    completion(answer.isSuccess() ? AsyncResult<QStringList>::success(answer.value().fileIds)
                                                  : AsyncResult<QStringList>::failure(answer.sharedError()));
                });
        });
}

void GoogleService::cancelFilePicker()
{
    if (m_preparingPick) {
        m_preparingPick.reset();
        Completion<QStringList> completion = std::exchange(m_preparingCompletion, {});
        completion(AsyncResult<QStringList>::failure(CancellationError()));
        return;
    }
    // Past the preparation it is the service's wait that holds the completion, and ending that
    // wait ends the pick.
    m_oauthService.cancelPendingCallback();
}
