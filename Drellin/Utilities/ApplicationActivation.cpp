#include "Drellin/Utilities/ApplicationActivation.h"

#include <QGuiApplication>

ApplicationActivation &ApplicationActivation::shared()
{
    static ApplicationActivation instance;
    return instance;
}

ApplicationActivation::ApplicationActivation()
{
    // Without a GUI application (command-line tools, some tests) only posted activations arrive.
    if (qGuiApp) {
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                postDidBecomeActive();
        });
    }
}

void ApplicationActivation::postDidBecomeActive()
{
    Q_EMIT didBecomeActive();
}
