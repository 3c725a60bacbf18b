#pragma once

#include "Drellin/Views/Settings/ExportFolderChooser.h"
#include "Drellin/Views/Wizard/FilePicker.h"

#include <QAbstractButton>
#include <QList>
#include <QPoint>
#include <QString>
#include <QUrl>
#include <QWidget>

class ReviewSidebar;
class TranslationTextView;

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

// Answers the folder question of the settings page with a fixed folder, without a dialog.
class PresetFolderChooser : public ExportFolderChooser
{
public:
    explicit PresetFolderChooser(QString folder)
        : m_folder(std::move(folder))
    {}
    std::optional<QString> chooseFolder(QWidget *) override
    {
        ++asked;
        return m_folder;
    }
    int asked{0};

private:
    QString m_folder;
};

class FileSelectionViewModel;
class ParlvaneHarness;

namespace WizardTestSupport {

// Saves a picture of the widget under build/screenshots/<name>.png for a person to look at.
void grab(QWidget *widget, const QString &name);
// The same for a dialog over its window: the window with the dialog drawn where it stands.
void grabWithDialog(QWidget *window, QWidget *dialog, const QString &name);
// Clicks a button in the middle, as the pointer does.
void click(QAbstractButton *button);
// Presses Return in a dialog as a person does: on the button that holds the focus, so a
// button that is only focused, not the default, answers as it would on the desktop.
void pressReturn(QWidget *dialog);
// The pointer arrives on a widget, or leaves it.
void enter(QWidget *widget);
void leave(QWidget *widget);
// Records every guided tour as finished, so none starts over the screens a test looks at.
void skipTours();
// Readies a wizard run against the real service: the workers' environment, the OpenAI stand-in
// started with the given arguments, and settings with an API key that send one unit per
// request, one request at a time, without retries or back-translation.
bool prepareRun(ParlvaneHarness &harness, const QStringList &fakeOpenAIArguments = {});
// Picks the files at the intake and waits until the pick has been taken in (or refused); false
// when it never is.
bool takeIn(FileSelectionViewModel &intake, const QList<QUrl> &urls);

// A point on the character at `position` of a document's text, in the view's viewport:
// `fraction` 0 is its left edge, 1 its right edge.
QPoint pointAt(TranslationTextView &view, int position, double fraction = 0.5);
// Clicks the sidebar row of an item once it has one; false when it never gets one.
bool clickSidebarRow(ReviewSidebar &sidebar, const QString &itemId);

// Whether `widget`, which holds the focus, shows it as a person sees it: the window's picture
// where it lies, as far as its parents show it, changes once the focus has gone from it. The
// focus is not given back.
bool showsFocusRing(QWidget *widget);
// The first control that Tab reaches inside `scope`, or none.
QWidget *firstTabStop(QWidget *scope);

} // namespace WizardTestSupport
