#include "BundleIdentifiers.h"
