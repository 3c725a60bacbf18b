#pragma once

#include <QList>
#include <QString>

// The comparative scores of one language model, each on the scale 1 to 5. A higher price
// score means a cheaper model.
struct ModelStats
{
    qint64 speed{0};
    int intelligence{0};
    int price{0};
    QString provider;
};

// One row of the catalogue of language models the user can choose for translation.
struct Model
{
    QString id;
    QString name;
    QString description;
    ModelStats stats;

    // The built-in rows, in display order.
    static const QList<Model> &catalogue();
};

struct ModelGroup
{
    QString name;
    QString icon;
    QList<Model> models;
};
