#pragma once

#include "Drellin/Protocols/TranslationParameter.h"

// The storage and change notification the five parameters share: a write of a stored value
// notifies only when the value differs; a write of the choice list always notifies.
class StoredTranslationParameter : public TranslationParameter
{
    Q_OBJECT

public:
    QString title() const override { return m_title; }
    void setTitle(const QString &title);
    QString description() const override { return m_description; }
    void setDescription(const QString &description);
    TranslationParameterType parameterType() const override { return m_parameterType; }
    void setParameterType(TranslationParameterType type);
    QList<TranslationParameterChoice> choices() const override { return m_choices; }
    void setChoices(const QList<TranslationParameterChoice> &choices);
    int selectedIndex() const override { return m_selectedIndex; }
    void setSelectedIndex(int index) override;
    QString textValue() const override { return m_textValue; }
    void setTextValue(const QString &text) override;

protected:
    StoredTranslationParameter(QString title, QString description, TranslationParameterType type,
                               QList<TranslationParameterChoice> choices);

private:
    // Takes a new value; false when it equals the stored one, which is then not notified.
    template <typename T> static bool store(T &member, const T &value)
    {
        if (member == value)
            return false;
        member = value;
        return true;
    }

    QString m_title;
    QString m_description;
    TranslationParameterType m_parameterType;
    QString m_textValue;
    int m_selectedIndex{0};
    QList<TranslationParameterChoice> m_choices;
};
