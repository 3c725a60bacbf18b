/*
 * Keeps a list of plain-text files picked or dropped by the user, and the screen state around it.
 * addFiles filters the URLs by extension, then by FileAccess's refusal check, and appends what
 * passes in one go. That append, like removals and option changes, runs through modifyFiles, which
 * edits the list in place and then signals. The plain setters compare first and stay silent when
 * nothing differs.
 */
#include "FileUploadViewModel.h"

#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/ViewModels/ConsoleLine.h"
#include "Drellin/ViewModels/FieldChange.h"

#include <QFileInfo>
#include <QUuid>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

bool isPlainTextFile(const QUrl &url)
{
    // Only the part after the last dot counts: "notes.TXT" passes, "notes.txt.zip" gives "zip" and
    // does not.
    return QFileInfo(url.path()).suffix().toLower() == u"txt"_s;
}

// The start of the text, enough for any preview; empty when the file is not UTF-8 text.
QString readContent(const QUrl &url)
{
    try {
        return FileAccess::readUtf8Start(url.toLocalFile(), UploadedFile::contentLimit).text;
    } catch (const FileAccessError &) {
        // The failure ends here, so one unreadable file does not break off the loop in addFiles.
        return QString();
    }
}

} // namespace

FileUploadViewModel::FileUploadViewModel(QObject *parent)
    : QObject(parent)
{}

void FileUploadViewModel::setFiles(const QList<UploadedFile> &files)
{
    if (assignChanged(m_files, files))
        Q_EMIT filesChanged();
}

void FileUploadViewModel::modifyFiles(const std::function<void(QList<UploadedFile> &)> &change)
{
    change(m_files);
    // The list is not compared with its earlier state, so callers with nothing to change should
    // return before coming here, as addFiles does.
    Q_EMIT filesChanged();
}

void FileUploadViewModel::setIsDragging(bool dragging)
{
    if (assignChanged(m_isDragging, dragging))
        Q_EMIT isDraggingChanged();
}

void FileUploadViewModel::setExpandedFileId(const std::optional<QString> &id)
{
    if (assignChanged(m_expandedFileId, id))
        Q_EMIT expandedFileIdChanged();
}

void FileUploadViewModel::setShowImporter(bool show)
{
    if (assignChanged(m_showImporter, show))
        Q_EMIT showImporterChanged();
}

bool FileUploadViewModel::canProceed() const
{
    if (m_files.isEmpty())
        return false;
    // The exact comparison works for files from addFiles because they are given the literal 1.0.
    // The empty list is handled above, since all_of is true for it.
    return std::all_of(m_files.cbegin(), m_files.cend(),
                       [](const UploadedFile &file) { return file.progress == 1.0; });
}

void FileUploadViewModel::addFiles(const QList<QUrl> &urls)
{
    QList<UploadedFile> added;
    QStringList refusals;
    for (const QUrl &url : urls) {
        if (!isPlainTextFile(url))
            continue;
        // A folder, a pipe, a device or an oversized file is named in the message, not taken in.
        if (const auto refusal = FileAccess::refusalOf(url, FileAccess::documentLimit)) {
            ConsoleLine::print(*refusal);
            refusals.append(*refusal);
            continue;
        }
        // The id is made anew for each entry, so the same file picked twice gives two entries that
        // can be removed or configured separately. An unknown size is stored as 0.
        added.append(UploadedFile(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                                  QFileInfo(url.path()).fileName(), getFileSize(url).value_or(0),
                                  u"text/plain"_s, 1.0, url, readContent(url),
                                  FileConfig(Constants::Tone::neutral, Constants::Domain::general,
                                             Constants::TokenUnit::sentence)));
    }
    // Set before the early return below, so a pick with nothing but refusals still shows its
    // message, and a pick without refusals clears the previous one.
    if (assignChanged(m_refusedFilesMessage,
                      refusals.isEmpty() ? std::nullopt : std::optional(refusals.join(u'\n'))))
        Q_EMIT refusedFilesMessageChanged();
    if (added.isEmpty())
        return;
    modifyFiles([&](QList<UploadedFile> &files) { files.append(added); });
}

void FileUploadViewModel::removeFile(const QString &id)
{
    modifyFiles([&](QList<UploadedFile> &files) {
        files.removeIf([&](const UploadedFile &file) { return file.id == id; });
    });
    // An empty optional never equals an id, so nothing happens here when no row is open.
    if (m_expandedFileId == id)
        setExpandedFileId(std::nullopt);
}

void FileUploadViewModel::updateConfig(const QString &id, const std::function<void(FileConfig &)> &mutate)
{
    const auto found = std::find_if(m_files.cbegin(), m_files.cend(),
                                    [&](const UploadedFile &file) { return file.id == id; });
    if (found == m_files.cend())
        return;
    // A position is kept because writing through the non-const list may detach its storage, after
    // which the const iterator must not be used.
    const qsizetype index = found - m_files.cbegin();
    // The callback edits a copy, so m_files stays untouched until the whole entry is put back and
    // signalled in one step.
    UploadedFile changed = *found;
    mutate(changed.config);
    modifyFiles([&](QList<UploadedFile> &files) { files[index] = changed; });
}

std::optional<qint64> FileUploadViewModel::getFileSize(const QUrl &url)
{
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
    const QFileInfo info(path);
    // A URL that is not local is turned away whatever exists on disk; the first test also selects
    // the reason printed.
    if (!url.isLocalFile() || !info.exists()) {
        const QString reason = url.isLocalFile() ? u"no such file"_s : u"not a local file"_s;
        ConsoleLine::print(u"Error getting URL resource values: "_s %
                           FileAccessError(FileAccessError::Code::readFailed, path, reason).description());
        return std::nullopt;
    }
    // Only regular files have a byte size to report.
    if (!info.isFile())
        return std::nullopt;
    return info.size();
}
