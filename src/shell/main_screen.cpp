#include "shell/main_screen.h"

#include "hardware/cards.h"
#include "platform/system/file.h"
#include "state/settings.h"
#include "ui/control.h"
#include "ui/message_box.h"

WindowPtr main_window;
MenuBar* main_menu = nullptr;

namespace {

int16_t menu_index = -1;

// The two Verify items flip their setting; Space on one keeps the list open.
void toggle_verify(int item) {
    int16_t& flag = item == ITEM_VERIFY_LOAD ? verify_load : verify_save;
    flag = static_cast<int16_t>(1 - flag);
    if (item == ITEM_VERIFY_SAVE) verify_flag_set(flag != 0);
    menu_set_mark(main_menu, MENU_OPTIONS, item, flag, nullptr);
}

// True when the command was File -> Quit.
bool run_command(const DialogResult& r) {
    if (r.item == MENU_FILE && r.menu_entry == ITEM_QUIT) return true;
    if (r.item == MENU_OPTIONS && (r.menu_entry == ITEM_VERIFY_LOAD || r.menu_entry == ITEM_VERIFY_SAVE)) {
        toggle_verify(r.menu_entry);
        return false;
    }
    if (r.item == MENU_OPTIONS && r.menu_entry == ITEM_SCAN) {
        scan_dialog();
        return false;
    }
    command_not_available();
    return false;
}

}  // namespace

void command_not_available() { message_box("This command is not available yet.", nullptr, 1); }

bool main_screen_open() {
    main_window = window_create(0, 0, 80, 25, 3, 4, " Talox ", true, false, nullptr);
    if (!main_window) return false;
    main_menu = main_menu_create(main_window.get());
    if (!main_menu) {
        window_destroy(main_window);
        return false;
    }
    menu_index = static_cast<int16_t>(main_window->control_count() - 1);
    main_window->focus_index = menu_index;
    window_open(main_window.get());
    window_activate(main_window.get());
    return true;
}

void main_screen_run() {
    for (;;) {
        const DialogResult r = dialog_run(main_window.get());
        if (r.control != menu_index || r.code == -1 || r.item < 0 || r.menu_entry < 0) continue;
        command_busy = 1;
        const bool quit = run_command(r);
        command_busy = 0;
        if (quit) return;
        // The bar is the only control that takes the focus (a hot key took it
        // away); a command closes its list, except Space on a Verify item.
        if (r.code != MENU_TOGGLED) main_menu->pulled_down = 0;
        if (window_focused_control(main_window.get()) < 0)
            window_focus_control(main_window.get(), menu_index);
        else
            menu_bar_draw(main_menu);
    }
}

void main_screen_close() {
    main_menu = nullptr;
    menu_index = -1;
    window_destroy(main_window);
}
