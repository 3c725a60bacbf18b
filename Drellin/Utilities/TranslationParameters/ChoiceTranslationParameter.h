#pragma once

#include "Drellin/Utilities/TranslationParameters/StoredTranslationParameter.h"

#include <QStringList>

// A parameter picked from a fixed list, where each choice puts its own fragment into the
// prompt; any index that names no later choice gives the first choice's fragment.
class ChoiceTranslationParameter : public StoredTranslationParameter
{
    Q_OBJECT

public:
    QString promptSegment() const override;

protected:
    // One row of the list: what the user sees, and what the model is told.
    struct Choice
    {
        QString name;
        QString description;
        QString icon;
        QString segment;
    };

    ChoiceTranslationParameter(QString title, QString description, const QList<Choice> &choices);

private:
    static QList<TranslationParameterChoice> shown(const QList<Choice> &choices);

    QStringList m_segments;
};
