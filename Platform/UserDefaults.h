#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The application's preferences file: QSettings at $XDG_CONFIG_HOME/com.quelvorn.app.conf.
// Records are kept as their JSON text. Every call opens the file afresh and every change is
// written through at once, so that any thread may use it and no copy goes stale. Never store
// secrets here: they belong in the keychain.
class UserDefaults
{
public:
    // The file of the application's bundle identifier.
    static UserDefaults standard();
    explicit UserDefaults(QString filePath);

    const QString &filePath() const { return m_filePath; }

    bool contains(const QString &key) const;

    // No value: the key is absent or holds another kind of value.
    std::optional<QString> string(const QString &key) const;
    void setString(const QString &key, const QString &value);

    std::optional<bool> boolean(const QString &key) const;
    void setBool(const QString &key, bool value);

    // A JSON record's bytes, stored as its text.
    std::optional<QByteArray> data(const QString &key) const;
    void setData(const QString &key, const QByteArray &jsonText);

    void remove(const QString &key);

private:
    QString m_filePath;
};
