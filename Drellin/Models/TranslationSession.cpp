/*
 * Stores a wizard run as JSON, restores it, and works out from its units which working files are
 * done. Decoding is strict about the run itself and lenient about what is kept beside it: an
 * unreadable export record or records stamp is dropped and the run still loads. The finished files
 * are derived from the unit states on each call, not from the stored completion flag or progress.
 */
#include "Drellin/Models/TranslationSession.h"

using namespace Qt::StringLiterals;

void TranslationSession::encode(JSONCoding::Writer &writer) const
{
    writer.set(u"id"_s, id);
    writer.set(u"createdAt"_s, createdAt);
    writer.set(u"updatedAt"_s, updatedAt);
    writer.set(u"files"_s, files);
    writer.set(u"selectedLanguages"_s, selectedLanguages);
    writer.set(u"units"_s, units);
    writer.set(u"xliffData"_s, xliffData);
    writer.set(u"isComplete"_s, isComplete);
    writer.set(u"progress"_s, progress);
    // An empty map is left out; decode() gives an empty map for the missing member.
    if (!exports.isEmpty())
        writer.set(u"exports"_s, exports);
    writer.set(u"records"_s, records);
}

void TranslationSession::Records::encode(JSONCoding::Writer &writer) const
{
    writer.set(u"generation"_s, generation);
    writer.set(u"changesSize"_s, changesSize);
}

TranslationSession::Records TranslationSession::Records::decode(const JSONCoding::Reader &reader)
{
    // The braces fill the members by position, so the order here must follow their declaration:
    // generation first, then changesSize.
    return {reader.required<quint64>(u"generation"_s), reader.required<qint64>(u"changesSize"_s)};
}

// Every member of the run is required: the constructor's defaults never fill a gap in a stored
// session.
TranslationSession TranslationSession::decode(const JSONCoding::Reader &reader)
{
    // The default constructor already made a fresh id and timestamps; the required reads below
    // replace them, so the session keeps the identity it was stored with.
    TranslationSession session;
    session.id = reader.required<QUuid>(u"id"_s);
    session.createdAt = reader.required<QDateTime>(u"createdAt"_s);
    session.updatedAt = reader.required<QDateTime>(u"updatedAt"_s);
    session.files = reader.required<QList<SerializableFile>>(u"files"_s);
    session.selectedLanguages = reader.required<QList<Constants::Language>>(u"selectedLanguages"_s);
    session.units = reader.required<QList<TranslationUnit>>(u"units"_s);
    session.xliffData = reader.required<QMap<QString, QByteArray>>(u"xliffData"_s);
    session.isComplete = reader.required<bool>(u"isComplete"_s);
    session.progress = reader.required<double>(u"progress"_s);
    // What went out is remembered beside the run: a record of it that cannot be read costs that
    // memory, never the run.
    try {
        session.exports = reader.value<QMap<QString, RowExports>>(u"exports"_s, {});
    } catch (const JSONDecodingError &) {
        session.exports.clear();
    }
    // Without it, what is read of the records is all there is to know of them.
    try {
        session.records = reader.optional<Records>(u"records"_s);
    } catch (const JSONDecodingError &) {
        session.records.reset();
    }
    return session;
}

QSet<QString> TranslationSession::translatedWorkingFiles() const
{
    // One unfinished unit rules out its whole key, wherever it stands in the list, so both sets
    // are filled first and subtracted at the end. With one unit completed and one pending for the
    // same file and language, the key is in both sets and drops out.
    QSet<QString> translated;
    QSet<QString> unfinished;
    for (const TranslationUnit &unit : units) {
        const QString key = xliffDataKey(unit.fileId, unit.targetLanguage);
        // Failed, skipped and emptied units count as ended, just as completed ones do. A state
        // added to the enum would count as ended too unless it is named here.
        if (unit.state == UnitTranslationState::pending || unit.state == UnitTranslationState::inProgress)
            unfinished.insert(key);
        else
            translated.insert(key);
    }
    return translated.subtract(unfinished);
}

// Tests each pairing of a file with a selected language against the finished keys. A pairing with
// no units recorded is in neither set of translatedWorkingFiles(), so it counts as not translated;
// with no files or no languages there is nothing to miss and the answer is true.
bool TranslationSession::isTranslated() const
{
    const QSet<QString> translated = translatedWorkingFiles();
    for (const SerializableFile &file : files) {
        for (Constants::Language language : selectedLanguages) {
            if (!translated.contains(xliffDataKey(file.id, language)))
                return false;
        }
    }
    return true;
}
