#pragma once

#include <QString>

class QProcess;

// Where the tests find the built programs and their own support files.
namespace TestEnvironment {

// The folder holding lirn, parlvane, helper.py and the test executables.
QString binDir();

// tests/support: fake servers and helper scripts.
QString supportDir();

// tests/fixtures: small hand-written input files.
QString fixturesDir();
QString fixture(const QString &relativePath);

// Makes `process`, a stand-in this test program starts, end with the program however the program
// ends. One left running after an abort (a failed QFATAL, the watchdog) would answer no test but
// keep the program's output open, and the run would wait for that output until its own limit.
void endsWithTest(QProcess &process);

// Puts the stand-in for uv (support/fake_uv) at `path`, run by the python3 found now, so that it
// runs whatever PATH the service is later given.
bool installFakeUV(const QString &path);

// Whether a uv is installed where the service finds one whatever its PATH (it would then build
// real environments with it).
bool uvInstalledSystemWide();

} // namespace TestEnvironment
