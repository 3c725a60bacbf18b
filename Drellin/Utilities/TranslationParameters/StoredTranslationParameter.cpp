/*
 * Holds the values of a parameter and emits a change signal from each setter. Apart from the
 * choice list, a setter compares first, so writing back the same value from a handler does not
 * loop.
 */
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
    if (store(m_title, title))
        Q_EMIT titleChanged();
}

void StoredTranslationParameter::setDescription(const QString &description)
{
    if (store(m_description, description))
        Q_EMIT descriptionChanged();
}

void StoredTranslationParameter::setParameterType(TranslationParameterType type)
{
    if (store(m_parameterType, type))
        Q_EMIT parameterTypeChanged();
}

void StoredTranslationParameter::setChoices(const QList<TranslationParameterChoice> &choices)
{
    // Not compared, so setting an equal list still notifies. The selected index is left as it is,
    // even if the new list is shorter.
    m_choices = choices;
    Q_EMIT choicesChanged();
}

void StoredTranslationParameter::setSelectedIndex(int index)
{
    // The index is not checked against the choices; code that reads it must cope with one out of
    // range.
    if (store(m_selectedIndex, index))
        Q_EMIT selectedIndexChanged();
}

void StoredTranslationParameter::setTextValue(const QString &text)
{
    if (store(m_textValue, text))
        Q_EMIT textValueChanged();
}
