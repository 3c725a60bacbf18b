#include "OverwriteQuestion.h"

#include "Drellin/Utilities/ShownName.h"

namespace {

// The widest a name or a path stands in the question; a box any wider would be left with a
// long line.
constexpr int nameWidth = 280;
constexpr int pathWidth = 360;

QString title(const OverwriteQuestion::Subject &subject)
{
    if (!subject.incomplete.isEmpty())
        return QStringLiteral("Export Incomplete Translation?");
    return subject.linkDestination ? QStringLiteral("File Is a Link") : QStringLiteral("File Already Exists");
}

} // namespace

OverwriteQuestion::OverwriteQuestion(const Subject &subject, QWidget *parent)
    : Question(QStringLiteral("overwriteQuestion"), title(subject), QString(), QStringLiteral("Cancel"),
               subject.linkDestination ? QStringLiteral("Write Through Link") : QStringLiteral("Overwrite"),
               parent)
    , m_fileName(subject.fileName)
{
    // A long name has no place to break: it is cut in its middle, so that its end, which names
    // the language and the kind of the file, stays in view; so is a long path, whose end names
    // the file.
    const QString name =
        fontMetrics().elidedText(ShownName::of(subject.fileName), Qt::ElideMiddle, nameWidth);
    QString text = subject.incomplete.isEmpty() ? QString() : subject.incomplete + QStringLiteral("\n\n");
    if (subject.linkDestination)
        text +=
            QStringLiteral("The file \"") + name + QStringLiteral("\" is a link to \"") +
            fontMetrics().elidedText(ShownName::of(*subject.linkDestination), Qt::ElideMiddle, pathWidth) +
            QStringLiteral("\". Do you want to write the export there?");
    else
        text += QStringLiteral("The file \"") + name +
                QStringLiteral("\" already exists. Do you want to overwrite it?");
    setText(text);
}
