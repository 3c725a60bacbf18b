#include "GlossaryManager.h"

#include "Drellin/Services/ApplicationSupport.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Platform/JSONCoding.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace {

// What of a glossary file decodes: every entry that decodes on its own, in order, under the
// file's source language when that is readable. `unreadable` counts the entries left out.
Glossary readablePartOfGlossary(const QByteArray &bytes, qsizetype &unreadable, qsizetype &total)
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
    total = entries.size();
    for (const QJsonValue &entry : entries) {
        try {
            glossary.entries.append(JSONCoding::decodeValue<GlossaryEntry>(entry));
        } catch (const LirnError &) {
            ++unreadable;
        }
    }
    return glossary;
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
    return manager;
}

GlossaryManager::GlossaryManager(QString glossaryFilePath)
    : m_glossaryFilePath(std::move(glossaryFilePath))
{
    QDir().mkpath(QFileInfo(m_glossaryFilePath).absolutePath());
}

QString GlossaryManager::keptAsidePath() const
{
    return QFileInfo(m_glossaryFilePath).dir().filePath(u"glossary.corrupt.json"_s);
}

Glossary GlossaryManager::loadGlossary()
{
    if (m_cachedGlossary)
        return *m_cachedGlossary;
    m_loadNotice.clear();
    m_mayReplaceFile = true;
    if (!QFileInfo::exists(m_glossaryFilePath))
        return Glossary{};
    QByteArray bytes;
    try {
        bytes = FileAccess::readAll(m_glossaryFilePath);
    } catch (const FileAccessError &error) {
        // Nothing of it could be copied anywhere, so the file stays as it is. Not cached: the
        // next load tries again.
        m_mayReplaceFile = false;
        m_loadNotice = error.description() +
                       u". It is left as it is, and changes to the glossary cannot be saved until it "
                       u"can be read."_s;
        return Glossary{};
    }
    Glossary glossary;
    try {
        glossary = JSONCoding::decode<Glossary>(bytes);
    } catch (const LirnError &error) {
        qsizetype unreadable = 0;
        qsizetype total = 0;
        glossary = readablePartOfGlossary(bytes, unreadable, total);
        m_loadNotice = unreadable > 0
                           ? u"The glossary file could not be read whole: %1 of its %2 terms could not be "
                             u"read and %3 not shown."_s.arg(unreadable)
                                 .arg(total)
                                 .arg(unreadable == 1 ? u"is"_s : u"are"_s)
                           : u"The glossary file could not be read whole: "_s + error.description();
        try {
            FileAccess::writeAtomically(keptAsidePath(), bytes);
            m_loadNotice += u" The file as it was is kept as \"%1\"."_s.arg(keptAsidePath());
        } catch (const FileAccessError &keepError) {
            m_mayReplaceFile = false;
            m_loadNotice += u" It could not be kept aside (%1), so changes to the glossary cannot be "
                            u"saved."_s.arg(keepError.description());
        }
    }
    putTermsOnOneLine(glossary);
    m_cachedGlossary = glossary;
    return glossary;
}

Glossary GlossaryManager::saveGlossary(const Glossary &glossary)
{
    if (!m_mayReplaceFile) {
        throw FileAccessError(FileAccessError::Code::writeFailed, m_glossaryFilePath,
                              u"the file there holds terms that could not be read, and it is not "
                              u"replaced without them"_s);
    }
    Glossary copy = glossary;
    copy.updatedAt = QDateTime::currentDateTimeUtc();
    putTermsOnOneLine(copy);
    // QJsonObject keeps its members in key order, so the indented text has sorted keys.
    const QJsonValue encoded = JSONCoding::encodeValue(copy);
    FileAccess::writeAtomically(m_glossaryFilePath,
                                QJsonDocument(encoded.toObject()).toJson(QJsonDocument::Indented));
    m_cachedGlossary = copy;
    // The file is whole again.
    m_loadNotice.clear();
    return copy;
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
