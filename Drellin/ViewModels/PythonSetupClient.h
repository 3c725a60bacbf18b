#pragma once

#include <QFuture>
#include <QString>

// What the setup model needs of the service client: start the environment setup, read its
// status, and drop the connection. Failures come back as exceptions in the futures.
class PythonSetupClient
{
public:
    virtual ~PythonSetupClient() = default;
    virtual QFuture<void> startPythonSetup() = 0;
    virtual QFuture<QString> getPythonSetupStatus() = 0;
    virtual void invalidateConnection() = 0;
};
