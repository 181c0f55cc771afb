#pragma once
// Find and replace over the emulation memory: the pattern in the search state
// (hardware/memory.h) is overwritten by as many bytes of the replacement,
// from the position in the search pages to the end of the scope.
#include <cstdint>
#include <functional>

// Called with each match's address before it is replaced: 1 replace it,
// 0 leave it, -1 stop. The view may be moved meanwhile; the search pages are
// not touched.
using ReplaceQuestion = std::function<int(uint32_t address)>;

struct ReplaceResult {
    uint32_t found = 0;
    uint32_t replaced = 0;
    bool stopped = false;  // Esc, the question, or a verify difference
    bool verify_failed = false;
    uint32_t failed_address = 0;  // the block that read back wrong
};

// Replaces every match, or each one the question allows, as one undoable
// step, with a progress window and Esc looked for once per block. Matches
// never overlap: the search goes on after the bytes replaced. With verify,
// each block written is read back. With ignore_case a text pattern (held in
// upper case) matches either case.
ReplaceResult replace_run(const uint8_t* replacement, bool ignore_case, bool verify,
                          const ReplaceQuestion& ask = nullptr);
