#include "GlossaryManager.h"

#include "Drellin/Services/ApplicationSupport.h"
#include "Drellin/Utilities/ApplicationEnd.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Platform/JSONCoding.h"

#include <QDir>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <openssl/evp.h>

using namespace Qt::StringLiterals;

namespace {

// What of a glossary file could not be read when it was not read whole.
struct Losses
{
    qsizetype unreadableTerms{0};
    qsizetype terms{0};
    qsizetype unknownTranslations{0};
};

// An entry whose only fault is translations into languages the app does not know, read without
// them; none when anything else is wrong with it.
std::optional<GlossaryEntry> entryWithoutUnknownLanguages(QJsonObject object, qsizetype &dropped)
{
    const QJsonArray pairs = object.value(u"translations"_s).toArray();
    if (pairs.size() % 2 != 0)
        return std::nullopt;
    QJsonArray known;
    qsizetype unknown = 0;
    for (qsizetype i = 0; i < pairs.size(); i += 2) {
        if (Constants::languageFromRawValue(pairs.at(i).toString())) {
            known.append(pairs.at(i));
            known.append(pairs.at(i + 1));
        } else {
            ++unknown;
        }
    }
    if (unknown == 0)
        return std::nullopt;
    object.insert(u"translations"_s, known);
    try {
        GlossaryEntry entry = JSONCoding::decodeValue<GlossaryEntry>(object);
        dropped += unknown;
        return entry;
    } catch (const LirnError &) {
        return std::nullopt;
    }
}

// What of a glossary file decodes: every entry that decodes on its own, in order, under the
// file's source language when that is readable.
Glossary readablePartOfGlossary(const QByteArray &bytes, Losses &losses)
{
    Glossary glossary;
    QJsonObject object;
    try {
        object = JSONCoding::parse(bytes).toObject();
    } catch (const LirnError &) {
        return glossary;
    }
    const JSONCoding::Reader reader(object);
    try {
        glossary.sourceLanguage = reader.required<Constants::Language>(u"sourceLanguage"_s);
    } catch (const LirnError &) {
    }
    const QJsonArray entries = object.value(u"entries"_s).toArray();
    losses.terms = entries.size();
    for (const QJsonValue &entry : entries) {
        try {
            glossary.entries.append(JSONCoding::decodeValue<GlossaryEntry>(entry));
        } catch (const LirnError &) {
            if (std::optional<GlossaryEntry> kept =
                    entryWithoutUnknownLanguages(entry.toObject(), losses.unknownTranslations))
                glossary.entries.append(std::move(*kept));
            else
                ++losses.unreadableTerms;
        }
    }
    return glossary;
}

QString lossNotice(const Losses &losses, const QString &fallback)
{
    QStringList parts;
    if (losses.unreadableTerms > 0) {
        parts << u"%1 of its %2 terms could not be read and %3 not shown"_s.arg(losses.unreadableTerms)
                     .arg(losses.terms)
                     .arg(losses.unreadableTerms == 1 ? u"is"_s : u"are"_s);
    }
    if (losses.unknownTranslations > 0) {
        parts << u"%1 %2 into a language the app does not know %3 not shown"_s.arg(losses.unknownTranslations)
                     .arg(losses.unknownTranslations == 1 ? u"translation"_s : u"translations"_s,
                          losses.unknownTranslations == 1 ? u"is"_s : u"are"_s);
    }
    return u"The glossary file could not be read whole: "_s +
           (parts.isEmpty() ? fallback : parts.join(u"; "_s) + u'.');
}

// SHA-256 of the bytes. The library's own digest runs several times faster than Qt's on a glossary
// of megabytes, which every save reads back to tell whether someone else wrote the file.
QByteArray digestOf(const QByteArray &bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &length, EVP_sha256(), nullptr);
    return QByteArray(reinterpret_cast<const char *>(digest), int(length));
}

// The glossary to save when the file changed since `base` was read from it: `ours` with the terms
// added there, and the file's form of every term `ours` left as it was read (a term removed there
// goes).
Glossary merged(const Glossary &base, const Glossary &there, Glossary ours)
{
    QHash<QUuid, const GlossaryEntry *> before;
    for (const GlossaryEntry &entry : base.entries)
        before.insert(entry.id, &entry);
    QHash<QUuid, const GlossaryEntry *> now;
    for (const GlossaryEntry &entry : there.entries)
        now.insert(entry.id, &entry);
    QList<GlossaryEntry> entries;
    QSet<QUuid> kept;
    for (const GlossaryEntry &entry : std::as_const(ours.entries)) {
        kept.insert(entry.id);
        const GlossaryEntry *read = before.value(entry.id);
        if (!read || *read != entry)
            entries.append(entry);
        else if (const GlossaryEntry *current = now.value(entry.id))
            entries.append(*current);
    }
    for (const GlossaryEntry &entry : there.entries) {
        if (!before.contains(entry.id) && !kept.contains(entry.id))
            entries.append(entry);
    }
    ours.entries = std::move(entries);
    if (ours.sourceLanguage == base.sourceLanguage)
        ours.sourceLanguage = there.sourceLanguage;
    return ours;
}

void putTermsOnOneLine(Glossary &glossary)
{
    for (GlossaryEntry &entry : glossary.entries) {
        entry.sourceTerm = GlossaryEntry::onOneLine(entry.sourceTerm);
        for (QString &translation : entry.translations)
            translation = GlossaryEntry::onOneLine(translation);
    }
}

} // namespace

GlossaryManager &GlossaryManager::shared()
{
    static GlossaryManager manager(
        QDir(ApplicationSupport::directory()).filePath(QStringLiteral("glossary.json")));
    // Its writes are waited for as the application ends, while all they may use is still there.
    static const bool finishedAtEnd =
        (ApplicationEnd::add(ApplicationEnd::Step::glossaryWrites, [] { shared().finishWrites(); }), true);
    Q_UNUSED(finishedAtEnd);
    return manager;
}

GlossaryManager::GlossaryManager(QString glossaryFilePath)
    : m_glossaryFilePath(std::move(glossaryFilePath))
{
    FileAccess::makePrivateFolder(QFileInfo(m_glossaryFilePath).absolutePath());
    m_writer.setMaxThreadCount(1);
}

GlossaryManager::~GlossaryManager()
{
    m_writer.waitForDone();
}

Glossary GlossaryManager::loadGlossary()
{
    if (m_cachedGlossary)
        return *m_cachedGlossary;
    m_cachedGlossary = readFile();
    return m_cachedGlossary.value_or(Glossary{});
}

std::optional<Glossary> GlossaryManager::readFile()
{
    m_loadNotice.clear();
    m_mayReplaceFile = true;
    if (!QFileInfo::exists(m_glossaryFilePath)) {
        m_fileDigest = QByteArray();
        return std::nullopt;
    }
    QByteArray bytes;
    try {
        bytes = FileAccess::readAll(m_glossaryFilePath);
    } catch (const FileAccessError &error) {
        // Nothing of it could be copied anywhere, so the file stays as it is. Not cached: the
        // next load tries again, and so does a save.
        m_mayReplaceFile = false;
        m_fileDigest = QByteArrayLiteral("unreadable");
        m_loadNotice = error.description() +
                       u". It is left as it is, and changes to the glossary cannot be saved until it "
                       u"can be read."_s;
        return std::nullopt;
    }
    m_fileDigest = digestOf(bytes);
    Glossary glossary;
    try {
        glossary = JSONCoding::decode<Glossary>(bytes);
    } catch (const LirnError &error) {
        Losses losses;
        glossary = readablePartOfGlossary(bytes, losses);
        m_loadNotice = lossNotice(losses, error.description());
        try {
            m_keptAsidePath = keepAside(bytes);
            m_loadNotice += u" The file as it was is kept as \"%1\"."_s.arg(m_keptAsidePath);
        } catch (const FileAccessError &keepError) {
            m_mayReplaceFile = false;
            m_loadNotice += u" It could not be kept aside (%1), so changes to the glossary cannot be "
                            u"saved."_s.arg(keepError.description());
        }
    }
    putTermsOnOneLine(glossary);
    return glossary;
}

QString GlossaryManager::keepAside(const QByteArray &bytes)
{
    const QDir folder = QFileInfo(m_glossaryFilePath).dir();
    // A copy of these very bytes, kept at an earlier start, serves again.
    const QStringList earlier = folder.entryList({u"glossary.corrupt*.json"_s}, QDir::Files | QDir::Hidden);
    for (const QString &name : earlier) {
        const QString path = folder.filePath(name);
        try {
            if (QFileInfo(path).size() == bytes.size() && FileAccess::readAll(path) == bytes)
                return path;
        } catch (const FileAccessError &) {
        }
    }
    // Otherwise a name no copy has: a kept copy is never replaced.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(u"yyyyMMdd-HHmmss"_s);
    for (int number = 1;; ++number) {
        const QString path = folder.filePath(u"glossary.corrupt-"_s + stamp +
                                             (number == 1 ? QString() : u'-' + QString::number(number)) +
                                             u".json"_s);
        if (FileAccess::writeAsNew(path, bytes))
            return path;
    }
}

bool GlossaryManager::fileChangedSinceRead() const
{
    // A glossary saved without a read before replaces the file, as it always has.
    if (!m_fileDigest)
        return false;
    if (!QFileInfo::exists(m_glossaryFilePath))
        return !m_fileDigest->isEmpty();
    try {
        return digestOf(FileAccess::readAll(m_glossaryFilePath)) != *m_fileDigest;
    } catch (const FileAccessError &) {
        return true;
    }
}

GlossaryManager::Prepared GlossaryManager::prepare(const Glossary &glossary)
{
    Glossary copy = glossary;
    QString notice;
    // While a save is being written, the file holds what this store wrote or is writing.
    if (m_writes.empty() && fileChangedSinceRead()) {
        // Someone else wrote the file (terms added by hand): what they wrote is kept.
        if (std::optional<Glossary> there = readFile()) {
            copy = merged(m_cachedGlossary.value_or(Glossary{}), *there, std::move(copy));
            m_cachedGlossary = std::move(there);
        }
        notice = m_loadNotice;
    }
    if (!m_mayReplaceFile) {
        throw FileAccessError(FileAccessError::Code::writeFailed, m_glossaryFilePath,
                              u"the file there holds terms that could not be read, and it is not "
                              u"replaced without them"_s);
    }
    copy.updatedAt = QDateTime::currentDateTimeUtc();
    putTermsOnOneLine(copy);
    return {std::move(copy), std::move(notice)};
}

QByteArray GlossaryManager::write(const QString &path, const Glossary &copy)
{
    // QJsonObject keeps its members in key order, so the indented text has sorted keys.
    const QJsonValue encoded = JSONCoding::encodeValue(copy);
    const QByteArray bytes = QJsonDocument(encoded.toObject()).toJson(QJsonDocument::Indented);
    FileAccess::writeAtomically(path, bytes);
    return digestOf(bytes);
}

void GlossaryManager::keepWritten(Prepared prepared, QByteArray digest)
{
    m_cachedGlossary = std::move(prepared.copy);
    m_fileDigest = std::move(digest);
    // The file is whole again; only what the read just before found is still to be told.
    m_loadNotice = std::move(prepared.notice);
}

Glossary GlossaryManager::saveGlossary(const Glossary &glossary)
{
    finishWrites();
    Prepared prepared = prepare(glossary);
    keepWritten(prepared, write(m_glossaryFilePath, prepared.copy));
    return prepared.copy;
}

Glossary GlossaryManager::saveGlossaryInBackground(const Glossary &glossary, QObject *context,
                                                   Written written)
{
    Prepared prepared = prepare(glossary);
    QFuture<Outcome> outcome =
        QtConcurrent::run(&m_writer, [path = m_glossaryFilePath, copy = prepared.copy]() -> Outcome {
            try {
                return write(path, copy);
            } catch (const LirnError &error) {
                return error;
            }
        });
    auto *watcher = new QFutureWatcher<Outcome>(&m_deliveries);
    QObject::connect(watcher, &QFutureWatcherBase::finished, &m_deliveries, [this, watcher] {
        watcher->deleteLater();
        takeInWritten();
    });
    watcher->setFuture(outcome);
    m_writes.push_back({prepared, outcome, context, std::move(written)});
    return prepared.copy;
}

void GlossaryManager::takeInWritten()
{
    while (!m_writes.empty() && m_writes.front().outcome.isFinished()) {
        Write done = std::move(m_writes.front());
        m_writes.pop_front();
        std::optional<LirnError> failure;
        const Outcome outcome = done.outcome.result();
        if (const auto *digest = std::get_if<QByteArray>(&outcome))
            keepWritten(done.prepared, *digest);
        else
            failure = std::get<LirnError>(outcome);
        if (done.context && done.written)
            done.written(done.prepared.copy, failure);
    }
}

void GlossaryManager::finishWrites()
{
    m_writer.waitForDone();
    takeInWritten();
}

QString GlossaryManager::formatForPrompt(Constants::Language, Constants::Language targetLanguage)
{
    const Glossary glossary = loadGlossary();
    QStringList lines;
    for (const GlossaryEntry &entry : glossary.entries) {
        const QString translation = entry.translations.value(targetLanguage);
        // A blank term or translation would only tell the model to translate nothing as nothing.
        if (entry.sourceTerm.isEmpty() || translation.isEmpty())
            continue;
        lines << entry.sourceTerm + QStringLiteral(" -> ") + translation;
    }
    if (lines.isEmpty())
        return {};
    return QStringLiteral("GLOSSARY (use these exact translations for the following terms):\n") +
           lines.join(QLatin1Char('\n'));
}
