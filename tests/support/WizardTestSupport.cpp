#include "WizardTestSupport.h"

#include "TestEnvironment.h"

#include "Drellin/Utilities/CoachMarkTourViewModel.h"
#include "Drellin/Views/Wizard/Motion.h"
#include "Platform/UserDefaults.h"

#include <QDir>
#include <QtTest>

namespace WizardTestSupport {

void grab(QWidget *widget, const QString &name)
{
    // Transitions play on pictures laid over the screens, or through a blur on a layer that
    // fades in: wait until they are over.
    const auto transitionsRunning = [widget] {
        for (auto *cover : widget->findChildren<SnapshotCover *>())
            if (cover->objectName() != u"blurCover")
                return true;
        for (auto *effect : widget->findChildren<BlurFadeEffect *>())
            if (effect->opacity() < 1.0)
                return true;
        return false;
    };
    QCoreApplication::processEvents();
    QTRY_VERIFY(!transitionsRunning());
    QCoreApplication::processEvents();
    const QString folder = QDir(TestEnvironment::binDir()).absoluteFilePath(QStringLiteral("../screenshots"));
    QDir().mkpath(folder);
    widget->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

void click(QAbstractButton *button)
{
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
}

void skipTours()
{
    UserDefaults defaults = UserDefaults::standard();
    for (const QString &id : CoachMarkTourViewModel::builtInTourIDs())
        defaults.setBool(CoachMarkTourViewModel::completionKey(id), true);
}

} // namespace WizardTestSupport
