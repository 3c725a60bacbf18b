#include "OverwriteQuestion.h"

#include "Drellin/Utilities/ShownName.h"

namespace {

// The widest a name stands in the question; a box any wider would be left with a long line.
constexpr int nameWidth = 280;

} // namespace

OverwriteQuestion::OverwriteQuestion(const QString &fileName, QWidget *parent)
    : Question(QStringLiteral("overwriteQuestion"), QStringLiteral("File Already Exists"), QString(),
               QStringLiteral("Cancel"), QStringLiteral("Overwrite"), parent)
    , m_fileName(fileName)
{
    // A long name has no place to break: it is cut in its middle, so that its end, which names
    // the language and the kind of the file, stays in view.
    setText(QStringLiteral("The file \"") +
            fontMetrics().elidedText(ShownName::of(fileName), Qt::ElideMiddle, nameWidth) +
            QStringLiteral("\" already exists. Do you want to overwrite it?"));
}
