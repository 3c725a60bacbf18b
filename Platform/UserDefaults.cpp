/*
 * Maps typed reads and writes onto an INI file. The string and boolean readers look at the type
 * that comes back and give no value where it does not fit. Each change is made on a QSettings of
 * its own and handed to writeThrough, which flushes it, narrows the permissions and logs a
 * failure; callers get no error back.
 */
#include "UserDefaults.h"

#include "Platform/BundleIdentifiers.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

namespace {

void writeThrough(QSettings &settings)
{
    // Flushed first, so that the file exists when its permissions are set and status() covers this
    // write.
    settings.sync();
    // The preferences name the user's folders and apps: theirs alone to read.
    QFile::setPermissions(settings.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (settings.status() != QSettings::NoError)
        qWarning("The preferences file %s could not be written", qPrintable(settings.fileName()));
}

} // namespace

UserDefaults UserDefaults::standard()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return UserDefaults(QDir(folder).filePath(BundleIdentifiers::application() + QStringLiteral(".conf")));
}

UserDefaults::UserDefaults(QString filePath)
    : m_filePath(std::move(filePath))
{}

bool UserDefaults::contains(const QString &key) const
{
    return QSettings(m_filePath, QSettings::IniFormat).contains(key);
}

std::optional<QString> UserDefaults::string(const QString &key) const
{
    const QVariant value = QSettings(m_filePath, QSettings::IniFormat).value(key);
    // An absent key gives an invalid variant, and an unquoted comma in the file makes a string
    // list: both end here.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

void UserDefaults::setString(const QString &key, const QString &value)
{
    QSettings settings(m_filePath, QSettings::IniFormat);
    settings.setValue(key, value);
    writeThrough(settings);
}

std::optional<bool> UserDefaults::boolean(const QString &key) const
{
    const QVariant value = QSettings(m_filePath, QSettings::IniFormat).value(key);
    // The INI form keeps no types: a boolean reads back as the text "true" or "false".
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        if (value.toString() == u"true")
            return true;
        if (value.toString() == u"false")
            return false;
    }
    // Other text, such as "1" or "True", is no value rather than false.
    return std::nullopt;
}

void UserDefaults::setBool(const QString &key, bool value)
{
    QSettings settings(m_filePath, QSettings::IniFormat);
    settings.setValue(key, value);
    writeThrough(settings);
}

std::optional<QByteArray> UserDefaults::data(const QString &key) const
{
    const std::optional<QString> text = string(key);
    if (!text)
        return std::nullopt;
    return text->toUtf8();
}

void UserDefaults::setData(const QString &key, const QByteArray &jsonText)
{
    // Bytes that are not valid UTF-8 become replacement characters and do not read back unchanged.
    setString(key, QString::fromUtf8(jsonText));
}

void UserDefaults::remove(const QString &key)
{
    QSettings settings(m_filePath, QSettings::IniFormat);
    // Takes the keys below it as well: removing "a" also drops "a/b".
    settings.remove(key);
    writeThrough(settings);
}
