#pragma once

#include "Drellin/Models/File.h"
#include "Drellin/Models/Settings.h"
#include "Drellin/Utilities/Language.h"
#include "Drellin/XPCLogReceiverProtocol.h"
#include "Drellin/XPCParlvaneProtocol.h"

#include <QFuture>
#include <QJsonObject>
#include <QObject>
#include <QPromise>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class ServiceConnection;

// Progress of a whole-file job: units finished so far and the caller's total.
using TranslationProgressHandler = std::function<void(int finished, int total)>;

// How the translation run and the wizard hold the service client. Everything runs on the GUI
// thread; results and errors come back through the futures (errors as LirnError exceptions).
class ParlvaneProtocol
{
public:
    virtual ~ParlvaneProtocol() = default;

    // With `onlyUntranslated` the units that have a translation are left as they are: only the
    // others are translated, judged and back-translated, and only they get new verdicts; with
    // `keepEmptied` as well, so are the units the user emptied (XLIFFTranslationUnit::emptiedByUser),
    // which only the user's own request sends. The job works with `settings`, its API key
    // included, as its caller read them; without them it reads them itself, apart from the working
    // files' writes.
    virtual QFuture<void> translate(const QUrl &xliffPath, int totalUnits, const FilePtr &file,
                                    const TranslationProgressHandler &onProgress, bool skipTranslationMemory,
                                    bool onlyUntranslated, bool keepEmptied,
                                    const std::optional<Settings> &settings) = 0;
    virtual void invalidateConnection() = 0;

    QFuture<void> translate(const QUrl &xliffPath, int totalUnits, const FilePtr &file,
                            const TranslationProgressHandler &onProgress, bool skipTranslationMemory = false)
    {
        return translate(xliffPath, totalUnits, file, onProgress, skipTranslationMemory, false, false,
                         std::nullopt);
    }
};

// The application's client of the translation service. Cheap to create: the connection is
// opened by the first job operation and dropped by invalidateConnection(). The service's log
// events arrive on the same connection and go to the report log.
class ParlvaneClient : public QObject, public ParlvaneProtocol, public XPCLogReceiverProtocol
{
    Q_OBJECT

public:
    struct RetranslationResult
    {
        QString translation;
        std::optional<int> score;
        std::optional<QString> feedback;
        std::optional<QString> reasoning;
        // The answer translated back, asked for with it when back-translation is on; empty when it
        // is off or could not be had.
        QString backTranslation;
        // What the answer lost or invented of the source's placeholders, markup and blocks; empty
        // when it passed those checks.
        QString structureIssues;
        // Set when the answer is written into the working file (UnitRetranslation::write): the
        // unit no longer held the source the request was made for (it was edited, or a new working
        // file took the old one's place), and the answer was not written.
        bool sourceChanged{false};
    };

    explicit ParlvaneClient(QObject *parent = nullptr);
    ~ParlvaneClient() override;

    using ParlvaneProtocol::translate;
    QFuture<void> translate(const QUrl &xliffPath, int totalUnits, const FilePtr &file,
                            const TranslationProgressHandler &onProgress, bool skipTranslationMemory,
                            bool onlyUntranslated, bool keepEmptied,
                            const std::optional<Settings> &settings) override;
    void invalidateConnection() override;
    void receiveLog(qint64 level, const QString &message, const QHash<QString, QString> &attributes) override;

    // `keyGiven` (of these two requests) runs on this client's thread once the keyring gave the key
    // and the request goes out; until then the request waits for the keyring.
    QFuture<RetranslationResult> retranslateUnit(const QString &sourceText, const QString &currentTarget,
                                                 Constants::Language sourceLanguage,
                                                 Constants::Language targetLanguage,
                                                 const QString &parameters, const QString &feedback,
                                                 const QUrl &xliffPath, const QString &unitId,
                                                 std::function<void()> keyGiven = {});
    QFuture<QStringList> backtranslateTexts(const QStringList &texts, Constants::Language sourceLanguage,
                                            Constants::Language targetLanguage,
                                            std::function<void()> keyGiven = {});
    QFuture<void> startPythonSetup();
    QFuture<QString> getPythonSetupStatus();

    bool isConnected() const { return m_remoteObject != nullptr; }

    // Errors the client makes itself.
    static LirnError clientError(const QString &description);
    // Compact JSON text of a configuration object.
    static QString configurationText(const QJsonObject &configuration);

private:
    friend class TranslationJob;
    XPCParlvaneProtocol *ensureConnected();
    // Adds the model and the API key to `configuration`, the key read off the window's thread,
    // and hands its text to `send`, after `keyGiven`; a keyring that gives no key fails `promise`
    // with its error. A request cancelled while the keyring was asked is not sent.
    template <typename T>
    void sendWithKey(const std::shared_ptr<QPromise<T>> &promise, QJsonObject configuration,
                     std::function<void()> keyGiven, std::function<void(const QString &)> send);

    std::shared_ptr<ServiceConnection> m_connectionToService;
    std::shared_ptr<XPCParlvaneProtocol> m_remoteObject;
};
