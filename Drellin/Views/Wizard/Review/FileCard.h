#pragma once

#include "Drellin/Models/File.h"
#include "Drellin/Views/Components/ScaleButton.h"

#include <QSet>

#include <functional>

// One document of the file list: its kind, name, the flags of the languages it has working
// files for, how many there are and its unit count. A click anywhere on the card selects it.
class FileCard : public ScaleButton
{
    Q_OBJECT

public:
    FileCard(FilePtr file, QSet<Constants::Language> selectedLanguages, std::function<void()> onSelect,
             QWidget *parent = nullptr);

    const FilePtr &file() const { return m_file; }
    // The run's target languages, as the list received them.
    const QSet<Constants::Language> &selectedLanguages() const { return m_selectedLanguages; }
    // The languages with a working file, by language tag in plain code-point order.
    QList<Constants::Language> translatedLanguages() const;
    // The name shown: a Google document's name without ".json".
    QString displayName() const;

private:
    QWidget *typeIcon();
    QWidget *nameLine();
    QWidget *detailsLine();

    FilePtr m_file;
    QSet<Constants::Language> m_selectedLanguages;
    std::function<void()> m_onSelect;
};
