#pragma once

#include "Drellin/Models/TranslationSession.h"
#include "Drellin/Models/WizardState.h"

#include <QLockFile>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

// Keeps the session of one wizard run in the session store from the translating step on, so
// that neither quitting nor a crash loses the run: its files, its languages, the state and
// verdict of every unit and what the export step sent or saved, saved again whenever the run or
// the review writes a working file and whenever an export starts or ends. The
// working files stay where the run keeps them, in the session store's working folder; they are
// the session's side files and hold its bytes. A save reads the working files that changed since
// the save before and records the units whose records changed, on the saving thread, one save
// at a time; saves asked for meanwhile become one. Now and then, and whenever the run's files or
// languages change, every record is written again.
// While it records, and until its last save is on disk, the session is locked, so that no other
// window offers or removes it.
class SessionRecorder : public QObject
{
    Q_OBJECT

public:
    // What a session's records hold, as a save keeps it to record the next changes alone.
    struct Recorded;
    // What the records of a stored session read with its units hold: a recorder of the continued
    // session given it records what changes from there instead of every unit again. Runs on any
    // thread.
    static std::shared_ptr<Recorded> recordedOf(const TranslationSession &session);

    // Records under the id of `continued` when a stored session is continued, else under a new
    // one; `recorded` is what recordedOf() gave for `continued`. The first save is made at once.
    SessionRecorder(std::shared_ptr<WizardState> state, const std::optional<TranslationSession> &continued,
                    std::shared_ptr<Recorded> recorded = nullptr, QObject *parent = nullptr);
    // Waits for nothing: the save still to make is made on the saving thread after the one that
    // runs, and the session is unlocked once it is on disk.
    ~SessionRecorder() override;

    // Waits until every save of every recorder, gone or not, is on disk: the application's last
    // step, once its window has gone. A save still to write every record again writes only what
    // changed instead.
    static void finishSaves();
    // True while finishSaves() waits: the saves then give up compacting the records.
    static bool finishingSaves();

    const QUuid &sessionId() const { return m_head.id; }

    // The share of a stored session's units that stand done, with the translations kept beside
    // its working files, which its record may not count yet (a job still ran when the session was
    // left), and the units of working files gone from the data folder (`missingUnits`, by
    // TranslationSession::xliffDataKey), none of which stands done; none when nothing is kept
    // beside them and none is gone. Reads the working files: runs on any thread.
    static std::optional<double> progressWithFinishedUnits(const TranslationSession &session,
                                                           const QHash<QString, qint64> &missingUnits = {});

    // For a stored session whose records could not be read in full (`session.units` holds what
    // was read of them): its working files, not its records, tell which units are translated. A
    // unit its working file holds translated loses any failure among `verdicts` (by
    // TranslationSession::xliffDataKey); gives the file ids and languages of the working files
    // with such a unit whose record was lost and whose verdict is not among them. `ended` tells
    // whether the run had ended by the working files alone: each of its units in the working files
    // there is translated, has no source, or was emptied by the user. Reads the working files: runs on
    // any thread.
    static QList<std::pair<QString, Constants::Language>>
    settleByWorkingFiles(const TranslationSession &session, QHash<QString, File::UnitScores> &verdicts,
                         bool &ended);

    // Units without a translation count as failed once the run has finished, as pending before.
    void setRunFinished(bool finished);
    // Every file was exported: the session is complete until the work changes again.
    void markComplete();
    // The user starts over: nothing more is saved, and the session's record is deleted on the
    // saving thread (see afterSaves), so that no save asked for before writes it back; the
    // window's thread waits for none of them. What was made for the run's documents stays for
    // the caller to remove: what of the run still goes out reads it.
    void discard();
    // Runs `work` on the saving thread once every save asked for so far and every working-file
    // write queued so far are done.
    static void afterSaves(std::function<void()> work);
    // Saves now, or once more after the save that is running.
    void save();
    // Waits until every asked-for save is on disk.
    void flush();

Q_SIGNALS:
    // A save reached the disk (or failed and said so on the console).
    void saved();

private:
    struct Snapshot;
    Snapshot snapshot() const;
    static void write(const Snapshot &snapshot, Recorded &recorded);
    // Writes every record; `stoppable` when it may be given up for the quit (it then throws).
    static void writeWhole(const Snapshot &snapshot, const QStringList &keys, Recorded &recorded, bool stoppable);
    static double progressOf(const Recorded &recorded, bool runFinished);
    void startWrite();

    std::shared_ptr<WizardState> m_state;
    // The session's id and creation time.
    TranslationSession m_head;
    // Shared with the last save, which lets go of it.
    std::shared_ptr<QLockFile> m_lock;
    // Used by the saves on the saving thread alone.
    std::shared_ptr<Recorded> m_recorded;
    bool m_runFinished{false};
    bool m_complete{false};
    bool m_writing{false};
    bool m_pending{false};
    bool m_discarded{false};
};
