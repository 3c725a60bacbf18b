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

class ParlvaneHarness;

namespace WizardTestSupport {

// Saves a picture of the widget under build/screenshots/<name>.png for a person to look at.
void grab(QWidget *widget, const QString &name);
// Clicks a button in the middle, as the pointer does.
void click(QAbstractButton *button);
// The pointer arrives on a widget, or leaves it.
void enter(QWidget *widget);
void leave(QWidget *widget);
// Records every guided tour as finished, so none starts over the screens a test looks at.
void skipTours();
// Readies a wizard run against the real service: the workers' environment, the OpenAI stand-in
// started with the given arguments, and settings with an API key that send one unit per
// request, one request at a time, without retries or back-translation.
bool prepareRun(ParlvaneHarness &harness, const QStringList &fakeOpenAIArguments = {});

} // namespace WizardTestSupport
