#pragma once

#include <QDialog>

class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class SymbolView;
class QWidget;

// The small modal card in which the user confirms the retranslation of one unit and may add a
// note for the model. The note belongs to the presenting view: the dialog starts from it and
// reports every edit through noteChanged. The dialog neither clears the note nor closes itself
// on its buttons; the presenting view does both in its handlers of cancelled and confirmed.
class RetranslateDialog : public QDialog
{
    Q_OBJECT

public:
    explicit RetranslateDialog(
        const QString &note, QWidget *parent = nullptr,
        const QString &title = QStringLiteral("Retranslate Unit"),
        const QString &description = QStringLiteral("This will generate a new translation for this unit."));

    QString note() const;
    bool showComments() const { return m_showComments; }
    void setShowComments(bool show);

    QAbstractButton *disclosureButton() const { return m_disclosure; }
    QAbstractButton *cancelButton() const { return m_cancel; }
    QAbstractButton *retranslateButton() const { return m_retranslate; }
    QPlainTextEdit *noteEditor() const { return m_editor; }

Q_SIGNALS:
    void noteChanged(const QString &note);
    void cancelled();
    void confirmed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refreshDisclosure(bool animated);

    bool m_showComments{false};
    QAbstractButton *m_disclosure;
    SymbolView *m_chevron;
    QLabel *m_disclosureText;
    QWidget *m_comments;
    QPlainTextEdit *m_editor;
    QAbstractButton *m_cancel;
    QAbstractButton *m_retranslate;
};
