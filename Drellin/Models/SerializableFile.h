#pragma once

#include "Platform/JSONCoding.h"

#include "Drellin/Models/File.h"

#include <QHash>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

// The stored form of one source file of a session; recovery rebuilds a File from it. Besides
// the id, name and location it keeps what makes the file more than plain text (its kind, its
// Google document, the user's settings and why a job of a language failed as a whole), each
// left out of the record when absent, so that records without them read as before.
struct SerializableFile
{
    SerializableFile() = default;
    SerializableFile(QString id, QString name, QUrl url)
        : id(std::move(id))
        , name(std::move(name))
        , url(std::move(url))
    {}

    QString id;
    QString name;
    QUrl url;
    std::optional<Constants::TextMimeType> type;
    std::optional<QString> googleDocId;
    std::optional<Constants::Language> sourceLanguage;
    // Per parameter title: the chosen index of a choice, or the text of a text parameter.
    std::optional<QHash<QString, QJsonValue>> parameters;
    // File::jobFailures by language; empty when no job failed. Stored as the reasons by language
    // ("jobFailures"), as earlier builds stored them, with the classes other than `unknown`
    // ("jobFailureKinds") and the languages whose jobs stopped part way ("jobsStoppedPartWay").
    QMap<Constants::Language, File::JobFailure> jobFailures;

    // The record of a file of a run, with its kind, document and settings.
    static SerializableFile from(const File &file);
    // A file rebuilt from the record: its kind and document, parameters for its kind with the
    // stored picks applied, its source language and its failed jobs' reasons.
    FilePtr makeFile() const;

    void encode(JSONCoding::Writer &writer) const;
    static SerializableFile decode(const JSONCoding::Reader &reader);
};
