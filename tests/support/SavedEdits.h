#pragma once

#include "Drellin/ViewModels/UnifiedReviewViewModel.h"

// What a saved edit tells once its write is done; the event loop turns meanwhile, as the save
// ends on it. A save that does not end within half a minute tells so as its failure.
UnifiedReviewViewModel::SaveFailure savedOutcome(const UnifiedReviewViewModel::Save &save);
