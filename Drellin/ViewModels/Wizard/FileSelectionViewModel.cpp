#include "FileSelectionViewModel.h"

#include "Drellin/Services/Integrations/GoogleService.h"
#include "Drellin/Services/OwnFiles.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/SortedJSONWriter.h"
#include "Drellin/Utilities/XLIFFStrategies/XcStringsXLIFFStrategy.h"
#include "Drellin/ViewModels/BackgroundWork.h"
#include "Drellin/ViewModels/ConsoleLine.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QUuid>

using Constants::TextMimeType;

namespace {

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString extensionOf(const QUrl &url)
{
    return QFileInfo(url.path()).suffix().toLower();
}

struct AppStoreField
{
    QString key;
    QString label;
    const QString &(FileSelectionViewModel::*text)() const;
    void (FileSelectionViewModel::*setText)(const QString &);
};

const QList<AppStoreField> &appStoreFields()
{
    static const QList<AppStoreField> fields{
        {QStringLiteral("description"), QStringLiteral("Description"),
         &FileSelectionViewModel::appStoreDescription, &FileSelectionViewModel::setAppStoreDescription},
        {QStringLiteral("keywords"), QStringLiteral("Keywords"), &FileSelectionViewModel::appStoreKeywords,
         &FileSelectionViewModel::setAppStoreKeywords},
        {QStringLiteral("promotionalText"), QStringLiteral("Promotional Text"),
         &FileSelectionViewModel::appStorePromotionalText, &FileSelectionViewModel::setAppStorePromotionalText},
        {QStringLiteral("whatsNew"), QStringLiteral("What's New"), &FileSelectionViewModel::appStoreWhatsNew,
         &FileSelectionViewModel::setAppStoreWhatsNew},
    };
    return fields;
}

} // namespace

const QSet<QString> &FileSelectionViewModel::supportedExtensions()
{
    static const QSet<QString> extensions{QStringLiteral("txt"), QStringLiteral("md"),
                                          QStringLiteral("markdown"), QStringLiteral("xcstrings")};
    return extensions;
}

FileSelectionViewModel::FileSelectionViewModel(WizardState *state, bool isDragging,
                                               std::optional<QString> expandedFileId, bool showImporter,
                                               QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_isDragging(isDragging)
    , m_expandedFileId(std::move(expandedFileId))
    , m_showImporter(showImporter)
{}

// Out of line: the Google picker's type is complete only here.
FileSelectionViewModel::~FileSelectionViewModel() = default;

void FileSelectionViewModel::setIsDragging(bool dragging)
{
    if (m_isDragging == dragging)
        return;
    m_isDragging = dragging;
    Q_EMIT isDraggingChanged();
}

void FileSelectionViewModel::setExpandedFileId(const std::optional<QString> &id)
{
    if (m_expandedFileId == id)
        return;
    m_expandedFileId = id;
    Q_EMIT expandedFileIdChanged();
}

void FileSelectionViewModel::setShowImporter(bool show)
{
    if (m_showImporter == show)
        return;
    m_showImporter = show;
    Q_EMIT showImporterChanged();
}

void FileSelectionViewModel::setImporterFilter(ImporterFilter filter)
{
    if (m_importerFilter == filter)
        return;
    m_importerFilter = filter;
    Q_EMIT importerFilterChanged();
}

void FileSelectionViewModel::setShowAppStoreConnectModal(bool show)
{
    if (m_showAppStoreConnectModal == show)
        return;
    m_showAppStoreConnectModal = show;
    Q_EMIT showAppStoreConnectModalChanged();
}

bool FileSelectionViewModel::setText(QString &field, const QString &text)
{
    if (field == text)
        return false;
    field = text;
    Q_EMIT appStoreTextsChanged();
    return true;
}

void FileSelectionViewModel::setAppStoreDescription(const QString &text)
{
    setText(m_appStoreDescription, text);
}

void FileSelectionViewModel::setAppStoreKeywords(const QString &text)
{
    setText(m_appStoreKeywords, text);
}

void FileSelectionViewModel::setAppStorePromotionalText(const QString &text)
{
    setText(m_appStorePromotionalText, text);
}

void FileSelectionViewModel::setAppStoreWhatsNew(const QString &text)
{
    setText(m_appStoreWhatsNew, text);
}

bool FileSelectionViewModel::canProceed() const
{
    return !m_state->files().isEmpty();
}

bool FileSelectionViewModel::canConfirmAppStoreConnect() const
{
    return !m_appStoreDescription.trimmed().isEmpty() && !m_appStoreKeywords.trimmed().isEmpty() &&
           !m_appStorePromotionalText.trimmed().isEmpty();
}

void FileSelectionViewModel::addFiles(const QList<QUrl> &urls)
{
    QList<FilePtr> added;
    QStringList refusals;
    for (const QUrl &url : urls) {
        const QString extension = extensionOf(url);
        if (!supportedExtensions().contains(extension))
            continue;
        // The file's status and the start of its text are read here, never waiting on a pipe or
        // a device; a text that is not UTF-8 is refused like them.
        if (const auto refusal = FileAccess::textRefusalOf(url, FileAccess::documentLimit)) {
            ConsoleLine::print(*refusal);
            refusals.append(*refusal);
            continue;
        }
        auto file = std::make_shared<File>(QFileInfo(url.path()).fileName(), url,
                                           std::make_shared<Configuration>(), newId());
        const auto kind = Constants::textMimeTypeFromExtension(extension);
        file->configuration()->buildTranslationParameters(kind);
        added.append(file);
    }
    setRefusedFilesMessage(refusals.isEmpty() ? std::nullopt : std::optional(refusals.join(u'\n')));
    if (added.isEmpty())
        return;
    m_state->modifyFiles([&](QList<FilePtr> &files) { files.append(added); });
    for (const FilePtr &file : std::as_const(added)) {
        if (file->type() == TextMimeType::xcstrings)
            detectSourceLanguage(file);
    }
}

void FileSelectionViewModel::detectSourceLanguage(const FilePtr &file)
{
    // A catalogue may be large: it is read away from the window, and its language arrives later;
    // its working files wait for it. The state outlives this model, so the answer always lands.
    m_state->setDetectingSourceLanguage(file->id(), true);
    runInBackground(
        m_state, [url = file->url()] { return XcStringsXLIFFStrategy::detectSourceLanguage(url); },
        [state = m_state, file](const std::optional<Constants::Language> &language) {
            if (language)
                file->configuration()->setSourceLanguage(*language);
            state->setDetectingSourceLanguage(file->id(), false);
        });
}

void FileSelectionViewModel::setRefusedFilesMessage(const std::optional<QString> &message)
{
    if (m_refusedFilesMessage == message)
        return;
    m_refusedFilesMessage = message;
    Q_EMIT refusedFilesMessageChanged();
}

void FileSelectionViewModel::removeFile(const QString &id)
{
    clearRefusedFilesMessage();
    QList<FilePtr> removed;
    m_state->modifyFiles([&](QList<FilePtr> &files) {
        files.removeIf([&](const FilePtr &file) {
            if (file->id() != id)
                return false;
            removed.append(file);
            return true;
        });
    });
    // A text this run wrote for itself goes with its file, and so does what was made for it
    // (working files, skeletons); the user's own files stay.
    QStringList ids;
    for (const FilePtr &file : std::as_const(removed)) {
        if (file->url().isLocalFile())
            FileAccess::removePrivateText(file->url().toLocalFile());
        ids.append(file->id());
    }
    OwnFiles::removeFilesOf(ids);
    if (m_expandedFileId == id)
        setExpandedFileId(std::nullopt);
}

void FileSelectionViewModel::updateConfig(const QString &id,
                                          const std::function<void(Configuration &)> &mutate)
{
    for (const FilePtr &file : m_state->files()) {
        if (file->id() == id) {
            mutate(*file->configuration());
            return;
        }
    }
}

void FileSelectionViewModel::startXcStringsImport()
{
    setImporterFilter(ImporterFilter::xcstrings);
    setShowImporter(true);
}

void FileSelectionViewModel::startAppStoreConnectImport()
{
    // What was typed and not yet added is still wanted: a stray click may have closed the form.
    setShowAppStoreConnectModal(true);
}

void FileSelectionViewModel::dismissAppStoreConnectModal()
{
    setShowAppStoreConnectModal(false);
}

void FileSelectionViewModel::confirmAppStoreConnectInput()
{
    if (!canConfirmAppStoreConnect())
        return;
    clearRefusedFilesMessage();
    const QString batch = newId().left(8);
    for (const AppStoreField &field : appStoreFields()) {
        const QString text = (this->*field.text)().trimmed();
        if (text.isEmpty())
            continue;
        const QByteArray bytes = SortedJSONWriter::write(
            QJsonObject{{QStringLiteral("field"), field.key}, {QStringLiteral("text"), text}});
        QString path;
        try {
            path = QDir(FileAccess::privateTextFolder())
                       .filePath(QStringLiteral("AppStore-") + field.key + u'-' + batch + u".json");
            FileAccess::writeAtomically(path, bytes);
        } catch (const LirnError &error) {
            ConsoleLine::print(QStringLiteral("Failed to write App Store Connect metadata (") + field.key +
                               QStringLiteral("): ") + error.description());
            continue;
        }
        auto file = std::make_shared<File>(QStringLiteral("App Store - ") + field.label,
                                           QUrl::fromLocalFile(path), std::make_shared<Configuration>());
        file->setType(TextMimeType::appStoreConnect);
        file->configuration()->buildTranslationParameters(TextMimeType::appStoreConnect);
        m_state->appendFile(file);
        // Added: the form opens empty for it next time. A text that could not be added stays.
        (this->*field.setText)(QString());
    }
    dismissAppStoreConnectModal();
}
