/*
 * Converts a File to a flat record and back, and the record to and from JSON. from() reads the
 * file's configuration and makeFile() builds a new File, applying the stored picks to parameters
 * it has just had built for the file's type. Job failures are one map in memory but up to three
 * JSON values, split by encode and joined again by decode, with the map of reasons deciding which
 * languages have a failure.
 */
#include "Drellin/Models/SerializableFile.h"

#include "Drellin/Utilities/Language.h"

using namespace Qt::StringLiterals;

namespace {

using JobFailuresCoder = JSONCoding::PairListMapCoder<QMap<Constants::Language, QString>>;

} // namespace

SerializableFile SerializableFile::from(const File &file)
{
    SerializableFile stored{file.id(), file.name(), file.url()};
    stored.type = file.type();
    stored.googleDocId = file.googleDocId();
    stored.sourceLanguage = file.configuration()->sourceLanguage();
    QHash<QString, QJsonValue> picks;
    // Picks are keyed by title, so two parameters with the same title would share one entry, the
    // later one winning, and a changed title no longer finds its stored pick.
    for (const auto &parameter : file.configuration()->translationParameters()) {
        picks.insert(parameter->title(), parameter->parameterType() == TranslationParameterType::choice
                                             ? QJsonValue(parameter->selectedIndex())
                                             : QJsonValue(parameter->textValue()));
    }
    stored.parameters = picks;
    stored.jobFailures = file.jobFailures();
    return stored;
}

FilePtr SerializableFile::makeFile() const
{
    auto file = std::make_shared<File>(name, url, std::make_shared<Configuration>(), id);
    file->setType(type);
    file->setGoogleDocId(googleDocId);
    // Without a stored language the new Configuration keeps the one it starts with.
    if (sourceLanguage)
        file->configuration()->setSourceLanguage(*sourceLanguage);
    file->jobFailures() = jobFailures;
    // Comes after setType(), since the parameters are built for the file's type, and before the
    // loop below, which needs them to exist.
    file->configuration()->buildTranslationParameters(file->type());
    for (const auto &parameter : file->configuration()->translationParameters()) {
        // A title with no stored pick gives a null value, which is neither a number nor a string,
        // so both branches pass over it and the default stays.
        const QJsonValue pick = parameters.value_or(QHash<QString, QJsonValue>()).value(parameter->title());
        // A pick that does not fit the parameter (an index past its choices) is left at its default.
        if (parameter->parameterType() == TranslationParameterType::choice && pick.isDouble()) {
            // toInt gives -1 for a number that is not whole. With three choices, 2 is taken, while
            // 3, -1 and 2.5 leave the default selected.
            const int index = pick.toInt(-1);
            if (index >= 0 && index < parameter->choices().size())
                parameter->setSelectedIndex(index);
        } else if (parameter->parameterType() == TranslationParameterType::textInput && pick.isString()) {
            parameter->setTextValue(pick.toString());
        }
    }
    return file;
}

void SerializableFile::encode(JSONCoding::Writer &writer) const
{
    writer.set(u"id"_s, id);
    writer.set(u"name"_s, name);
    writer.set(u"url"_s, url);
    writer.set(u"type"_s, type ? std::optional(Constants::rawValue(*type)) : std::nullopt);
    writer.set(u"googleDocId"_s, googleDocId);
    writer.set(u"sourceLanguage"_s, sourceLanguage);
    writer.set(u"parameters"_s, parameters);
    if (jobFailures.isEmpty())
        return;
    QMap<Constants::Language, QString> reasons;
    QMap<Constants::Language, QString> kinds;
    QList<Constants::Language> stoppedPartWay;
    for (auto failure = jobFailures.cbegin(); failure != jobFailures.cend(); ++failure) {
        reasons.insert(failure.key(), failure->reason);
        // An unknown kind is not written, because decode arrives at unknown by itself for a
        // language without an entry.
        if (failure->kind != TranslationErrorType::Kind::unknown)
            kinds.insert(failure.key(), TranslationErrorType::rawValue(failure->kind));
        if (failure->stoppedPartWay)
            stoppedPartWay.append(failure.key());
    }
    writer.setWith<JobFailuresCoder>(u"jobFailures"_s, reasons);
    if (!kinds.isEmpty())
        writer.setWith<JobFailuresCoder>(u"jobFailureKinds"_s, kinds);
    if (!stoppedPartWay.isEmpty())
        writer.set(u"jobsStoppedPartWay"_s, stoppedPartWay);
}

SerializableFile SerializableFile::decode(const JSONCoding::Reader &reader)
{
    SerializableFile file;
    file.id = reader.required<QString>(u"id"_s);
    file.name = reader.required<QString>(u"name"_s);
    file.url = reader.required<QUrl>(u"url"_s);
    if (const auto type = reader.optional<QString>(u"type"_s))
        file.type = Constants::textMimeTypeFromRawValue(*type);
    file.googleDocId = reader.optional<QString>(u"googleDocId"_s);
    file.sourceLanguage = reader.optional<Constants::Language>(u"sourceLanguage"_s);
    file.parameters = reader.optional<QHash<QString, QJsonValue>>(u"parameters"_s);
    const auto reasons = reader.value<QMap<Constants::Language, QString>, JobFailuresCoder>(u"jobFailures"_s, {});
    const auto kinds = reader.value<QMap<Constants::Language, QString>, JobFailuresCoder>(u"jobFailureKinds"_s, {});
    const auto stoppedPartWay = reader.value<QList<Constants::Language>>(u"jobsStoppedPartWay"_s, {});
    // Only languages with a reason get a failure; one found just among the kinds or the stopped
    // jobs is ignored. A language with a reason alone reads as kind unknown and not stopped part
    // way.
    for (auto reason = reasons.cbegin(); reason != reasons.cend(); ++reason) {
        // A class this build does not know is shown as any other failure.
        file.jobFailures.insert(reason.key(), {*reason,
                                               TranslationErrorType::kindFromRawValue(kinds.value(reason.key()))
                                                   .value_or(TranslationErrorType::Kind::unknown),
                                               stoppedPartWay.contains(reason.key())});
    }
    return file;
}
