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

// Runs `work` `runs` times; prints the first (cold) and the best time and the step's peak RSS.
double timed(const char *step, int units, int runs, const std::function<void()> &work)
{
    resetPeak();
    double first = 0;
    double best = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        first = run == 0 ? seconds : first;
        best = run == 0 ? seconds : std::min(best, seconds);
    }
    std::printf("%-34s first %7.3f s  best %7.3f s %10.0f units/s   peak RSS %7ld KiB\n", step, first, best,
                units / best, peakResidentKiB());
    return best;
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
    timed("unitCount", units, 3, [&] { counted = XLIFFDocument::unitCount(QUrl::fromLocalFile(path)); });

    XLIFFDocument document;
    const double readerSeconds = timed("reader (file to model)", units, 3,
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
    const double xmllintSeconds = timed("xmllint --stream --noout", units, 3, [&] {
        QProcess xmllint;
        xmllint.start(QStringLiteral("xmllint"),
                      {QStringLiteral("--stream"), QStringLiteral("--noout"), path});
        xmllintFailed = xmllintFailed || !xmllint.waitForFinished(-1) || xmllint.exitCode() != 0;
    });
    if (xmllintFailed) {
        std::fprintf(stderr, "xmllint failed\n");
        return 1;
    }
    std::printf("reader / xmllint time ratio: %.2f\n", readerSeconds / xmllintSeconds);
    return 0;
}
