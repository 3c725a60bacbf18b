#pragma once

#include <QString>

namespace parlvane {

// The folder of one whole-file job, in the temporary folder, which only this user can enter: it
// holds a copy of the user's document and every translation the job finished. The process that
// made it holds a lock on it for as long as the object lives; the kernel drops the lock however
// the process ends, and marks it as a job folder before anything goes in. So a service that
// starts later can tell the folders of a service that was killed in the middle of a job from
// those of jobs that still run and from anything else of a like name, and removes the first.
class JobFolder
{
public:
    // Makes a new folder; isValid() tells whether it could, errorString() why not.
    JobFolder();
    // Removes the folder with whatever is left in it.
    ~JobFolder();
    JobFolder(const JobFolder &) = delete;
    JobFolder &operator=(const JobFolder &) = delete;

    bool isValid() const { return m_lock >= 0; }
    const QString &errorString() const { return m_error; }
    QString filePath(const QString &name) const;
    // Removes the folder now, with whatever is left in it. Safe to call again.
    void remove();

    // Removes the job folders of this user that no process holds: folders of the exact name a
    // job folder is made with that hold its mark. Leaves everything else of a like name alone
    // (links, other users' folders, held folders, the user's own). Gives how many it removed.
    static int removeAbandoned();

private:
    QString m_path;
    int m_lock{-1};
    QString m_error;
};

} // namespace parlvane
