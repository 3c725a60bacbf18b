#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// How a parameter is edited: by picking one of its choices, or by typing a text.
enum class TranslationParameterType : quint8 { choice, textInput };

// One entry of a parameter's choice list.
struct TranslationParameterChoice
{
    TranslationParameterChoice(QString name, QString description, std::optional<QString> icon = std::nullopt)
        : name(std::move(name))
        , description(std::move(description))
        , icon(std::move(icon))
    {}

    QString name;
    QString description;
    std::optional<QString> icon; // an emoji text; absent means no icon
};

// One per-file option of a translation. Parameters are shared objects: the screen that edits
// one changes the very object the file's configuration holds. Consumers find a particular
// kind with a dynamic cast, never by title or position.
class TranslationParameter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString description READ description NOTIFY descriptionChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE setSelectedIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(QString textValue READ textValue WRITE setTextValue NOTIFY textValueChanged)
    // Follows selectedIndex and textValue: observe those to refresh it.
    Q_PROPERTY(QString promptSegment READ promptSegment)

public:
    using QObject::QObject;

    virtual QString title() const = 0;
    virtual QString description() const = 0;
    virtual TranslationParameterType parameterType() const = 0;
    virtual QList<TranslationParameterChoice> choices() const = 0;
    // A position in choices() for a choice parameter; meaningless for a text parameter.
    virtual int selectedIndex() const = 0;
    virtual void setSelectedIndex(int index) = 0;
    // The user's text for a text parameter; meaningless for a choice parameter.
    virtual QString textValue() const = 0;
    virtual void setTextValue(const QString &text) = 0;
    // The current value as a short English fragment for the model, or empty for nothing.
    virtual QString promptSegment() const = 0;

Q_SIGNALS:
    void titleChanged();
    void descriptionChanged();
    void parameterTypeChanged();
    void choicesChanged();
    void selectedIndexChanged();
    void textValueChanged();
};

using TranslationParameterList = QList<std::shared_ptr<TranslationParameter>>;

// The parameters text of a model request: the segments in list order, empty ones dropped,
// the rest joined with "; ".
QString promptParametersText(const TranslationParameterList &parameters);
