/*
 * Shows the unit sizes, the data width and the input levels in the main window's fields. The tick
 * compares target_lines() and one status read of unit 0 with what the fields last showed, kept in
 * three variables, and writes only on a difference. status_reset forgets those values, so the next
 * tick that isn't held back writes both input fields.
 */
#include "shell/status.h"

#include <string>

#include "hardware/registers.h"
#include "shell/main_screen.h"
#include "state/settings.h"

int16_t in_gbit_locked = 0;
int16_t in_gbit_shown = 0xFF;
int16_t in_user_shown = 0xFF;

namespace {

// Padded to four characters, the length of "high" and "LOCK".
const char* level_text(int high) { return high ? "high" : "low "; }

}  // namespace

void status_reset() {
    in_gbit_locked = 0;
    in_gbit_shown = 0xFF;
    in_user_shown = 0xFF;
}

void status_refresh() {
    // With no units the divisor is 1, which avoids a division by zero: 512 in two units reads "256
    // Kbyte (x2)", in none "512 Kbyte (x0)".
    const unsigned units = unit_count ? unit_count : 1;
    const std::string size = std::to_string(memory_kb / units) + " Kbyte (x" + std::to_string(unit_count) + ")";
    static_text_set(size_field, 0, size.c_str());
    static_text_set(width_field, 0, data_width == 8 ? "8 Bit" : "16 Bit");
}

void timer_tick_handler() {
    if (command_busy || screen_busy || !out_reset_toggle) return;
    // The reset handling of host accesses changes the shadow behind the toggle's back.
    const int16_t reset = target_lines().reset[0];
    if (check_box_get(out_reset_toggle) != reset) check_box_set(out_reset_toggle, reset);
    const uint8_t s = static_cast<uint8_t>(read_status(0) & 0xF0);
    const int16_t gbit = (s & STAT_GBIT_IN) ? 1 : 0;
    const int16_t user = (s & STAT_USER_IN) ? 1 : 0;
    if (target_lines().gbit[0] == 1 && !in_gbit_locked) {
        // The host drives the line low itself: the input would only echo that.
        in_gbit_locked = 1;
        static_text_set(in_gbit_field, 0, "LOCK");
    } else if (target_lines().gbit[0] == 0 && in_gbit_locked) {
        // Written even if the level equals in_gbit_shown, because the field still reads "LOCK".
        in_gbit_locked = 0;
        in_gbit_shown = gbit;
        static_text_set(in_gbit_field, 0, level_text(gbit));
    } else if (!in_gbit_locked && gbit != in_gbit_shown) {
        in_gbit_shown = gbit;
        static_text_set(in_gbit_field, 0, level_text(gbit));
    }
    if (user != in_user_shown) {
        in_user_shown = user;
        static_text_set(in_user_field, 0, user ? "on " : "off");
    }
}
