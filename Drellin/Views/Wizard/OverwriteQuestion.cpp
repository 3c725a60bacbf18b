#include "OverwriteQuestion.h"

#include "Drellin/Utilities/ShownName.h"

OverwriteQuestion::OverwriteQuestion(const QString &fileName, QWidget *parent)
    : Question(QStringLiteral("overwriteQuestion"), QStringLiteral("File Already Exists"),
               QStringLiteral("The file \"") + ShownName::of(fileName) +
                   QStringLiteral("\" already exists. Do you want to overwrite it?"),
               QStringLiteral("Cancel"), QStringLiteral("Overwrite"), parent)
    , m_fileName(fileName)
{}
