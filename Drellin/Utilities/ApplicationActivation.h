#pragma once

#include <QObject>

// Announces that the application has become active again, as when the user comes back to its
// window from the browser. The desktop's own application-state changes are passed on here.
// GUI thread only.
class ApplicationActivation : public QObject
{
    Q_OBJECT

public:
    static ApplicationActivation &shared();

    // Tells every observer that the application became active.
    void postDidBecomeActive();

Q_SIGNALS:
    void didBecomeActive();

private:
    ApplicationActivation();
};
