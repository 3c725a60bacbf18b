#include "PythonHelperError.h"

namespace parlvane {

static QString describe(PythonHelperError::Case errorCase, const QString &message)
{
    switch (errorCase) {
    case PythonHelperError::Case::launchFailed:
        return QStringLiteral("Python launch failed: ") + message;
    case PythonHelperError::Case::ioError:
        return QStringLiteral("Python I/O error: ") + message;
    case PythonHelperError::Case::helperError:
        return QStringLiteral("Python helper error: ") + message;
    case PythonHelperError::Case::invalidResponse:
        return QStringLiteral("Python returned invalid response (expected JSON with 'result' string)");
    }
    return {};
}

PythonHelperError::PythonHelperError(Case errorCase, const QString &message)
    : LirnError(errorDomain(), int(errorCase), describe(errorCase, message))
    , m_case(errorCase)
{}

} // namespace parlvane
