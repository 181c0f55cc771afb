#pragma once
// Real boards on an x86 Linux host: port permissions and the window from /dev/mem.
#include <memory>
#include <string>

#include "platform/board/board.h"

// Null with a message in error when the ports or the window cannot be reached.
std::unique_ptr<BoardBackend> board_ports_open(std::string& error);
