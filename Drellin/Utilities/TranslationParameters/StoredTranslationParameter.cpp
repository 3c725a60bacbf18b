#include "Drellin/Utilities/TranslationParameters/StoredTranslationParameter.h"

StoredTranslationParameter::StoredTranslationParameter(QString title, QString description,
                                                       TranslationParameterType type,
                                                       QList<TranslationParameterChoice> choices)
    : m_title(std::move(title))
    , m_description(std::move(description))
    , m_parameterType(type)
    , m_choices(std::move(choices))
{}

void StoredTranslationParameter::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    Q_EMIT titleChanged();
}

void StoredTranslationParameter::setDescription(const QString &description)
{
    if (m_description == description)
        return;
    m_description = description;
    Q_EMIT descriptionChanged();
}

void StoredTranslationParameter::setParameterType(TranslationParameterType type)
{
    if (m_parameterType == type)
        return;
    m_parameterType = type;
    Q_EMIT parameterTypeChanged();
}

void StoredTranslationParameter::setChoices(const QList<TranslationParameterChoice> &choices)
{
    m_choices = choices;
    Q_EMIT choicesChanged();
}

void StoredTranslationParameter::setSelectedIndex(int index)
{
    if (m_selectedIndex == index)
        return;
    m_selectedIndex = index;
    Q_EMIT selectedIndexChanged();
}

void StoredTranslationParameter::setTextValue(const QString &text)
{
    if (m_textValue == text)
        return;
    m_textValue = text;
    Q_EMIT textValueChanged();
}

QString StoredTranslationParameter::segmentAtSelection(const QStringList &segments) const
{
    if (m_selectedIndex >= 1 && m_selectedIndex < segments.size())
        return segments.at(m_selectedIndex);
    return segments.value(0);
}
