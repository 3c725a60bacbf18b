#pragma once

#include <QString>

// Stores a Google sign-in as an earlier launch would have left it (token endpoint at the given
// stand-in, an access token valid for an hour) and has the sign-in service load it.
void storeGoogleSignIn(const QString &googleBaseURL);
