#pragma once

#include "Drellin/Views/Components/RoundedBox.h"

class QLabel;

// The card at the top of the upload screen: what to do, and once files are there, how many
// are ready.
class GuidanceCard : public RoundedBox
{
    Q_OBJECT

public:
    explicit GuidanceCard(int filesCount, QWidget *parent = nullptr);

    int filesCount() const { return m_filesCount; }
    void setFilesCount(int count);
    // The ready line's text for a count of one or more.
    static QString readyText(int filesCount);

private:
    int m_filesCount{0};
    QWidget *m_readyLine;
    QLabel *m_readyLabel;
};
