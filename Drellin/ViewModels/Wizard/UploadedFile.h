#pragma once

#include "Drellin/ViewModels/Wizard/FileConfig.h"

#include <QString>
#include <QUrl>

// One file taken in on the upload screen: what was read of it when it was added, and its
// translation options.
struct UploadedFile
{
    // How much of a file's text is kept: enough for its preview, however large the file.
    static constexpr qint64 contentLimit = 64 * 1024;

    UploadedFile(QString id, QString name, qint64 size, QString type, double progress, QUrl url,
                 QString content, FileConfig config)
        : id(std::move(id))
        , name(std::move(name))
        , size(size)
        , type(std::move(type))
        , progress(progress)
        , url(std::move(url))
        , content(std::move(content))
        , config(config)
    {}

    QString id;
    QString name;
    // Bytes.
    qint64 size;
    // MIME type.
    QString type;
    // The fraction taken in; 1.0 is complete.
    double progress;
    QUrl url;
    // The start of the text, at most `contentLimit` bytes of it.
    QString content;
    FileConfig config;

    bool operator==(const UploadedFile &) const = default;
};
