#pragma once

#include <QWidget>

class PythonSetupViewModel;
class QLabel;
class SymbolView;
class SetupProgressBar;
class ScaleButton;

// The full-window cover shown while the Python environment of the translation service is being
// prepared: the phase's icon, the title, the status line and a progress bar, or after a
// failure the error with a way to try again or to go on without translation.
class PythonSetupView : public QWidget
{
    Q_OBJECT

public:
    explicit PythonSetupView(PythonSetupViewModel *viewModel, QWidget *parent = nullptr);

Q_SIGNALS:
    // The user chose to go on without the environment after a failure.
    void dismissed();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    PythonSetupViewModel *m_viewModel;
    SymbolView *m_icon{nullptr};
    QLabel *m_status{nullptr};
    SetupProgressBar *m_progress{nullptr};
    QLabel *m_error{nullptr};
    QWidget *m_failureActions{nullptr};
};
