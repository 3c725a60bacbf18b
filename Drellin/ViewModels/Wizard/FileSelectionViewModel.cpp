#include "FileSelectionViewModel.h"

#include "Drellin/Services/Integrations/GoogleService.h"
#include "Drellin/Services/OwnFiles.h"
#include "Drellin/Utilities/BackgroundWork.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/ShownName.h"
#include "Drellin/Utilities/SortedJSONWriter.h"
#include "Drellin/Utilities/XLIFFStrategies/XLIFFStrategyFactory.h"
#include "Drellin/Utilities/XLIFFStrategies/XcStringsXLIFFStrategy.h"
#include "Drellin/ViewModels/ConsoleLine.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QLocale>
#include <QUuid>

#include <algorithm>

using Constants::TextMimeType;
using namespace Qt::StringLiterals;

namespace {

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString extensionOf(const QUrl &url)
{
    return QFileInfo(url.path()).suffix().toLower();
}

QString amountOf(qint64 count)
{
    if (count >= 1'000'000)
        return QString::number(double(count) / 1e6, 'f', 1) + u" million"_s;
    return QLocale(QLocale::English).toString(count);
}

// A text that would make more units than a working file can hold is refused when it is brought,
// before languages are chosen or anything is paid for. Each unit takes a byte of the text at
// least, so only a larger text is read and counted.
std::optional<QString> unitRefusalOf(const QUrl &url)
{
    const QString path = url.toLocalFile();
    if (QFileInfo(path).size() <= FileAccess::documentUnitLimit)
        return std::nullopt;
    try {
        const qsizetype units =
            XLIFFStrategyFactory::strategy(Constants::textMimeTypeFromExtension(extensionOf(url)), nullptr)
                ->mostUnits(url);
        if (units <= FileAccess::documentUnitLimit)
            return std::nullopt;
        return u"\"%1\" makes %2 units; texts of up to %3 units are taken"_s.arg(
            ShownName::of(path), amountOf(units), amountOf(FileAccess::documentUnitLimit));
    } catch (const LirnError &error) {
        return error.description();
    }
}

// A catalogue's keys that are not translated as a text of theirs is held in a shape no
// translation can be written back to, named when it is taken in, before anything is paid for: the
// first few, then how many more there are. A catalogue that cannot be read is reported when it is
// converted.
std::optional<QString> untranslatableKeysOf(const QUrl &url)
{
    QStringList keys;
    try {
        keys = XcStringsXLIFFStrategy::untranslatableKeys(url);
    } catch (const LirnError &) {
        return std::nullopt;
    }
    if (keys.isEmpty())
        return std::nullopt;
    constexpr qsizetype named = 5;
    QStringList quoted;
    for (const QString &key : keys.first(std::min(named, keys.size())))
        quoted.append(u'"' + ShownName::of(key) + u'"');
    QString list = quoted.join(u", "_s);
    if (keys.size() > named)
        list += u" and %1 more"_s.arg(amountOf(keys.size() - named));
    const QString file = ShownName::of(url.toLocalFile());
    if (keys.size() == 1)
        return u"\"%1\": the key %2 cannot be translated, as its variations are nested too deeply; it stays as it is"_s
            .arg(file, list);
    return u"\"%1\": %2 keys cannot be translated, as their variations are nested too deeply; they stay as they are: %3"_s
        .arg(file, amountOf(keys.size()), list);
}

QString unsupportedRefusalOf(const QUrl &url)
{
    return u"\"%1\" is not a kind of file that is translated here: texts (.txt), Markdown (.md, .markdown) "
           u"and string catalogues (.xcstrings) are"_s.arg(ShownName::of(QFileInfo(url.path()).fileName()));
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
{
    // One pick after another, so picks are taken in in the order they were made.
    m_pickChecks.setMaxThreadCount(1);
}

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

bool FileSelectionViewModel::hasTypedAppStoreTexts() const
{
    return std::any_of(
        appStoreFields().cbegin(), appStoreFields().cend(),
        [this](const AppStoreField &field) { return !(this->*field.text)().trimmed().isEmpty(); });
}

void FileSelectionViewModel::addFiles(const QList<QUrl> &urls)
{
    // A file is known by its path with links resolved, so a second pick of it (or of a link to
    // it) is not translated and paid for twice; files of the run not yet known are looked up too.
    QList<QPair<QString, QUrl>> unknown;
    for (const FilePtr &file : m_state->files()) {
        if (!m_identities.contains(file->id()))
            unknown.append({file->id(), file->url()});
    }
    // Every file's status and the start of its text are read on a worker thread, never waiting
    // on a pipe or a device, nor holding the window while a slow folder answers.
    runInBackground(
        &m_pickChecks, this,
        [picked = urls, unknown] {
            PickChecks checks;
            // Every picked file is taken in or named with the reason it is not, whatever came with it.
            for (const QUrl &url : picked) {
                if (!supportedExtensions().contains(extensionOf(url))) {
                    checks.picked.append({url, unsupportedRefusalOf(url), QString(), std::nullopt});
                    continue;
                }
                auto refusal = FileAccess::textRefusalOf(url, FileAccess::documentLimit);
                if (!refusal)
                    refusal = unitRefusalOf(url);
                const bool catalogue = !refusal && Constants::textMimeTypeFromExtension(extensionOf(url)) ==
                                                       TextMimeType::xcstrings;
                checks.picked.append({url, refusal,
                                      refusal ? QString() : QFileInfo(url.toLocalFile()).canonicalFilePath(),
                                      catalogue ? untranslatableKeysOf(url) : std::nullopt});
            }
            for (const auto &[id, url] : unknown)
                checks.known.insert(id, QFileInfo(url.toLocalFile()).canonicalFilePath());
            return checks;
        },
        [this](const PickChecks &checks) { takeIn(checks); });
}

void FileSelectionViewModel::takeIn(const PickChecks &checks)
{
    m_identities.insert(checks.known);
    QSet<QString> taken;
    for (const FilePtr &file : m_state->files())
        taken.insert(m_identities.value(file->id()));
    QList<FilePtr> added;
    QStringList lines;
    const auto tell = [&lines](const QString &line) {
        ConsoleLine::print(line);
        lines.append(line);
    };
    for (const PickCheck &check : checks.picked) {
        std::optional<QString> refusal = check.refusal;
        if (!refusal && taken.contains(check.identity))
            refusal = u"\"%1\" is already in the list"_s.arg(ShownName::of(check.url.toLocalFile()));
        if (refusal) {
            tell(*refusal);
            continue;
        }
        if (check.notice)
            tell(*check.notice);
        taken.insert(check.identity);
        auto file = std::make_shared<File>(QFileInfo(check.url.path()).fileName(), check.url,
                                           std::make_shared<Configuration>(), newId());
        file->configuration()->buildTranslationParameters(
            Constants::textMimeTypeFromExtension(extensionOf(check.url)));
        m_identities.insert(file->id(), check.identity);
        added.append(file);
    }
    setRefusedFilesMessage(lines.isEmpty() ? std::nullopt : std::optional(lines.join(u'\n')));
    if (!added.isEmpty()) {
        m_state->modifyFiles([&](QList<FilePtr> &files) { files.append(added); });
        for (const FilePtr &file : std::as_const(added)) {
            if (file->type() == TextMimeType::xcstrings)
                detectSourceLanguage(file);
        }
    }
    Q_EMIT pickTakenIn();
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
            OwnFiles::removeText(file->url().toLocalFile());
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
            path = QDir(OwnFiles::textsFolder())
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
