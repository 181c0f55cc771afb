/*
 * Keeps one program-wide set of hooks; setting it replaces all four together.
 */
#include "platform/system/terminal_hooks.h"

namespace {
TerminalHooks hooks;
}  // namespace

void terminal_hooks_set(TerminalHooks new_hooks) { hooks = std::move(new_hooks); }
const TerminalHooks& terminal_hooks() { return hooks; }
