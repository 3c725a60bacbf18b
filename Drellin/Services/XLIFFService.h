#pragma once

#include "Drellin/Services/XLIFFServiceProtocol.h"

// Passes conversions to the strategy it holds; without one every call throws
// XLIFFServiceError::unsetStrategy. The strategy's own errors pass through unchanged.
class XLIFFService : public XLIFFServiceProtocol
{
public:
    XLIFFService() = default;

    void setStrategy(std::shared_ptr<XLIFFStrategy> strategy) override;
    int writeXLIFF(const QUrl &from, const QUrl &to, Constants::Language sourceLanguage,
                   Constants::Language targetLanguage,
                   std::optional<Constants::TokenUnit> tokenUnit) override;
    QByteArray exportContents(const QUrl &from) override;
    XLIFFStrategy::DocumentWriter exportWriter(const QUrl &from);

    const std::shared_ptr<XLIFFStrategy> &strategy() const { return m_strategy; }

private:
    XLIFFStrategy &requireStrategy() const;

    std::shared_ptr<XLIFFStrategy> m_strategy;
};
