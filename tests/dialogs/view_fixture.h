#pragma once
// The View/Edit in a main window of its own over a simulated bench of one
// unit, as the main screen builds it.
#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/view_edit.h"
#include "hardware/hardware_fixture.h"
#include "hardware/memory.h"
#include "platform/terminal/screen.h"
#include "ui/window.h"

class ViewTest : public HardwareTest {
protected:
    void TearDown() override {
        window_.reset();
        HardwareTest::TearDown();
    }

    // One unit at 300h whose card holds kb (a power of two) in RAM mode; the view shown from record 0.
    void bench(uint16_t kb, SimCard card = SimCard::PXA) {
        open_bench(bench_of({0x300}, card));
        use_units({0x300});
        uint8_t code = 0;
        while ((2u << code) < kb) ++code;
        slot_config[0] = code;
        slot_config[1] = SLOT_OFF;
        memory_kb = kb;
        bring_up();
        scope_set(memory_kb);
        window_ = window_create({0, 0, 80, 25}, {.frame = FRAME_DOUBLE, .scheme = SCHEME_MAIN, .save_under = true},
                                " Talox ");
        ASSERT_TRUE(window_);
        view_ = view_edit_create(window_.get());
        ASSERT_NE(view_, nullptr);
        list_box_show_from(view_, 0);
        window_open(window_.get());
        window_activate(window_.get());
        window_focus_control(window_.get(), 0);
    }

    void poke(uint32_t addr, const std::vector<uint8_t>& bytes) { card_fill(0x300, 0, addr, bytes); }
    std::vector<uint8_t> peek(uint32_t addr, size_t n) const { return card(0x300, 0, addr, n); }
    // What the view pages show now, reloaded from the card.
    void reload() {
        pages_load(view_block);
        list_box_show_from(view_, view_->top);
    }

    int16_t key(KeyCode k) {
        uint8_t ascii = key_ascii(k);
        return view_key(view_, ascii, ascii ? 0 : key_scan(k));
    }
    void press(std::initializer_list<KeyCode> list) {
        for (KeyCode k : list) key(k);
    }

    // Puts record `record` of the view pages on row `row` of the list.
    void show(int top, int row) {
        view_->row = static_cast<int16_t>(row);
        list_box_show_from(view_, top);
    }
    int record() const { return view_->top + view_->row; }
    uint32_t cursor_address() const {
        return view_block * BLOCK_BYTES + static_cast<uint32_t>(record()) * 16 + view_cursor_offset(view_) % 16;
    }

    // List row r as the screen shows it: the 72 line characters.
    std::string line(int r) const { return screen_text(5, 5 + r, 72); }
    std::vector<std::string> lines() const {
        std::vector<std::string> all;
        for (int r = 0; r < VIEW_ROWS; ++r) all.push_back(line(r));
        return all;
    }
    // The hardware cursor, 1-based like the screen readers.
    std::pair<int, int> cursor() const {
        int c = 0, r = 0;
        video_cursor_get(c, r);
        return {c + 1, r + 1};
    }

    WindowPtr window_;
    ListBox* view_ = nullptr;
};
