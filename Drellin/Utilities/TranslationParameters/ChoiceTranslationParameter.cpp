/*
 * Splits each row into what the user sees, which the base class stores, and a prompt fragment kept
 * here. The selected index then finds the fragment by position.
 */
#include "Drellin/Utilities/TranslationParameters/ChoiceTranslationParameter.h"

ChoiceTranslationParameter::ChoiceTranslationParameter(QString title, QString description,
                                                       const QList<Choice> &choices)
    : StoredTranslationParameter(std::move(title), std::move(description), TranslationParameterType::choice,
                                 shown(choices))
{
    // Same order as shown(), so one index fits both lists.
    for (const Choice &choice : choices)
        m_segments.append(choice.segment);
}

QString ChoiceTranslationParameter::promptSegment() const
{
    const int index = selectedIndex();
    if (index >= 1 && index < m_segments.size())
        return m_segments.at(index);
    // Also covers an empty list, which gives an empty string.
    return m_segments.value(0);
}

QList<TranslationParameterChoice> ChoiceTranslationParameter::shown(const QList<Choice> &choices)
{
    QList<TranslationParameterChoice> list;
    for (const Choice &choice : choices)
        list.append({choice.name, choice.description, choice.icon});
    return list;
}
