#pragma once

#include "Drellin/Utilities/Constants.h"
#include "Drellin/Utilities/Language.h"

#include <QByteArray>
#include <QIODevice>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// One converter per source kind: a source document into a working file for one target language,
// and a translated working file back into the output document. The caller names the working file
// file id + "_" + language raw value + ".xliff"; skeletons are stored under that file id.
class XLIFFStrategy
{
public:
    virtual ~XLIFFStrategy() = default;

    // Writes the working file `to` and stores the skeleton; returns the number of units. A source
    // with nothing to translate may give 0 with nothing written.
    virtual int writeXLIFF(const QUrl &from, const QUrl &to, Constants::Language sourceLanguage,
                           Constants::Language targetLanguage,
                           std::optional<Constants::TokenUnit> tokenUnit) = 0;
    // The complete output document rebuilt from the working file `from` and its skeleton.
    virtual QByteArray exportContents(const QUrl &from) = 0;
    // What writes the same document to a device, made once everything it is rebuilt from is read
    // and checked: what that throws is thrown here, before anything is written. A kind whose
    // documents can be big writes it piece by piece and never holds it whole.
    using DocumentWriter = std::function<void(QIODevice &)>;
    virtual DocumentWriter exportWriter(const QUrl &from)
    {
        return [document = exportContents(from)](QIODevice &out) { out.write(document); };
    }
    // The most units the source `from` can make, whatever unit size the run chooses, so that a
    // source too large for a working file is refused when it is brought; 0 for a kind that does
    // not count them.
    virtual qsizetype mostUnits(const QUrl &from)
    {
        Q_UNUSED(from);
        return 0;
    }
    // The parts the last exportContents or exportWriter call left as the source document has them although the
    // working file translates them, each by the name the document gives it; none for most kinds.
    virtual QStringList leftAsTheyWere() const { return {}; }
};
