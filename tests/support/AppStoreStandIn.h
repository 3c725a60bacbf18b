#pragma once

#include "support/FakeHttpServer.h"

#include <QString>

// Starts the App Store Connect stand-in and points the application's client at it; false (with
// the reason in the server's errorString()) when it does not start.
bool startAppStoreStandIn(FakeHttpServer &api);

// Stores credentials that sign for the stand-in with the private key, with the app selected.
void useStandInCredentials(const QString &privateKeyPEM, const QString &appID);

// Answers of the App Store Connect stand-in for an app with one editable version ("ver-1")
// that has a German listing ("loc-de"), which takes an update.
void routeEditableGermanListing(FakeHttpServer &api, const QString &appID);
