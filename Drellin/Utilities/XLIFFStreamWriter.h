#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QTemporaryFile;

// Creates a new working file from units handed over one at a time, byte for byte what
// XLIFFDocument::xmlData() gives for the same single file. The destination is written only by
// finalize(), in one atomic replace. Formatted units are held in memory up to a limit and then
// spilled to a hidden temporary file beside the destination, so memory stays flat however many
// units a document has.
class XLIFFStreamWriter
{
public:
    XLIFFStreamWriter(QUrl outputURL, QString original, QString sourceLanguage, QString targetLanguage);
    ~XLIFFStreamWriter();
    XLIFFStreamWriter(const XLIFFStreamWriter &) = delete;
    XLIFFStreamWriter &operator=(const XLIFFStreamWriter &) = delete;

    void setExternalSkeleton(const QString &href);
    void writeUnit(const QString &id, const QString &source,
                   const std::optional<QString> &target = std::nullopt,
                   const std::optional<QString> &note = std::nullopt);
    // Writes the whole file and returns the number of units. Throws FileAccessError when the file
    // cannot be written; nothing is left at the destination then and an older file survives.
    int finalize();

    int unitCount() const { return m_unitCount; }

    static QString escapeXML(const QString &text);

    // Formatted units held in memory before they are spilled to disk.
    static constexpr qsizetype spillThreshold = 1 << 20;

private:
    void spill();

    QUrl m_outputURL;
    QString m_outputPath;
    QString m_original;
    QString m_sourceLanguage;
    QString m_targetLanguage;
    QByteArray m_unitBuffer;
    std::unique_ptr<QTemporaryFile> m_spillFile;
    bool m_spillUnavailable{false};
    std::optional<QString> m_spillError;
    std::optional<QString> m_externalSkeletonHref;
    int m_unitCount{0};
};
