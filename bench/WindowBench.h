#pragma once

// What the benchmarks that drive the application's own window share: a service whose worker
// environment is ready at once, so that the wizard shows, and no file dialog.

#include "BenchTiming.h"

#include "Drellin/ViewModels/PythonSetupClient.h"
#include "Drellin/Views/MainWindow.h"
#include "Drellin/Views/Wizard/FilePicker.h"

#include <QPromise>

#include <memory>

namespace WindowBench {

class ReadySetup : public PythonSetupClient
{
public:
    QFuture<void> startPythonSetup() override
    {
        QPromise<void> promise;
        promise.start();
        promise.finish();
        return promise.future();
    }
    QFuture<QString> getPythonSetupStatus() override
    {
        QPromise<QString> promise;
        promise.start();
        promise.addResult(
            QStringLiteral("{\"phase\":\"done\",\"progress\":1,\"statusText\":\"Ready\",\"isDone\":true}"));
        promise.finish();
        return promise.future();
    }
    void invalidateConnection() override {}
};

// The benchmarks hand files to the intake's model as the dialog's answer would.
class NoPicks : public FilePicker
{
public:
    QList<QUrl> pickFiles(QWidget *, const QStringList &) override { return {}; }
};

// The application's window at 1200 x 800, shown and painted.
inline std::unique_ptr<MainWindow> openWindow()
{
    auto window = std::make_unique<MainWindow>(std::make_unique<ReadySetup>(), std::make_shared<NoPicks>());
    window->resize(1200, 800);
    window->show();
    BenchTiming::paint(*window);
    return window;
}

} // namespace WindowBench
