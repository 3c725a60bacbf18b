#include "Drellin/Utilities/FileAccess.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

FileAccessError::FileAccessError(Code code, const QString &path, const QString &reason)
    : LirnError(QStringLiteral("FileAccess"), static_cast<int>(code),
                (code == Code::writeFailed    ? QStringLiteral("Could not write \"%1\": %2")
                 : code == Code::removeFailed ? QStringLiteral("Could not remove \"%1\": %2")
                                              : QStringLiteral("Could not read \"%1\": %2"))
                    .arg(path, reason))
{}

namespace FileAccess {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileAccessError(FileAccessError::Code::readFailed, path, file.errorString());
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw FileAccessError(FileAccessError::Code::readFailed, path, file.errorString());
    }
    return bytes;
}

QString readUtf8Text(const QString &path)
{
    const QByteArray bytes = readAll(path);
    // Stateless, so that a sequence cut off at the end of the file is an error rather than
    // bytes kept back for input that never comes.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        throw FileAccessError(FileAccessError::Code::notUtf8, path,
                              QStringLiteral("the text is not valid UTF-8"));
    }
    return text;
}

void writeAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw FileAccessError(FileAccessError::Code::writeFailed, path, file.errorString());
    }
}

QString temporaryFolder()
{
    const QString folder = QDir::tempPath();
    if (folder.isEmpty()) {
        throw FileAccessError(FileAccessError::Code::writeFailed, qEnvironmentVariable("TMPDIR"),
                              QStringLiteral("the temporary folder does not exist"));
    }
    return folder;
}

} // namespace FileAccess
