#pragma once

#include "Drellin/ViewModels/ReviewUnitLoader.h"

#include <QWidget>

class QLabel;

// A warning line for each working file a review could not read, so that the units missing from
// the review are explained: which document, which language and why. Hidden while there is none.
class UnreadableFilesNotice : public QWidget
{
    Q_OBJECT

public:
    explicit UnreadableFilesNotice(QWidget *parent = nullptr);

    void setFiles(const QList<ReviewUnitLoader::UnreadableFile> &files);
    // The lines shown, one per file.
    QString text() const;

private:
    QLabel *m_text{nullptr};
};
