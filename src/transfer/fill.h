#pragma once
// Filling emulation memory with one byte value.
#include <cstdint>

#include "state/transfer_request.h"

enum class FillResult { Filled, Stopped };

// request.length bytes from request.from, verified when request.verify is set.
// Stopped: aborted by ESC or stopped by a verify error.
FillResult fill_memory(const FillRequest& request);

class ProgressWindow;
// The same in page steps, going on with the progress count from kilobytes; a
// verify difference shows " Fill error at " and the page.
FillResult fill_pages(const FillRequest& request, ProgressWindow& progress, uint32_t kilobytes);
