/*
 * Holds what the wizard's steps share and signals its changes. Setters that take a whole value
 * compare it first and signal only a difference, while the in-place changes of files and languages
 * signal without looking. Changes to the export records raise two signals, one for the records and
 * one for the activity derived from them; waiting for a folder raises only the second. The
 * preparing and waiting states are kept as sets of ids, where membership is the flag.
 */
#include "Drellin/Models/WizardState.h"

#include "Drellin/ViewModels/FieldChange.h"

namespace {

// Order counts: the same two files swapped make a different list. The files are compared by their
// own equality, not by pointer, so separate objects can match.
bool sameFiles(const QList<FilePtr> &a, const QList<FilePtr> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const FilePtr &left = a.at(i);
        const FilePtr &right = b.at(i);
        // With a null on either side, only two nulls match; this also keeps the comparison below
        // from dereferencing one.
        if (!left || !right) {
            if (left != right)
                return false;
        } else if (!(*left == *right)) {
            return false;
        }
    }
    return true;
}

} // namespace

WizardState::WizardState(QObject *parent)
    : QObject(parent)
{}

void WizardState::setFiles(const QList<FilePtr> &files)
{
    // An equal list is still stored: it may hold other objects for the same sources.
    const bool changed = !sameFiles(m_files, files);
    m_files = files;
    if (changed)
        Q_EMIT filesChanged();
}

void WizardState::appendFile(const FilePtr &file)
{
    m_files.append(file);
    Q_EMIT filesChanged();
}

// The index must lie within the list, as QList::removeAt() requires.
void WizardState::removeFileAt(qsizetype index)
{
    m_files.removeAt(index);
    Q_EMIT filesChanged();
}

void WizardState::modifyFiles(const std::function<void(QList<FilePtr> &)> &change)
{
    // The callback works on the stored list itself, and listeners hear of it once, after it
    // returns, however many changes it made.
    change(m_files);
    Q_EMIT filesChanged();
}

void WizardState::setSelectedLanguages(const QSet<Constants::Language> &languages)
{
    // Compared before the assignment, since afterwards the old value is gone.
    const bool changed = m_selectedLanguages != languages;
    m_selectedLanguages = languages;
    if (changed)
        Q_EMIT selectedLanguagesChanged();
}

void WizardState::insertSelectedLanguage(Constants::Language language)
{
    m_selectedLanguages.insert(language);
    Q_EMIT selectedLanguagesChanged();
}

void WizardState::removeSelectedLanguage(Constants::Language language)
{
    m_selectedLanguages.remove(language);
    Q_EMIT selectedLanguagesChanged();
}

void WizardState::modifySelectedLanguages(const std::function<void(QSet<Constants::Language> &)> &change)
{
    change(m_selectedLanguages);
    Q_EMIT selectedLanguagesChanged();
}

void WizardState::setTranslationError(const std::optional<TranslationErrorType> &error)
{
    const bool changed = m_translationError != error;
    m_translationError = error;
    if (changed)
        Q_EMIT translationErrorChanged();
}

// The two reasons are tracked apart, so a file whose language has been read stays busy while its
// builds go on.
bool WizardState::isPreparing(const QString &fileId) const
{
    return m_detecting.contains(fileId) || m_building.contains(fileId);
}

void WizardState::setDetectingSourceLanguage(const QString &fileId, bool detecting)
{
    setPreparing(m_detecting, fileId, detecting);
}

void WizardState::setBuilding(const QString &fileId, bool building)
{
    setPreparing(m_building, fileId, building);
}

// Shared by both sets; the signal names the file, and depends on what assignMember() returns so
// that it is not sent for every call.
void WizardState::setPreparing(QSet<QString> &files, const QString &fileId, bool preparing)
{
    if (assignMember(files, fileId, preparing))
        Q_EMIT preparingChanged(fileId);
}

void WizardState::setExports(const QMap<QString, RowExports> &exports)
{
    if (m_exports == exports)
        return;
    m_exports = exports;
    Q_EMIT exportsChanged();
    Q_EMIT exportsUnderWayChanged();
}

void WizardState::setExportsOf(const QString &rowId, const RowExports &row)
{
    const auto found = m_exports.constFind(rowId);
    // Nothing to do in two cases: an empty record for a row that is not stored, or a record equal
    // to the stored one. An empty record for a stored row goes on and removes it, so this setter
    // never stores an empty record.
    if (row.isEmpty() ? found == m_exports.cend() : found != m_exports.cend() && *found == row)
        return;
    if (row.isEmpty())
        m_exports.remove(rowId);
    else
        m_exports.insert(rowId, row);
    Q_EMIT exportsChanged();
    Q_EMIT exportsUnderWayChanged();
}

void WizardState::setWaitsForExportFolder(const QString &rowId, bool waits)
{
    // Not part of the records: the session is not saved again for it.
    if (assignMember(m_waitingForFolder, rowId, waits))
        Q_EMIT exportsUnderWayChanged();
}

// Merges the activity of all rows into one answer, so it tells that something is under way but not
// for which row.
RowExports::Sending WizardState::exportsSending() const
{
    RowExports::Sending sending;
    for (const RowExports &row : m_exports)
        sending |= row.sending();
    // Set after the loop because it comes from the waiting rows, not from the export records; a
    // row can wait without having a record.
    sending.waitsForFolder = !m_waitingForFolder.isEmpty();
    return sending;
}

// Hands over one kind for each file, in list order and with repeats, because several files can
// make up one document and the result may be smaller than the list.
qsizetype WizardState::documentCount() const
{
    QList<std::optional<Constants::TextMimeType>> kinds;
    kinds.reserve(m_files.size());
    for (const FilePtr &file : m_files)
        kinds.append(file->type());
    return Constants::documentCount(kinds);
}
