/*
 * Each unit is formatted into a byte buffer as it arrives, and the buffer moves to a temporary
 * file whenever it reaches the threshold. finalize() then joins the document head, the spilled
 * units, the units still in the buffer and the tail, which keeps the units in the order of the
 * writeUnit() calls. The head is built only there, so setExternalSkeleton() counts as long as it
 * is called before finalize().
 */
#include "Drellin/Utilities/XLIFFStreamWriter.h"

#include "Drellin/Models/XLIFFMarkup.h"
#include "Drellin/Utilities/FileAccess.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

// m_outputPath is read from the member m_outputURL, not from the moved-from parameter, so the URL
// must stay declared before the path.
XLIFFStreamWriter::XLIFFStreamWriter(QUrl outputURL, QString original, QString sourceLanguage,
                                     QString targetLanguage)
    : m_outputURL(std::move(outputURL))
    , m_outputPath(m_outputURL.toLocalFile())
    , m_original(std::move(original))
    , m_sourceLanguage(std::move(sourceLanguage))
    , m_targetLanguage(std::move(targetLanguage))
{}

// Defined here because the header only forward-declares QTemporaryFile, and the unique_ptr needs
// the complete type to delete it.
XLIFFStreamWriter::~XLIFFStreamWriter() = default;

void XLIFFStreamWriter::setExternalSkeleton(const QString &href)
{
    m_externalSkeletonHref = href;
}

void XLIFFStreamWriter::writeUnit(const QString &id, const QString &source,
                                  const std::optional<QString> &target, const std::optional<QString> &note)
{
    ++m_unitCount;
    XLIFFMarkup::appendUnit(m_unitBuffer, id, source, target, note);
    // The check follows the append, so one spill can exceed the limit: 1,048,000 buffered bytes
    // plus a unit of 2,000 go out together as 1,050,000.
    if (m_unitBuffer.size() >= spillThreshold) {
        spill();
    }
}

void XLIFFStreamWriter::spill()
{
    // Without a spill file (the folder may not exist yet) the units simply stay in memory; the
    // destination's own write in finalize() reports any real problem.
    if (m_spillUnavailable) {
        return;
    }
    if (!m_spillFile) {
        const QFileInfo info(m_outputPath);
        auto file = std::make_unique<QTemporaryFile>(info.absolutePath() + QStringLiteral("/.") +
                                                     info.fileName() + QStringLiteral(".units.XXXXXX"));
        if (!file->open()) {
            // Remembered so that the open is not tried again with every further unit.
            m_spillUnavailable = true;
            return;
        }
        m_spillFile = std::move(file);
    }
    if (m_spillFile->write(m_unitBuffer) != m_unitBuffer.size()) {
        // Units are lost from this writer: finalize() must fail rather than write a short file.
        m_spillError = m_spillFile->errorString();
    }
    // Keeps the buffer's capacity for the next batch of units.
    m_unitBuffer.resize(0);
}

int XLIFFStreamWriter::finalize()
{
    QByteArray head;
    XLIFFMarkup::appendDocumentStart(head);
    XLIFFMarkup::appendFileStart(head, m_original, m_sourceLanguage, m_targetLanguage,
                                 m_externalSkeletonHref);
    QByteArray tail;
    XLIFFMarkup::appendFileEnd(tail);
    XLIFFMarkup::appendDocumentEnd(tail);

    // Thrown before the destination is opened, so an older file there is not touched.
    if (m_spillError) {
        throw FileAccessError(FileAccessError::Code::writeFailed, m_outputPath, *m_spillError);
    }
    QSaveFile file(m_outputPath);
    // Leaving by this exception destroys the QSaveFile uncommitted, which discards what was
    // written so far.
    auto fail = [&]() {
        throw FileAccessError(FileAccessError::Code::writeFailed, m_outputPath, file.errorString());
    };
    // A working file is the application's own: the user's alone.
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(head) != head.size()) {
        fail();
    }
    if (m_spillFile) {
        // Writing left the position at the end, so the copy has to start from a rewound file.
        if (!m_spillFile->flush() || !m_spillFile->seek(0)) {
            fail();
        }
        QByteArray chunk;
        while (!m_spillFile->atEnd()) {
            chunk = m_spillFile->read(spillThreshold);
            // An empty chunk before the end is a read error; without this test the loop would
            // never finish.
            if (chunk.isEmpty() || file.write(chunk) != chunk.size()) {
                fail();
            }
        }
        m_spillFile->seek(m_spillFile->size());
    }
    // The buffer holds the newest units, or all of them when nothing was spilled, so it follows
    // the spilled ones. The destination is replaced only by commit().
    if (file.write(m_unitBuffer) != m_unitBuffer.size() || file.write(tail) != tail.size() ||
        !file.commit()) {
        fail();
    }
    return m_unitCount;
}

QString XLIFFStreamWriter::escapeXML(const QString &text)
{
    return XLIFFMarkup::escaped(text);
}
