/*
 * Turns App Store Connect JSON into typed values, and typed values into request bodies. Reading is
 * strict: the fromJSON methods go through the ASCDecoding helpers, which throw ASCDecodingError at
 * the first member that is missing or of the wrong type, and AppStoreConnectService::apiRequest
 * turns that error into a failed result. Writing goes the other way, from a map of texts through
 * fromFields and toJSON into the encoded() bodies, and leaves out what has no value.
 */
#include "Drellin/Services/AppStoreConnectTypes.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

ASCDecodingError::ASCDecodingError(const QString &what)
    : LirnError(QStringLiteral("DecodingError"), 0,
                u"The data couldn't be read because it isn't in the correct format. "_s + what)
{}

namespace ASCDecoding {

QJsonObject object(const QJsonValue &value, const QString &context)
{
    // QJsonValue::toObject gives an empty object for any other type, so without this test a wrong
    // shape would only show later, as a missing key.
    if (!value.isObject())
        throw ASCDecodingError(u"Expected an object for "_s + context + u"."_s);
    return value.toObject();
}

QString requiredString(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // An absent key reads as undefined and gets its own message; a null is present, so it is
    // refused by the type test below.
    if (value.isUndefined())
        throw ASCDecodingError(u"No value for the key \""_s + key + u"\"."_s);
    if (!value.isString())
        throw ASCDecodingError(u"Expected a string for the key \""_s + key + u"\"."_s);
    return value.toString();
}

std::optional<QString> optionalString(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // Absent and null both mean no text, while an empty string is kept as a value.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw ASCDecodingError(u"Expected a string for the key \""_s + key + u"\"."_s);
    return value.toString();
}

QJsonArray requiredArray(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // This refuses an absent key too, since undefined is no array; an empty array passes.
    if (!value.isArray())
        throw ASCDecodingError(u"Expected an array for the key \""_s + key + u"\"."_s);
    return value.toArray();
}

} // namespace ASCDecoding

using namespace ASCDecoding;

ASCApp ASCApp::fromJSON(const QJsonValue &value)
{
    const QJsonObject app = object(value, u"an app"_s);
    // A missing "attributes" reads as undefined, so object() throws for it as for a wrong type.
    const QJsonObject attributes = object(app.value(u"attributes"), u"the key \"attributes\""_s);
    return {requiredString(app, u"id"_s),
            {requiredString(attributes, u"name"_s), requiredString(attributes, u"bundleId"_s)}};
}

ASCAppStoreVersion ASCAppStoreVersion::fromJSON(const QJsonValue &value)
{
    const QJsonObject version = object(value, u"a version"_s);
    const QJsonObject attributes = object(version.value(u"attributes"), u"the key \"attributes\""_s);
    return {requiredString(version, u"id"_s),
            {requiredString(attributes, u"versionString"_s), requiredString(attributes, u"appStoreState"_s)}};
}

ASCLocalization ASCLocalization::fromJSON(const QJsonValue &value)
{
    const QJsonObject localization = object(value, u"a localization"_s);
    const QJsonObject attributes = object(localization.value(u"attributes"), u"the key \"attributes\""_s);
    // The values are matched by position, so they must follow the order of the members in
    // ASCLocalization::Attributes; the optional texts share one type, and two swapped ones would
    // still compile.
    return {requiredString(localization, u"id"_s),
            {requiredString(attributes, u"locale"_s), optionalString(attributes, u"description"_s),
             optionalString(attributes, u"keywords"_s), optionalString(attributes, u"promotionalText"_s),
             optionalString(attributes, u"whatsNew"_s)}};
}

ASCLocalizationAttributes ASCLocalizationAttributes::fromFields(const QMap<QString, QString> &fields)
{
    const auto field = [&fields](const QString &key) -> std::optional<QString> {
        const auto found = fields.constFind(key);
        // An empty text in the map counts as present and is written out; only an absent key gives
        // no value.
        return found == fields.constEnd() ? std::nullopt : std::optional<QString>(*found);
    };
    // The locale stays unset, so toJSON writes none unless the caller fills it in.
    return {std::nullopt, field(u"description"_s), field(u"keywords"_s), field(u"promotionalText"_s),
            field(u"whatsNew"_s)};
}

QJsonObject ASCLocalizationAttributes::toJSON() const
{
    QJsonObject object;
    const auto put = [&object](const QString &key, const std::optional<QString> &value) {
        if (value)
            object.insert(key, *value);
    };
    put(u"locale"_s, locale);
    put(u"description"_s, description);
    put(u"keywords"_s, keywords);
    put(u"promotionalText"_s, promotionalText);
    put(u"whatsNew"_s, whatsNew);
    return object;
}

QByteArray ASCRequestBody::encoded() const
{
    QJsonObject payload{{u"type"_s, data.type}};
    if (data.id)
        payload.insert(u"id"_s, *data.id);
    payload.insert(u"attributes"_s, data.attributes.toJSON());
    return QJsonDocument(QJsonObject{{u"data"_s, payload}}).toJson(QJsonDocument::Compact);
}

QByteArray ASCCreateRequestBody::encoded() const
{
    const ASCRelationshipData &version = data.relationships.appStoreVersion.data;
    const QJsonObject relationships{
        {u"appStoreVersion"_s,
         QJsonObject{{u"data"_s, QJsonObject{{u"type"_s, version.type}, {u"id"_s, version.id}}}}}};
    // The new resource has no id yet; the relationship ties it to its version by type and id.
    const QJsonObject payload{{u"type"_s, data.type},
                              {u"attributes"_s, data.attributes.toJSON()},
                              {u"relationships"_s, relationships}};
    return QJsonDocument(QJsonObject{{u"data"_s, payload}}).toJson(QJsonDocument::Compact);
}
