#pragma once

#include "Platform/LirnError.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// A response body that lacks a member the App Store Connect types require, or has one of the wrong type.
class ASCDecodingError : public LirnError
{
public:
    explicit ASCDecodingError(const QString &what);
};

// Reading helpers shared by the response types below.
namespace ASCDecoding {
QJsonObject object(const QJsonValue &value, const QString &context);
QString requiredString(const QJsonObject &object, const QString &key);
std::optional<QString> optionalString(const QJsonObject &object, const QString &key);
QJsonArray requiredArray(const QJsonObject &object, const QString &key);
} // namespace ASCDecoding

struct ASCApp
{
    struct Attributes
    {
        QString name;
        QString bundleId;
        bool operator==(const Attributes &) const = default;
    };

    QString id;
    Attributes attributes;

    static ASCApp fromJSON(const QJsonValue &value);
    bool operator==(const ASCApp &) const = default;
};

struct ASCAppStoreVersion
{
    struct Attributes
    {
        QString versionString;
        QString appStoreState;
        bool operator==(const Attributes &) const = default;
    };

    QString id;
    Attributes attributes;

    static ASCAppStoreVersion fromJSON(const QJsonValue &value);
    bool operator==(const ASCAppStoreVersion &) const = default;
};

struct ASCLocalization
{
    struct Attributes
    {
        QString locale;
        std::optional<QString> description;
        std::optional<QString> keywords;
        std::optional<QString> promotionalText;
        std::optional<QString> whatsNew;
        bool operator==(const Attributes &) const = default;
    };

    QString id;
    Attributes attributes;

    static ASCLocalization fromJSON(const QJsonValue &value);
    bool operator==(const ASCLocalization &) const = default;
};

// A JSON:API answer holding a list of resources.
template <typename Resource> struct ASCResponse
{
    QList<Resource> data;

    static ASCResponse fromJSON(const QJsonValue &value)
    {
        const QJsonObject object = ASCDecoding::object(value, QStringLiteral("response"));
        ASCResponse response;
        for (const QJsonValue &item : ASCDecoding::requiredArray(object, QStringLiteral("data")))
            response.data.append(Resource::fromJSON(item));
        return response;
    }
};

// A JSON:API answer holding one resource.
template <typename Resource> struct ASCSingleResponse
{
    Resource data;

    static ASCSingleResponse fromJSON(const QJsonValue &value)
    {
        const QJsonObject object = ASCDecoding::object(value, QStringLiteral("response"));
        if (!object.contains(u"data"))
            throw ASCDecodingError(QStringLiteral("No value for the key \"data\"."));
        return {Resource::fromJSON(object.value(u"data"))};
    }
};

// The listing texts to write; an absent value is left out of the body, never sent as null.
struct ASCLocalizationAttributes
{
    std::optional<QString> locale;
    std::optional<QString> description;
    std::optional<QString> keywords;
    std::optional<QString> promotionalText;
    std::optional<QString> whatsNew;

    // Takes exactly the four listing fields from the texts; every other key is ignored.
    static ASCLocalizationAttributes fromFields(const QMap<QString, QString> &fields);
    QJsonObject toJSON() const;
};

struct ASCRelationshipData
{
    QString type;
    QString id;
};

struct ASCRelationship
{
    ASCRelationshipData data;
};

struct ASCRelationships
{
    ASCRelationship appStoreVersion;
};

struct ASCRequestData
{
    QString type;
    std::optional<QString> id;
    ASCLocalizationAttributes attributes;
};

// The body of a localisation update.
struct ASCRequestBody
{
    ASCRequestData data;
    QByteArray encoded() const;
};

struct ASCCreateRequestData
{
    QString type;
    ASCLocalizationAttributes attributes;
    ASCRelationships relationships;
};

// The body of a localisation creation.
struct ASCCreateRequestBody
{
    ASCCreateRequestData data;
    QByteArray encoded() const;
};
