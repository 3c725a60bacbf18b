#pragma once

#include <QMessageBox>
#include <QString>

// The question asked before an export replaces a file of the same name: "File Already Exists"
// with "Cancel" and the destructive "Overwrite". It is opened without blocking the window and
// deletes itself once closed. However it closes (a button, Escape, the window's close button,
// or close() from its owner) `answered` is emitted exactly once, true only when "Overwrite" was
// pressed; an owner that closes it after answering by other means ignores that signal.
class OverwriteQuestion : public QMessageBox
{
    Q_OBJECT

public:
    OverwriteQuestion(const QString &fileName, QWidget *parent);

    const QString &fileName() const { return m_fileName; }

Q_SIGNALS:
    void answered(bool overwrite);

private:
    QString m_fileName;
};
