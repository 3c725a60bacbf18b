/*
 * Stores what became of a row's exports and answers which of them are under way. Each of the three
 * kinds is an optional Sent record that encodes itself, its outcome spelled out as a string
 * through OutcomeCoder. A record read back after a restart can still say "sending"; continued()
 * turns that into an unknown outcome, and sending() reports the state as it stands.
 */
#include "Drellin/Models/RowExports.h"

using namespace Qt::StringLiterals;

namespace {

QString rawValue(RowExports::Outcome outcome)
{
    switch (outcome) {
    case RowExports::Outcome::sending:
        return u"sending"_s;
    case RowExports::Outcome::sent:
        return u"sent"_s;
    case RowExports::Outcome::unanswered:
        return u"unanswered"_s;
    case RowExports::Outcome::answeredWithoutData:
        return u"answeredWithoutData"_s;
    // Leaves the switch for the shared return, so a value outside the enumerators is also written
    // as "unknown".
    case RowExports::Outcome::unknown:
        break;
    }
    return u"unknown"_s;
}

// Compares the string with rawValue() of each listed outcome, so reading and writing share one
// spelling. An outcome added to the enum must join this list too, or it would be written but not
// read back.
std::optional<RowExports::Outcome> outcomeFromRawValue(const QString &raw)
{
    for (RowExports::Outcome outcome : {RowExports::Outcome::sending, RowExports::Outcome::sent,
                                        RowExports::Outcome::unknown, RowExports::Outcome::unanswered,
                                        RowExports::Outcome::answeredWithoutData}) {
        if (raw == rawValue(outcome))
            return outcome;
    }
    return std::nullopt;
}

using OutcomeCoder = JSONCoding::RawValueCoder<RowExports::Outcome, QString, &rawValue, &outcomeFromRawValue>;

} // namespace

void RowExports::Sent::encode(JSONCoding::Writer &writer) const
{
    writer.setWith<OutcomeCoder>(u"outcome"_s, outcome);
    if (!location.isEmpty())
        writer.set(u"location"_s, location);
    writer.set(u"incomplete"_s, incomplete);
    writer.set(u"content"_s, content);
    if (!keptKeys.isEmpty()) {
        writer.set(u"keptKeys"_s, keptKeys);
        writer.set(u"keptUnits"_s, keptUnits);
    }
    // The digest decides for both fields: without one the size is not written either, and decode
    // gives -1 for it.
    if (!digest.isEmpty()) {
        writer.set(u"size"_s, size);
        writer.set(u"digest"_s, digest);
    }
}

RowExports::Sent RowExports::Sent::decode(const JSONCoding::Reader &reader)
{
    Sent sent;
    sent.outcome = reader.required<Outcome, OutcomeCoder>(u"outcome"_s);
    sent.location = reader.value<QString>(u"location"_s, {});
    sent.incomplete = reader.required<bool>(u"incomplete"_s);
    sent.content = reader.required<QString>(u"content"_s);
    sent.keptKeys = reader.value<QStringList>(u"keptKeys"_s, {});
    sent.keptUnits = reader.value<qint64>(u"keptUnits"_s, 0);
    sent.size = reader.value<qint64>(u"size"_s, -1);
    sent.digest = reader.value<QString>(u"digest"_s, {});
    return sent;
}

RowExports::Sending &RowExports::Sending::operator|=(const Sending &other)
{
    file = file || other.file;
    googleDocument = googleDocument || other.googleDocument;
    appStoreConnect = appStoreConnect || other.appStoreConnect;
    waitsForFolder = waitsForFolder || other.waitsForFolder;
    return *this;
}

RowExports::Sending RowExports::sending() const
{
    const auto underWay = [](const std::optional<Sent> &sent) {
        return sent && sent->outcome == Outcome::sending;
    };
    // The row keeps no record of a wait for the folder, so that last flag is false here;
    // operator|= can merge it in from another Sending.
    return {underWay(file), underWay(googleDocument), underWay(appStoreConnect), false};
}

RowExports RowExports::continued() const
{
    RowExports row = *this;
    // Changes only the copy, and only outcomes still at sending: a row with a sent file and a push
    // under way comes back with the file sent and the push unknown.
    for (std::optional<Sent> *sent : {&row.file, &row.googleDocument, &row.appStoreConnect}) {
        if (*sent && (*sent)->outcome == Outcome::sending)
            (*sent)->outcome = Outcome::unknown;
    }
    return row;
}

void RowExports::encode(JSONCoding::Writer &writer) const
{
    writer.set(u"file"_s, file);
    writer.set(u"googleDocument"_s, googleDocument);
    writer.set(u"appStoreConnect"_s, appStoreConnect);
}

RowExports RowExports::decode(const JSONCoding::Reader &reader)
{
    RowExports row;
    row.file = reader.optional<Sent>(u"file"_s);
    row.googleDocument = reader.optional<Sent>(u"googleDocument"_s);
    row.appStoreConnect = reader.optional<Sent>(u"appStoreConnect"_s);
    return row;
}
