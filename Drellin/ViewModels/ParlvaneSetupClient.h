#pragma once

#include "Drellin/ViewModels/PythonSetupClient.h"

#include <memory>

// The setup calls of the application's own client of the translation service.
std::unique_ptr<PythonSetupClient> makeParlvaneSetupClient();
