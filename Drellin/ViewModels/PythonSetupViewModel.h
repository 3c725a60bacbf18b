#pragma once

#include "Drellin/ViewModels/PythonSetupClient.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// Follows the first-run preparation of the Python environment of the translation service:
// asks the service once to start it (a service that cannot be started fails the setup), then
// reads its status every 500 ms until it is done or has failed (backing off while the status
// cannot be read, and failing when it keeps so), and publishes what the setup overlay shows.
class PythonSetupViewModel : public QObject
{
    Q_OBJECT

public:
    enum class Phase : quint8 {
        idle,
        checking,
        findingPython,
        creatingVenv,
        installingPackages,
        done,
        failed
    };
    static QString rawValue(Phase phase);
    static Phase phaseFromRawValue(const QString &rawValue); // unknown texts give idle

    // The model owns its client for its whole life.
    explicit PythonSetupViewModel(std::unique_ptr<PythonSetupClient> service, QObject *parent = nullptr);
    ~PythonSetupViewModel() override;

    Phase phase() const { return m_phase; }
    const QString &statusText() const { return m_statusText; }
    double progress() const { return m_progress; }
    bool isComplete() const { return m_isComplete; }
    bool needsSetup() const { return m_needsSetup; }
    const std::optional<QString> &failureMessage() const { return m_failureMessage; }
    bool isRunning() const;

    // Acts only from the idle phase.
    void start();
    // Running setups are not stopped from here.
    void cancel() {}
    // After a failure: starts the setup over from the idle phase.
    void retry();

Q_SIGNALS:
    void phaseChanged();
    void statusTextChanged();
    void progressChanged();
    void isCompleteChanged();
    void needsSetupChanged();
    void failureMessageChanged();

private:
    struct PollCounts
    {
        int successful{0};
        int failedInARow{0};
    };

    void run();
    void poll(std::shared_ptr<PollCounts> counts);
    void applyStatus(const QString &json);
    void setFailed(const QString &error);

    void setPhase(Phase phase);
    void setStatusText(const QString &text);
    void setProgress(double progress);
    void setIsComplete(bool complete);
    void setNeedsSetup(bool needed);
    void setFailureMessage(const std::optional<QString> &message);

    Phase m_phase{Phase::idle};
    QString m_statusText{QStringLiteral("Checking environment...")};
    double m_progress{0};
    bool m_isComplete{false};
    bool m_needsSetup{false};
    std::optional<QString> m_failureMessage;
    std::unique_ptr<PythonSetupClient> m_service;
};
