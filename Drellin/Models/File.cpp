/*
 * Answers for a source document from its URL, keeping neither its text nor its size. content() and
 * size() go to the disk at each call and turn failures into none, so callers must check the
 * result.
 */
#include "Drellin/Models/File.h"
#include "Drellin/Utilities/ConsoleOutput.h"

#include "Drellin/Utilities/FileAccess.h"

#include <QFileInfo>
#include <QUuid>

#include <cstdio>

using namespace Qt::StringLiterals;

// An id passed in is kept exactly as given; only a generated one is put in upper case.
File::File(QString name, QUrl url, std::shared_ptr<Configuration> configuration, std::optional<QString> id)
    : m_id(id ? std::move(*id) : QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
    , m_name(std::move(name))
    , m_url(std::move(url))
    , m_configuration(configuration ? std::move(configuration) : std::make_shared<Configuration>())
{}

std::optional<Constants::TextMimeType> File::type() const
{
    if (m_type)
        return m_type;
    // Only what follows the last dot counts: "notes.en.txt" is judged by "txt".
    return Constants::textMimeTypeFromExtension(QFileInfo(m_url.path()).suffix());
}

std::optional<QString> File::content() const
{
    if (!m_url.isLocalFile()) {
        printLine(u"Error getting file content: "_s % m_url.toString() % u": not a local file"_s);
        return std::nullopt;
    }
    try {
        return FileAccess::readUtf8Text(m_url.toLocalFile(), FileAccess::documentLimit);
    } catch (const FileAccessError &error) {
        printLine(u"Error getting file content: "_s % error.description());
        return std::nullopt;
    }
}

std::optional<qint64> File::size() const
{
    // For a URL that is not local this path is empty, and the check below then gives none.
    const QFileInfo info(m_url.toLocalFile());
    if (!m_url.isLocalFile() || !info.exists()) {
        printLine(u"Error getting file size: "_s % m_url.toString() % u": no such file"_s);
        return std::nullopt;
    }
    // Folders and other items without a byte size have no size to report.
    if (!info.isFile())
        return std::nullopt;
    return info.size();
}
