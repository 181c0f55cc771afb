#pragma once
// The emulator boards: byte-wide ports and the 16 KB memory window.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/sim/backend.h"

uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);
// Copies to and from the window at segment:offset (offset + count <= 16 KB).
void window_read(uint16_t segment, uint16_t offset, void* dst, size_t count);
void window_write(uint16_t segment, uint16_t offset, const void* src, size_t count);

// Installs a backend; without one, ports read FFh and the window reads FFh.
void board_backend_set(std::unique_ptr<BoardBackend> backend);
BoardBackend* board_backend_get();
// Opens the backend TALOX_BOARD names ("sim", the default, or "ports").
// False with a message in error when it cannot.
bool board_open(std::string& error);
