#include "WizardTestSupport.h"

#include "TestEnvironment.h"

#include "Drellin/Views/Wizard/Motion.h"
#include "Drellin/Views/Wizard/Review/ReviewSidebar.h"
#include "Drellin/Views/Wizard/Review/TranslationTextView.h"

#include <QDir>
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
    // Transitions play on pictures laid over the screens: wait until they are gone.
    const auto transitionsRunning = [widget] {
        for (auto *cover : widget->findChildren<SnapshotCover *>())
            if (cover->objectName() != u"blurCover")
                return true;
        return false;
    };
    QCoreApplication::processEvents();
    QTRY_VERIFY(!transitionsRunning());
    QCoreApplication::processEvents();
    save(widget->grab(), name);
}

void grabWithDialog(QWidget *window, QWidget *dialog, const QString &name)
{
    QCoreApplication::processEvents();
    QPixmap picture = window->grab();
    QPainter painter(&picture);
    painter.drawPixmap(dialog->frameGeometry().topLeft() - window->frameGeometry().topLeft(), dialog->grab());
    painter.end();
    save(picture, name);
}

void click(QAbstractButton *button)
{
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
}

QPoint pointAt(TranslationTextView &view, int position, double fraction)
{
    QTextCursor cursor(view.document());
    cursor.setPosition(position);
    const QRect before = view.cursorRect(cursor);
    cursor.setPosition(position + 1);
    const QRect after = view.cursorRect(cursor);
    const int x = before.x() + int(std::lround((after.x() - before.x()) * fraction));
    return QPoint(qMax(x, before.x()), before.center().y());
}

bool clickSidebarRow(ReviewSidebar &sidebar, const QString &itemId)
{
    QRect rect;
    if (!QTest::qWaitFor([&] { return !(rect = sidebar.rowRect(itemId)).isEmpty(); }))
        return false;
    QTest::mouseClick(sidebar.list()->viewport(), Qt::LeftButton, {}, rect.center());
    return true;
}

} // namespace WizardTestSupport
