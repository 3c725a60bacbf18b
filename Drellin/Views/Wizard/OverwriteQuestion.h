#pragma once

#include "Drellin/Views/Components/Question.h"

#include <QString>

#include <optional>

// The question asked before an export writes where a file of its name is, with "Cancel" and a
// destructive answer. It says in one box all that the user must know first: that the file is
// there ("File Already Exists", "Overwrite"), or that the name is a link and where it leads
// ("File Is a Link", "Write Through Link"), and, above either, that the export is incomplete and
// what its untranslated parts would hold ("Export Incomplete Translation?"). `answered` is true
// only when the destructive answer was pressed; an owner that closes it after answering by
// other means ignores that signal.
class OverwriteQuestion : public Question
{
    Q_OBJECT

public:
    struct Subject
    {
        QString fileName;
        // Where the write goes when the name is a link.
        std::optional<QString> linkDestination;
        // What of the export is not translated and what it would hold instead; empty when whole.
        QString incomplete;
    };

    OverwriteQuestion(const Subject &subject, QWidget *parent);

    const QString &fileName() const { return m_fileName; }

private:
    QString m_fileName;
};
