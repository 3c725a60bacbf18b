#pragma once

#include "Drellin/Views/Components/Question.h"

#include <QString>

// The question asked before an export replaces a file of the same name: "File Already Exists"
// with "Cancel" and the destructive "Overwrite". `answered` is true only when "Overwrite" was
// pressed; an owner that closes it after answering by other means ignores that signal.
class OverwriteQuestion : public Question
{
    Q_OBJECT

public:
    OverwriteQuestion(const QString &fileName, QWidget *parent);

    const QString &fileName() const { return m_fileName; }

private:
    QString m_fileName;
};
