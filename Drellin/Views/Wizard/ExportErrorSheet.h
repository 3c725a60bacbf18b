#pragma once

#include <QDialog>

#include <optional>

class MessageText;
class QLabel;
class QScrollArea;
class QWidget;
class SymbolView;

// The sheet the export step shows when one export failed: a warning, "Export Failed", the
// message and, when the failing request returned one, the response detail behind a collapsed
// "Response Details" disclosure. "OK" (and Return, and Escape) ask the caller to clear its error through
// dismissRequested; the sheet never closes itself.
class ExportErrorSheet : public QDialog
{
    Q_OBJECT

public:
    static constexpr int sheetWidth = 420;
    static constexpr int maximumDetailHeight = 160;
    // Past this height the message scrolls.
    static constexpr int maximumMessageHeight = 240;

    ExportErrorSheet(const QString &message, const std::optional<QString> &detail, QWidget *parent = nullptr);

    // A failure that arrives while the sheet is up replaces what it shows.
    void setError(const QString &message, const std::optional<QString> &detail);
    // "Export Failed" unless set: an export that wrote its file with a part left out says so.
    void setTitle(const QString &title);
    QString title() const;

    QString message() const;
    const std::optional<QString> &detail() const { return m_detail; }
    bool showDetail() const { return m_showDetail; }
    void toggleDetail();

Q_SIGNALS:
    void dismissRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void reject() override;

private:
    void refreshDetail();

    std::optional<QString> m_detail;
    bool m_showDetail{false};
    QLabel *m_title;
    MessageText *m_message;
    QWidget *m_detailBlock;
    SymbolView *m_chevron;
    QWidget *m_detailBox;
    QScrollArea *m_detailScroll;
    QLabel *m_detailText;
};
