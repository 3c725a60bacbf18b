#pragma once

#include "Drellin/Views/Components/RoundedBox.h"

#include <QList>

class FileSelectionViewModel;
class QLabel;
class QScrollArea;
class QTextEdit;
class ScaleButton;

// The card in which the user types an app's App Store listing texts: description, keywords,
// promotional text and what's new. It edits the model's four texts directly, counts the filled
// required fields, and leaves closing and confirming to the model. Escape cancels it;
// Control-Return confirms it.
class AppStoreConnectModal : public RoundedBox
{
    Q_OBJECT

public:
    explicit AppStoreConnectModal(FileSelectionViewModel *viewModel, QWidget *parent = nullptr);
    ~AppStoreConnectModal() override;

    // Puts the text cursor into the first field, so that typing and Escape reach the form.
    void focusFirstField();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Field
    {
        QString label;
        QString placeholder;
        const QString &(FileSelectionViewModel::*text)() const;
        void (FileSelectionViewModel::*setText)(const QString &);
        bool isRequired;
        QString hint;
        int minHeight;
    };

    QWidget *headerSection();
    QWidget *metadataField(const Field &field);
    QWidget *footerSection();
    void refresh();
    void watchWindowKeys(bool watch);

    FileSelectionViewModel *m_viewModel;
    QScrollArea *m_fieldsArea{nullptr};
    QList<QPair<Field, QTextEdit *>> m_editors;
    QLabel *m_counter{nullptr};
    ScaleButton *m_cancelButton{nullptr};
    ScaleButton *m_addButton{nullptr};
    QLabel *m_addLabel{nullptr};
    QWidget *m_watchedWindow{nullptr};
};
