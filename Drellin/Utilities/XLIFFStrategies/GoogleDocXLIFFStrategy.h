#pragma once

#include "Drellin/Utilities/XLIFFStrategies/JSONSourceFile.h"
#include "Drellin/Utilities/XLIFFStrategies/XLIFFStrategy.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Converts a Google Docs document (the JSON resource of the Docs API) into working files: every
// non-empty text run, person chip name and rich link title becomes one unit, numbered from 1 in
// reading order, with the paragraph's style as a note on its first piece. The skeleton is a copy
// of the document and a manifest maps each unit id to the JSON path of its text.
class GoogleDocXLIFFStrategy : public XLIFFStrategy
{
public:
    GoogleDocXLIFFStrategy() = default;

    int writeXLIFF(const QUrl &from, const QUrl &to, Constants::Language sourceLanguage,
                   Constants::Language targetLanguage,
                   std::optional<Constants::TokenUnit> tokenUnit) override;
    QByteArray exportContents(const QUrl &from) override;

private:
    struct TextLocation
    {
        QStringList path;
        QString content;
        std::optional<QString> note;
    };

    void extractTextFromDocumentTab(const QJsonObject &documentTab, int tabIndex);
    void extractTextFromDocument(const QJsonObject &document, const QStringList &prefix);
    void extractTextFromStructuralElements(const QJsonArray &elements, const QStringList &path);
    void extractTextFromParagraph(const QJsonObject &paragraph, const QStringList &path);
    std::optional<QString> paragraphStyleNote(const QJsonObject &paragraph) const;
    bool isOrderedList(const std::optional<QString> &listId) const;
    static std::optional<bool> checkListType(const QString &listId, const QJsonObject &object);
    void extractTextFromTable(const QJsonObject &table, const QStringList &path);

    static JSONSourceFile::DocumentCache<TextLocation> &documentCache();

    QList<TextLocation> m_textLocations;
    std::optional<QJsonObject> m_currentDocumentJSON;
};
