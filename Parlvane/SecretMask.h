#pragma once

#include <QString>

// Keeps API keys out of everything the service logs or prints: keys the service has been given
// are replaced wherever they appear, and so is anything shaped like an OpenAI key.
namespace parlvane::SecretMask {

void remember(const QString &secret);
QString apply(const QString &text);

} // namespace parlvane::SecretMask
