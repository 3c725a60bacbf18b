/*
 * Each conversion reaches the strategy through requireStrategy(), so setStrategy() has to come
 * first, and the strategy set last serves the calls that follow.
 */
#include "Drellin/Services/XLIFFService.h"

#include "Drellin/Services/XLIFFServiceError.h"

void XLIFFService::setStrategy(std::shared_ptr<XLIFFStrategy> strategy)
{
    // Setting null takes the strategy away, and the next conversion throws.
    m_strategy = std::move(strategy);
}

// The reference takes no share in ownership, so the strategy must not be replaced while a call
// through it still runs.
XLIFFStrategy &XLIFFService::requireStrategy() const
{
    if (!m_strategy) {
        throw XLIFFServiceError::unsetStrategy();
    }
    return *m_strategy;
}

int XLIFFService::writeXLIFF(const QUrl &from, const QUrl &to, Constants::Language sourceLanguage,
                             Constants::Language targetLanguage,
                             std::optional<Constants::TokenUnit> tokenUnit)
{
    return requireStrategy().writeXLIFF(from, to, sourceLanguage, targetLanguage, tokenUnit);
}

QByteArray XLIFFService::exportContents(const QUrl &from)
{
    return requireStrategy().exportContents(from);
}

XLIFFStrategy::DocumentWriter XLIFFService::exportWriter(const QUrl &from)
{
    return requireStrategy().exportWriter(from);
}
