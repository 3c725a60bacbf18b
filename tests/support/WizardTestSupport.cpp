/*
 * Helpers that let widget tests act on the screens as a person would and look at the result. Input
 * reaches the widgets as synthesized events, while pictures come from QWidget::grab and are either
 * saved as PNG files or compared in memory. Several helpers process events while they wait, so
 * other pending work can run during a call.
 */
#include "WizardTestSupport.h"

#include "ParlvaneHarness.h"
#include "TestEnvironment.h"

#include "Drellin/Models/Settings.h"
#include "Drellin/Utilities/CoachMarkTourViewModel.h"
#include "Drellin/ViewModels/Wizard/FileSelectionViewModel.h"
#include "Drellin/Views/Components/Motion.h"
#include "Drellin/Views/Wizard/Review/ReviewSidebar.h"
#include "Drellin/Views/Wizard/Review/TranslationTextView.h"
#include "Platform/UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QListView>
#include <QPainter>
#include <QtTest>

#include <cmath>

namespace WizardTestSupport {

namespace {

void save(const QPixmap &picture, const QString &name)
{
    const QString folder = QDir(TestEnvironment::binDir()).absoluteFilePath(QStringLiteral("../screenshots"));
    QDir().mkpath(folder);
    picture.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace

void grab(QWidget *widget, const QString &name)
{
    // Transitions play on pictures laid over the screens, or through a blur on a layer that
    // fades in: wait until they are over.
    const auto transitionsRunning = [widget] {
        // A cover counts as running for as long as it exists, except one named blurCover. Blur
        // fades are judged by opacity instead: 0.9 still waits, 1.0 does not.
        for (auto *cover : widget->findChildren<SnapshotCover *>())
            if (cover->objectName() != u"blurCover")
                return true;
        for (auto *effect : widget->findChildren<BlurFadeEffect *>())
            if (effect->opacity() < 1.0)
                return true;
        return false;
    };
    QCoreApplication::processEvents();
    // On a timeout this records a failure and returns from grab alone, so no picture is saved but
    // the calling test goes on.
    QTRY_VERIFY(!transitionsRunning());
    QCoreApplication::processEvents();
    save(widget->grab(), name);
}

void grabWithDialog(QWidget *window, QWidget *dialog, const QString &name)
{
    QCoreApplication::processEvents();
    QPixmap picture = window->grab();
    QPainter painter(&picture);
    // For top-level widgets both corners are screen positions, so their difference is the dialog's
    // place in the picture: a window at (100, 100) and a dialog at (250, 180) give (150, 80).
    painter.drawPixmap(dialog->frameGeometry().topLeft() - window->frameGeometry().topLeft(), dialog->grab());
    painter.end();
    save(picture, name);
}

void click(QAbstractButton *button)
{
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
}

void pressReturn(QWidget *dialog)
{
    QVERIFY(dialog);
    QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Return);
}

void enter(QWidget *widget)
{
    QEnterEvent event(QPointF(2, 2), QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(widget, &event);
}

void leave(QWidget *widget)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

void skipTours()
{
    UserDefaults defaults = UserDefaults::standard();
    for (const QString &id : CoachMarkTourViewModel::builtInTourIDs())
        defaults.setBool(CoachMarkTourViewModel::completionKey(id), true);
}

bool takeIn(FileSelectionViewModel &intake, const QList<QUrl> &urls)
{
    // The wait counts only signals that arrive while it runs, so the pick has to be reported
    // through the event loop, within 30 seconds.
    QSignalSpy done(&intake, &FileSelectionViewModel::pickTakenIn);
    intake.addFiles(urls);
    return done.wait(30000);
}

bool prepareRun(ParlvaneHarness &harness, const QStringList &fakeOpenAIArguments)
{
    if (!harness.prepareWorkerEnvironment() || !harness.startFakeOpenAI(fakeOpenAIArguments))
        return false;
    Settings::updateShared([](Settings &settings) {
        settings.apiKey = QStringLiteral("sk-wizard-end-to-end-key");
        settings.batchSize = 1;
        settings.concurrencyLimit = 1;
        settings.maxAttempts = 1;
        settings.backtranslationEnabled = false;
    });
    return true;
}

QPoint pointAt(TranslationTextView &view, int position, double fraction)
{
    const QRectF character = view.characterRect(position);
    return QPoint(int(std::lround(character.left() + character.width() * fraction)), int(character.center().y()));
}

bool clickSidebarRow(ReviewSidebar &sidebar, const QString &itemId)
{
    QRect rect;
    // The row's rectangle is read anew on each poll, so the click uses the one that ended the
    // wait.
    if (!QTest::qWaitFor([&] { return !(rect = sidebar.rowRect(itemId)).isEmpty(); }))
        return false;
    QTest::mouseClick(sidebar.list()->viewport(), Qt::LeftButton, {}, rect.center());
    return true;
}

namespace {

// A widget's place in its window as far as its parents show it, with a few points around it for
// a mark drawn at its edge.
QRect shownPlace(QWidget *widget)
{
    QWidget *window = widget->window();
    QRect area = QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()).adjusted(-3, -3, 3, 3);
    // Clipping by each parent leaves out what is scrolled or cut away; a widget wholly outside one
    // of them yields an empty rectangle.
    for (QWidget *above = widget->parentWidget(); above && above != window; above = above->parentWidget())
        area &= QRect(above->mapTo(window, QPoint(0, 0)), above->size());
    return area & window->rect();
}

} // namespace

bool showsFocusRing(QWidget *widget)
{
    QWidget *window = widget->window();
    const QRect area = shownPlace(widget);
    // QImage::copy takes a null rectangle as the whole image, so without this exit a change
    // elsewhere in the window could pass for a focus ring.
    if (area.isEmpty())
        return false;
    // Drawn as the window is, once what the change of focus asked to repaint is painted.
    const auto picture = [window, area] {
        QCoreApplication::processEvents();
        return window->grab().toImage().copy(area);
    };
    const QImage focused = picture();
    widget->clearFocus();
    return focused != picture();
}

QWidget *firstTabStop(QWidget *scope)
{
    for (QWidget *widget = scope->nextInFocusChain(); widget && widget != scope;
         widget = widget->nextInFocusChain()) {
        // The focus chain is a ring that also runs through widgets outside the scope, hence the
        // ancestor test. The mask accepts StrongFocus, which includes TabFocus, but not
        // ClickFocus.
        if (scope->isAncestorOf(widget) && widget->isVisible() && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::TabFocus))
            return widget;
    }
    return nullptr;
}

} // namespace WizardTestSupport
