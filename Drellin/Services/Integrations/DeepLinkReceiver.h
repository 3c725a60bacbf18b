#pragma once

#include <QObject>
#include <QStringList>

class SingleInstance;

// Brings application URLs to the Google sign-in: those given on the command line, and those a
// later launch hands over to this running instance.
class DeepLinkReceiver : public QObject
{
    Q_OBJECT

public:
    DeepLinkReceiver(const QStringList &arguments, SingleInstance &instance, QObject *parent = nullptr);

    // The URLs this launch was given.
    const QStringList &urls() const { return m_urls; }
    // Answers later launches and hands this launch's own URLs on.
    void start();

private:
    static void deliver(const QString &url);

    QStringList m_urls;
    SingleInstance &m_instance;
};
