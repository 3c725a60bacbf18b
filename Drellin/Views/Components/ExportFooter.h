#pragma once

#include <QWidget>

#include <functional>

class QAbstractButton;
class QHBoxLayout;

// The bottom bar of the single-file preview, the review list and the file list: a hairline over a
// flat bar whose trailing end holds the glass "Export Translations" button. What a screen shows
// beside the button (its counts) goes in at the leading end. The button is always enabled.
class ExportFooter : public QWidget
{
    Q_OBJECT

public:
    ExportFooter(int horizontalPadding, std::function<void()> onExport, QWidget *parent = nullptr);

    QAbstractButton *exportButton() const { return m_export; }
    // Places a widget at the leading end, after the ones placed there before.
    void addLeading(QWidget *widget);

private:
    QHBoxLayout *m_row;
    int m_leadingCount{0};
    QAbstractButton *m_export;
};
