#pragma once

#include "Platform/SingleInstance.h"

#include <QObject>
#include <QStringList>

// Brings application URLs to the Google sign-in: those given on the command line, and those a
// later launch hands over to this running instance.
class DeepLinkReceiver : public QObject
{
    Q_OBJECT

public:
    explicit DeepLinkReceiver(QStringList arguments, QObject *parent = nullptr);

    // True when another instance is running and took this launch's URLs: this launch should end.
    bool handOverToRunningInstance() const;
    // Answers later launches and hands this launch's own URLs on.
    void start();

private:
    static void deliver(const QString &url);

    QStringList m_urls;
    SingleInstance m_instance;
};
