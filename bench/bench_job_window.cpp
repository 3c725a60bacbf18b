// Small whole-file jobs one after another through the application's service client, the real
// service, its workers and the OpenAI stand-in answering at once, the API key in a keyring: how
// long the window's thread works for each job, from asking for it until it has ended (what the
// thread waits for, such as the keyring, counts too), and the longest span of that work; medians
// over the jobs. A run of many files has a job for each file and language.
//
// Usage: bench_job_window [jobs, 60 when not given] [units a job, 10 when not given]
//
// Everything it writes goes to a temporary home of its own; it runs itself inside a D-Bus
// session of its own with a throw-away keyring for the API key.

#include "BenchTiming.h"
#include "ServiceBench.h"

#include "Drellin/App/LirnApplication.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Services/ParlvaneClient.h"
#include "Drellin/Utilities/FileAccess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// A working file of `units` sentences into German that no other job of the run shares, so that
// the memory fills none of them.
XLIFFDocument jobDocument(int job, int units)
{
    XLIFFFile file;
    file.original = u"page-%1.txt"_s.arg(job);
    file.sourceLanguage = u"en-US"_s;
    file.targetLanguage = u"de"_s;
    for (int unit = 0; unit < units; ++unit)
        file.body.translationUnits.append(
            {u"u%1"_s.arg(unit),
             u"Step %1 of page %2 explains what to check before going on."_s.arg(unit).arg(job), std::nullopt,
             std::nullopt});
    XLIFFDocument document;
    document.files = {file};
    return document;
}

// The application object, timing what the window's thread does for each event it hands out
// (a timer, a socket's data, a queued call, a posted result), the events its handlers send on
// within theirs: the thread's work, and its longest span, since the last restart().
class TimedApplication : public QCoreApplication
{
public:
    using QCoreApplication::QCoreApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth++ > 0) {
            const bool handled = QCoreApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        QElapsedTimer span;
        span.start();
        const bool handled = QCoreApplication::notify(receiver, event);
        --m_depth;
        const qint64 elapsed = span.nsecsElapsed();
        m_total += elapsed;
        m_longest = std::max(m_longest, elapsed);
        return handled;
    }

    void restart()
    {
        m_total = 0;
        m_longest = 0;
    }
    double totalMs() const { return double(m_total) / 1e6; }
    double longestMs() const { return double(m_longest) / 1e6; }

private:
    int m_depth{0};
    qint64 m_total{0};
    qint64 m_longest{0};
};

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("LIRN_BENCH_SESSION")) {
        ServiceBench::runInOwnSession(argc, argv);
        return 1;
    }
    // As the application does, before any thread starts.
    LirnApplication::shareMemoryArenas();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // A short path: the service's socket lies below it.
    QTemporaryDir scratch(QDir::tempPath() + u"/bjw-XXXXXX"_s);
    if (!ServiceBench::prepareTranslatingHome(scratch))
        return 1;
    TimedApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const int jobs = arguments.value(0, u"60"_s).toInt();
    const int units = arguments.value(1, u"10"_s).toInt();

    QProcess fake;
    if (ServiceBench::startCountingStandIn(fake, u"sk-bench-job-window"_s) <= 0)
        return 1;
    std::printf("%d jobs of %d units through the service client, one after another; the window's thread's "
                "time for each, medians (the first job, which starts the service, left out)\n",
                jobs, units);

    ParlvaneClient client;
    QList<double> totals;
    QList<double> longest;
    for (int job = 0; job <= jobs; ++job) {
        const QString path = scratch.filePath(u"page-%1_de.xliff"_s.arg(job));
        FileAccess::writeAtomically(path, jobDocument(job, units).xmlData());
        auto file = std::make_shared<File>(u"page-%1.txt"_s.arg(job), QUrl::fromLocalFile(path));
        QFutureWatcher<void> watcher;
        QEventLoop loop;
        QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
        app.restart();
        // Asked for on a turn of the event loop, as a click asks for a run: its time counts.
        QTimer::singleShot(0, &loop, [&] {
            watcher.setFuture(client.translate(QUrl::fromLocalFile(path), units, file, [](int, int) {}));
        });
        loop.exec();
        const double total = app.totalMs();
        const double longestSpan = app.longestMs();
        try {
            watcher.future().waitForFinished();
        } catch (const LirnError &error) {
            std::fprintf(stderr, "job %d failed: %s\n", job, qPrintable(error.description()));
            return 1;
        }
        if (job == 0)
            continue;
        totals.append(total);
        longest.append(longestSpan);
    }
    std::printf("window's thread for a job: %.1f ms\n", BenchTiming::median(totals));
    std::printf("longest span of a job: %.1f ms\n", BenchTiming::median(longest));

    client.invalidateConnection();
    fake.terminate();
    fake.waitForFinished();
    return 0;
}
