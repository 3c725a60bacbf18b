#pragma once

#include "Drellin/Models/File.h"
#include "Drellin/Utilities/Constants.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QThreadPool>

#include <functional>
#include <optional>

class WizardState;

// The one owner of a wizard run's working-file builds, which the languages step and the run
// both ask. A working file is built once for each file of the run and chosen language that has
// none in the working folder: one queue in the order asked, at most one conversion of a file at
// a time, on threads of this owner's own (conversions of large documents take seconds), and only
// the outcome recorded on the file, here on the window's thread. A build whose file or language
// has gone from the run is dropped from the queue, or its outcome thrown away when it already
// runs. While a file has builds queued or running, the run's state counts it as being prepared.
class WorkingFileBuilds : public QObject
{
    Q_OBJECT

public:
    // The state outlives this owner, as it outlives the step models.
    explicit WorkingFileBuilds(WizardState *state, QObject *parent = nullptr);
    // Drops the queued builds and waits for the running ones, whose outcomes are thrown away:
    // what a conversion uses must not go away under it when the application quits.
    ~WorkingFileBuilds() override;

    // Queues a build for every file of the run and chosen language that has no working file in
    // the working folder and none queued or running.
    void buildMissing();
    // True when no build is queued or running. A catalogue whose source language is still being
    // read keeps its builds queued until that language is known.
    bool isSettled() const;
    // Calls `done` once the builds are settled: on a later turn of the event loop when they are
    // now, never when `context` is gone or this owner retired first.
    void whenSettled(QObject *context, std::function<void()> done);
    // For a run that was replaced: drops the queued builds and the waits for them, throws away
    // what the running ones give, and deletes this owner once they have ended.
    void retire();

    // How much text one unit of the file holds: none for the kinds converted whole (Markdown,
    // string catalogues, Google documents), otherwise the file's chosen translation unit.
    static std::optional<Constants::TokenUnit> tokenUnitOf(const File &file);

Q_SIGNALS:
    // A build of a working file the run still wants failed; the reason has been printed.
    void failed(const FilePtr &file, Constants::Language language, const QString &reason);

private:
    struct Build
    {
        FilePtr file;
        Constants::Language language;

        bool operator==(const Build &other) const { return file == other.file && language == other.language; }
    };
    // What one conversion gave: its unit count, or why it failed.
    struct Outcome
    {
        int units{0};
        std::optional<QString> error;
    };
    struct Wait
    {
        QPointer<QObject> context;
        std::function<void()> done;
    };

    QSet<const File *> runFiles() const;
    bool isWanted(const Build &build, const QSet<const File *> &runFiles) const;
    bool hasWorkingFile(const Build &build) const;
    bool isRunning(const FilePtr &file) const;
    // Drops what is no longer wanted, starts what may start, and answers the waits once settled.
    void schedule();
    void start(const Build &build);
    void finish(const Build &build, const QUrl &target, const Outcome &outcome);
    void fail(const Build &build, const QString &reason);
    void showBusyFiles();

    WizardState *m_state;
    QThreadPool m_pool;
    QList<Build> m_queue;
    QList<Build> m_running;
    QList<Wait> m_waits;
    // The files this owner has told the state are being prepared.
    QSet<QString> m_busy;
    bool m_retired{false};
    // A schedule is posted for changes of what is being prepared.
    bool m_schedulePosted{false};
};
