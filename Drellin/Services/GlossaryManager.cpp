#include "GlossaryManager.h"

#include "Drellin/Services/ApplicationSupport.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Platform/JSONCoding.h"

#include <QDir>
#include <QJsonDocument>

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

Glossary GlossaryManager::loadGlossary()
{
    if (m_cachedGlossary)
        return *m_cachedGlossary;
    QByteArray bytes;
    try {
        bytes = FileAccess::readAll(m_glossaryFilePath);
    } catch (const FileAccessError &) {
        return Glossary{};
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return Glossary{};
    try {
        m_cachedGlossary = JSONCoding::decodeValue<Glossary>(document.object());
    } catch (const LirnError &) {
        return Glossary{};
    }
    return *m_cachedGlossary;
}

void GlossaryManager::saveGlossary(const Glossary &glossary)
{
    Glossary copy = glossary;
    copy.updatedAt = QDateTime::currentDateTimeUtc();
    // QJsonObject keeps its members in key order, so the indented text has sorted keys.
    const QJsonValue encoded = JSONCoding::encodeValue(copy);
    FileAccess::writeAtomically(m_glossaryFilePath,
                                QJsonDocument(encoded.toObject()).toJson(QJsonDocument::Indented));
    m_cachedGlossary = copy;
}

QString GlossaryManager::formatForPrompt(Constants::Language, Constants::Language targetLanguage)
{
    const Glossary glossary = loadGlossary();
    QStringList lines;
    for (const GlossaryEntry &entry : glossary.entries) {
        const QString translation = entry.translations.value(targetLanguage);
        // A blank term or translation would only tell the model to translate nothing as nothing.
        if (entry.sourceTerm.trimmed().isEmpty() || translation.trimmed().isEmpty())
            continue;
        lines << entry.sourceTerm + QStringLiteral(" -> ") + translation;
    }
    if (lines.isEmpty())
        return {};
    return QStringLiteral("GLOSSARY (use these exact translations for the following terms):\n") +
           lines.join(QLatin1Char('\n'));
}
