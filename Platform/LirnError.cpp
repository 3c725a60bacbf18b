/*
 * Keeps the description also as UTF-8 bytes, so the pointer from what() lasts as long as the
 * error.
 */
#include "LirnError.h"

LirnError::LirnError(QString domain, int code, QString description)
    : m_domain(std::move(domain))
    , m_code(code)
    , m_description(std::move(description))
    , m_what(m_description.toUtf8())
{
}
