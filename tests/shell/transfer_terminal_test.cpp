// Loading and saving through the dialogs on a real terminal, checked against
// the simulated card and against srec_cat.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "shell/shell_fixture.h"
#include "support/tmux.h"

namespace {

// Each test gets its own bench and settings file, and the same bench directory serves both the
// program in the terminal and the simulator tool that later looks at the card.
class TransferTerminal : public TaloxTest {
protected:
    void SetUp() override {
        TaloxTest::SetUp();
        warm_bench();
    }
    TmuxSession::Options options() const {
        TmuxSession::Options o;
        o.env = {{"TALOX_INF", config_file()}, {"TALOX_SIM", bench_dir()}};
        o.dir = dir();
        return o;
    }
    // std::system hands back the shell's exit status, so a failed cd in a chained command counts
    // as failure just like a failed srec_cat.
    static bool run(const std::string& command) { return std::system(command.c_str()) == 0; }
    std::string sim(const std::string& arguments) const {
        return "TALOX_SIM='" + bench_dir() + "' '" + TALOX_SIM_BINARY + "' " + arguments;
    }
};

TEST_F(TransferTerminal, SRecordsLoadedAndSavedThroughTheDialogsMatchSrecCat) {
    TMUX_REQUIRED();
    TOOL_REQUIRED("srec_cat", "srecord");
    std::vector<uint8_t> image(1024);
    // The fixed seed gives the same image on every run, so a failure can be repeated.
    std::mt19937 random(5);
    for (auto& b : image) b = static_cast<uint8_t>(random());
    write_bytes(path("fw.bin"), image);
    // The first byte lands at 100h and the last at 100h + 400h - 1 = 4FFh, the range given to the
    // Save Setup dialog below.
    ASSERT_TRUE(run("cd '" + dir() + "' && srec_cat fw.bin -binary -offset 0x100 -o fw.s28 -motorola"));

    TmuxSession session({TALOX_BINARY}, options());
    ASSERT_TRUE(session.started());
    // A first run greets with the About box.
    ASSERT_TRUE(session.wait_for(" Talox (TM) ", 20000));
    session.send_keys({"Enter"});
    ASSERT_TRUE(session.wait_gone(" Talox (TM) "));
    session.send_keys({"M-f", "l"});
    ASSERT_TRUE(session.wait_for(" Load Setup "));
    session.send_keys({"M-m", "M-o"});
    ASSERT_TRUE(session.wait_for(" Load File "));
    session.send_text("fw.s28");
    session.send_keys({"Enter"});
    ASSERT_TRUE(session.wait_for("═ fw.s28 ═"));

    session.send_keys({"M-f", "a"});
    ASSERT_TRUE(session.wait_for(" Save Setup "));
    session.send_text("100");
    session.send_keys({"Tab"});
    session.send_text("4FF");
    session.send_keys({"Enter"});
    ASSERT_TRUE(session.wait_for(" Save File "));
    session.send_text("out.s28");
    session.send_keys({"Enter"});
    ASSERT_TRUE(session.wait_for("═ out.s28 ═"));

    // Saving over it asks first; Cancel keeps the dialog and the file.
    session.send_keys({"M-f", "a"});
    ASSERT_TRUE(session.wait_for(" Save Setup "));
    // Nothing is typed in either dialog this time, so the question about overwriting comes from
    // the range and file name they already hold.
    session.send_keys({"Enter"});
    ASSERT_TRUE(session.wait_for(" Save File "));
    session.send_keys({"Enter"});
    ASSERT_TRUE(session.wait_for("Overwrite existing file:"));
    // The first Escape answers only the question and the second closes the dialog under it;
    // waiting in between proves that they are two steps.
    session.send_keys({"Escape"});
    ASSERT_TRUE(session.wait_gone("Overwrite existing file:"));
    session.send_keys({"Escape"});
    ASSERT_TRUE(session.wait_gone(" Save File "));

    session.send_keys({"M-F4"});
    ASSERT_TRUE(session.wait_for("Power-down the TARGET System BEFORE"));
    session.send_keys({"Enter"});
    // The program has to be gone before the tool reads the card, so that the dump shows its final
    // contents.
    EXPECT_EQ(session.wait_exit(), 0);

    // The tool takes a start and a length in hex, where the dialog took a first and a last
    // address: 400h is 1024 bytes.
    ASSERT_TRUE(run(sim("dump 100 400 --raw '" + path("card.bin") + "'")));
    EXPECT_EQ(read_bytes(path("card.bin")), image);
    // The negative offset moves the data back to address 0; without it the binary would not begin
    // with the image's first byte.
    ASSERT_TRUE(run("cd '" + dir() + "' && srec_cat out.s28 -motorola -offset -0x100 -o back.bin -binary"));
    EXPECT_EQ(read_bytes(path("back.bin")), image);
    for (const auto& entry : std::filesystem::directory_iterator(dir()))
        EXPECT_NE(entry.path().extension(), ".QOR") << entry.path();
}

}  // namespace
