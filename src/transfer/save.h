#pragma once
// The save engine: request.from..request.to of emulation memory into request.path.
#include <cstdint>
#include <string>

#include "state/transfer_request.h"

enum class SaveResult { Saved, NotSaved };

// A failed or aborted save leaves the file that was there before untouched and
// no partial output behind.
SaveResult save_range(const SaveRequest& request);
