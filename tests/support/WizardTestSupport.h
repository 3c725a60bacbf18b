#pragma once

#include "Drellin/Views/Wizard/FilePicker.h"

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>

// Answers the file-open dialog with a fixed list and remembers what it was asked for.
class FixedFilePicker : public FilePicker
{
public:
    explicit FixedFilePicker(QList<QUrl> urls)
        : m_urls(std::move(urls))
    {}
    QList<QUrl> pickFiles(QWidget *, const QStringList &nameFilters) override
    {
        lastFilters = nameFilters;
        ++calls;
        return m_urls;
    }
    QStringList lastFilters;
    int calls{0};

private:
    QList<QUrl> m_urls;
};

namespace WizardTestSupport {

// Saves a picture of the widget under build/screenshots/<name>.png for a person to look at.
void grab(QWidget *widget, const QString &name);
// Clicks a button in the middle, as the pointer does.
void click(QAbstractButton *button);
// Records every guided tour as finished, so none starts over the screens a test looks at.
void skipTours();

} // namespace WizardTestSupport
