// Times the working-file reader, both writers and the unit counter on a file of 100,000 units,
// next to libxml2's pull parser (xmllint --stream) on the same file, and reports the peak
// resident size of each step. Run by hand: bench_xliff [units]
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/XLIFFStreamWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The peak resident size since the last reset, in KiB.
long peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').first().toLong();
        }
    }
    return -1;
}

// Lets the next step's peak start from the current resident size (Linux 4.0 and later).
void resetPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly)) {
        clearRefs.write("5");
    }
}

// Runs `work` `runs` times; prints the first (cold), the median and the best time and the step's
// peak RSS, and returns the median.
double timed(const char *step, int units, int runs, const std::function<void()> &work)
{
    resetPeak();
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e9);
    }
    const double first = times.front();
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    std::printf("%-34s first %7.3f s  median %7.3f s  best %7.3f s %10.0f units/s   peak RSS %7ld KiB\n", step,
                first, median, times.front(), units / median, peakResidentKiB());
    return median;
}

QString sourceText(int i)
{
    return QStringLiteral("Sentence number %1 tells \"Tom & Jerry\" about <tags> and more words.").arg(i);
}

std::optional<QString> targetText(int i)
{
    if (i % 3 == 0) {
        return std::nullopt;
    }
    return QStringLiteral("Satz Nummer %1 erz\u00E4hlt \u201ETom & Jerry\u201C von <Tags> und mehr.").arg(i);
}

void writeStream(const QString &path, int units)
{
    XLIFFStreamWriter writer(QUrl::fromLocalFile(path), QStringLiteral("bench.txt"), QStringLiteral("en-US"),
                             QStringLiteral("de"));
    for (int i = 1; i <= units; ++i) {
        writer.writeUnit(QString::number(i), sourceText(i), targetText(i));
    }
    writer.setExternalSkeleton(QStringLiteral("bench.txt"));
    writer.finalize();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int units = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench_de.xliff"));
    const QString bigger = dir.filePath(QStringLiteral("bench4_de.xliff"));

    std::printf("baseline peak RSS %ld KiB\n", peakResidentKiB());
    timed("stream writer", units, 1, [&] { writeStream(path, units); });
    timed("stream writer, 4x the units", 4 * units, 1, [&] { writeStream(bigger, 4 * units); });
    QFile::remove(bigger);
    std::printf("file size %lld bytes\n", QFileInfo(path).size());

    int counted = 0;
    timed("unitCount", units, 5, [&] { counted = XLIFFDocument::unitCount(QUrl::fromLocalFile(path)); });

    XLIFFDocument document;
    const double readerSeconds = timed("reader (file to model)", units, 5,
                                       [&] { document = XLIFFDocument::read(QUrl::fromLocalFile(path)); });
    if (counted != units || document.files.size() != 1 ||
        document.files.first().body.translationUnits.size() != units) {
        std::fprintf(stderr, "unexpected unit count\n");
        return 1;
    }

    QByteArray written;
    timed("whole-document writer (xmlData)", units, 3, [&] { written = document.xmlData(); });
    if (written != FileAccess::readAll(path)) {
        std::fprintf(stderr, "the two writers disagree\n");
        return 1;
    }
    written.clear();

    timed("plain QXmlStreamReader loop", units, 3, [&] {
        const QByteArray data = FileAccess::readAll(path);
        QXmlStreamReader xml(data);
        while (!xml.atEnd()) {
            xml.readNext();
        }
    });

    bool xmllintFailed = false;
    const auto runXmllint = [&] {
        QProcess xmllint;
        xmllint.start(QStringLiteral("xmllint"),
                      {QStringLiteral("--stream"), QStringLiteral("--noout"), path});
        xmllintFailed = xmllintFailed || !xmllint.waitForFinished(-1) || xmllint.exitCode() != 0;
    };
    const double xmllintSeconds = timed("xmllint --stream --noout", units, 5, runXmllint);
    if (xmllintFailed) {
        std::fprintf(stderr, "xmllint failed\n");
        return 1;
    }
    std::printf("reader / xmllint time ratio (medians): %.2f\n", readerSeconds / xmllintSeconds);

    // On a busy machine the two medians above come from different moments; pairs run back to
    // back see the same load.
    std::vector<double> ratios;
    for (int pair = 0; pair < 5; ++pair) {
        QElapsedTimer timer;
        timer.start();
        document = XLIFFDocument::read(QUrl::fromLocalFile(path));
        const qint64 reader = timer.nsecsElapsed();
        timer.restart();
        runXmllint();
        ratios.push_back(double(reader) / double(timer.nsecsElapsed()));
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("reader / xmllint time ratio, median of 5 back-to-back pairs: %.2f\n", ratios[ratios.size() / 2]);
    return 0;
}
