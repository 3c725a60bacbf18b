#pragma once

#include "Platform/LirnError.h"

#include <QString>

// Why the folder export could not write one output file; the text names the file and ends with
// the reason the platform gave.
class ExportError : public LirnError
{
public:
    enum class Case { writeFailed = 0 };

    static ExportError writeFailed(const QString &fileName, const LirnError &underlying);

    Case kind() const { return m_case; }

private:
    ExportError(Case kind, QString description);

    Case m_case;
};
