#pragma once

#include "Platform/JSONCoding.h"

#include <QString>
#include <QUrl>

// The stored form of one source file of a session; recovery rebuilds a File from it.
struct SerializableFile
{
    QString id;
    QString name;
    QUrl url;

    void encode(JSONCoding::Writer &writer) const;
    static SerializableFile decode(const JSONCoding::Reader &reader);
};
