#pragma once
// What a menu command's dialog did to the program's state.

enum class CommandResult {
    Nothing,  // cancelled, or nothing done
    Done,
    Aborted,  // stopped after memory was partly written
};
