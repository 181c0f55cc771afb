#pragma once
// The program's settings and run-time state: plain globals that the shell and
// the dialogs read and write. The engines are handed values built from them
// (transfer_request.h, bench_setup.h). They reach the configuration file only
// at shutdown.
#include <cstdint>
#include <string>

#include "state/transfer_request.h"  // the FORMAT_ values of file_format

constexpr int TEXT_FIELD = 80;  // fixed text fields of the configuration file
constexpr int CONFIG_FILE_BYTES = 397;

// Persistent settings, in file order.
extern int16_t reserved_a;
extern int16_t verify_load;
extern int16_t verify_save;
extern int16_t display_swap;
extern int16_t rom_range_only;
extern int16_t ignore_case;
extern int16_t search_entire_scope;
extern int16_t blank_fill;
extern int16_t reserved_b;
extern uint8_t data_width;
extern int16_t reserved_c;
extern char file_path[TEXT_FIELD];
extern uint16_t memory_kb;
extern uint16_t io_base[4];
extern int16_t show_all_chars;
extern uint8_t slot_config[2];
extern int16_t slot_rom[2];
extern uint8_t blank_value;
// The Out: lines as stored: the hardware keeps them while the program runs.
extern int16_t out_gbit[4];
extern int16_t out_reset[4];
extern int16_t out_user[4];
extern int16_t split_mode;
extern int16_t reset_hold_ms;
extern int8_t reset_mode;
extern uint16_t unit_count;
extern int16_t swap_bytes;
extern int16_t reminder_off;
extern int16_t file_format;
extern char ext_load_program[TEXT_FIELD];
extern char ext_save_program[TEXT_FIELD];
extern char ext_switch[TEXT_FIELD];

// Run-time state given defaults at start-up, not stored.
extern uint32_t load_start;
// Load Setup's Merge: for this run only, the settings file has no place for it.
extern int16_t merge_load;
extern uint32_t save_from;
extern uint32_t save_to;
extern int16_t ext_load_ready;
extern int16_t ext_save_ready;
extern std::string hex_history;
extern std::string ascii_history;
extern int16_t memory_modified;
extern int16_t command_busy;

// Command-line state.
extern int16_t scan_item_enabled;
extern int16_t remain_after_load;
extern int16_t source_given;
extern std::string source_path;  // any length: it is never stored
extern std::string inf_path;

// The mouse setting lives in bit 0 of reserved_a (set: the mouse is off), so
// the file keeps its layout; the word's other bits are carried as they are.
constexpr int16_t MOUSE_OFF_BIT = 1;
bool mouse_setting_on();
void mouse_setting_set(bool on);

// Assigns every setting and every piece of run-time state its default.
void settings_defaults();
// Reads the configuration file into the settings: 1 read; 0 no file there
// (defaults stand); -1 a file that cannot be read or is not a regular file
// (defaults stand, and the caller must not write over it).
int settings_read(const std::string& path);
// Writes the settings through links to the file they name (not, as root,
// through a link another user could have aimed), keeping its owner, group,
// mode and hard links; a target that is not a regular file is left alone.
// Returns 1 when written; 0 with why in reason (when given) otherwise.
int settings_write(const std::string& path, std::string* reason = nullptr);
// Stores text in an 80-byte field: the string, its NUL and zeros after it.
// A text that does not fit is refused (false) and the field keeps its value,
// because a cut path would name another file.
bool text_field_set(char* field, const std::string& text);

// Where the configuration file lives: TALOX_INF, else
// $XDG_CONFIG_HOME/talox/talox.inf (default ~/.config/talox/talox.inf).
std::string settings_default_path();
