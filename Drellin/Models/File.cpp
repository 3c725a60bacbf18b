#include "Drellin/Models/File.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUuid>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

void printLine(const QString &line)
{
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

} // namespace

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
    return Constants::textMimeTypeFromExtension(QFileInfo(m_url.path()).suffix());
}

std::optional<QString> File::content() const
{
    const QString path = m_url.toLocalFile();
    QFile file(path);
    if (!m_url.isLocalFile() || !file.open(QIODevice::ReadOnly)) {
        const QString reason = m_url.isLocalFile() ? file.errorString() : u"not a local file"_s;
        printLine(u"Error getting file content: "_s % m_url.toString() % u": "_s % reason);
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        printLine(u"Error getting file content: "_s % m_url.toString() % u": "_s % file.errorString());
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        printLine(u"Error getting file content: "_s % m_url.toString() %
                  u": the file is not valid UTF-8 text"_s);
        return std::nullopt;
    }
    return text;
}

std::optional<qint64> File::size() const
{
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
