#pragma once

#include "support/FakeHttpServer.h"

#include <QString>

// Answers of the App Store Connect stand-in for an app with one editable version ("ver-1")
// that has a German listing ("loc-de"), which takes an update.
void routeEditableGermanListing(FakeHttpServer &api, const QString &appID);
