#pragma once

#include <QString>

// Where the tests find the built programs and their own support files.
namespace TestEnvironment {

// The folder holding lirn, parlvane, helper.py and the test executables.
QString binDir();

// tests/support: fake servers and helper scripts.
QString supportDir();

// tests/fixtures: small hand-written input files.
QString fixturesDir();
QString fixture(const QString &relativePath);

// Puts the stand-in for uv (support/fake_uv) at `path`, run by the python3 found now, so that it
// runs whatever PATH the service is later given.
bool installFakeUV(const QString &path);

// Whether a uv is installed where the service finds one whatever its PATH (it would then build
// real environments with it).
bool uvInstalledSystemWide();

} // namespace TestEnvironment
