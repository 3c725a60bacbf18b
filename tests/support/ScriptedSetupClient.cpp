/*
 * Plays back setup calls as futures that are already finished when returned, so a caller never
 * waits for a worker. Each call is counted whether it succeeds or fails.
 */
#include "ScriptedSetupClient.h"

#include "Platform/LirnError.h"

#include <QPromise>

ScriptedSetupClient::ScriptedSetupClient(bool startFails, QStringList statuses)
    : startFails(startFails)
    , m_statuses(std::move(statuses))
{}

QString ScriptedSetupClient::readyStatus()
{
    return QStringLiteral(R"({"phase":"done","progress":1,"statusText":"Ready","isDone":true})");
}

QFuture<void> ScriptedSetupClient::startPythonSetup()
{
    ++starts;
    QPromise<void> promise;
    promise.start();
    if (startFails)
        promise.setException(std::make_exception_ptr(LirnError("Parlvane", -1, "no connection")));
    promise.finish();
    return promise.future();
}

QFuture<QString> ScriptedSetupClient::getPythonSetupStatus()
{
    // polls still holds the number of earlier calls here: with two lines, the first three polls
    // read indexes 0, 1 and 1. An empty list has no last line to repeat, so it answers ready.
    const QString line =
        m_statuses.isEmpty() ? readyStatus() : m_statuses.at(qMin(polls, m_statuses.size() - 1));
    ++polls;
    QPromise<QString> promise;
    promise.start();
    if (line.isEmpty())
        promise.setException(std::make_exception_ptr(LirnError("Parlvane", -1, "lost")));
    else
        promise.addResult(line);
    promise.finish();
    return promise.future();
}
