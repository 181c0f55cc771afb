// The actions for build scripts, through the built program on the simulated bench.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <regex>
#include <string>
#include <vector>

#include "hardware/hardware_fixture.h"
#include "hardware/memory.h"
#include "hardware/registers.h"
#include "platform/system/clock.h"
#include "platform/system/signals.h"
#include "shell/cmdline.h"
#include "shell/program_runner.h"
#include "shell/script.h"
#include "shell/shell_fixture.h"
#include "state/settings.h"

namespace {

TEST(ScriptLine, ActionsThatCannotRunAreCommandLineErrors) {
    // Several cases sit right at a limit: 60001 is one above the largest reset time, and 123456789
    // has nine hex digits, more than 32 bits hold. For "--from=10 --to=F" the ends are compared as
    // hexadecimal numbers, 10h against Fh.
    const BadLine cases[] = {
        {{"--fill=123"}, "Invalid fill value - 123 (one or two hex digits)"},
        {{"--fill", "g0"}, "Invalid fill value - g0 (one or two hex digits)"},
        {{"--fill="}, "Invalid fill value -  (one or two hex digits)"},
        {{"--save=out.bin", "--from=0"}, "Missing --to for --save"},
        {{"--save=out.bin"}, "Missing --from for --save"},
        {{"--crc", "--from=10"}, "Missing --to (--from and --to go together)"},
        {{"--crc", "--from=10", "--to=F"}, "\"--from\" must not be above \"--to\""},
        {{"--crc", "--from=123456789", "--to=0"}, "Invalid address - --from 123456789"},
        {{"--from=0", "--to=F"}, "--from and --to go with --save, --fill or --crc"},
        {{"--crc", "--swap"}, "--save-format and --swap go with --save"},
        {{"--save=o", "--from=0", "--to=1", "--save-format=elf"},
         "Invalid format - elf (binary, intel, motorola or external)"},
        {{"--reset=fast"}, "Invalid reset time - fast (0 to 60000 milliseconds)"},
        {{"--reset=60001"}, "Invalid reset time - 60001 (0 to 60000 milliseconds)"},
        {{"--watch"}, "--watch needs a source file"},
        {{"--report"}, "--report needs a source file"},
        {{"--strict"}, "--strict needs a source file"},
        {{"--save"}, "Missing file after --save"},
    };
    for (const BadLine& c : cases) {
        const CommandLine line = parse(c.args);
        EXPECT_EQ(line.action, CommandLine::Action::Error) << c.message;
        EXPECT_EQ(line.message, c.message);
    }
}

TEST(ScriptLine, ActionsMakeABatchRunInAnyOrder) {
    // The options are mixed on purpose, with values given both after "=" and as the next argument,
    // and --to before --from. The pair can therefore be checked only once the whole line has been
    // read.
    const CommandLine line = parse({"--crc", "--to", "7ff", "--reset=250", "--save", "out.s19",
                                    "--save-format=motorola", "--swap", "--from=0", "--fill=a5", "-f", "auto"});
    ASSERT_EQ(line.action, CommandLine::Action::Run) << line.message;
    const ScriptActions& s = line.script;
    EXPECT_TRUE(s.crc && s.save && s.fill && s.reset && s.save_swap);
    EXPECT_EQ(s.fill_value, 0xA5);
    EXPECT_EQ(s.reset_ms, 250u);
    EXPECT_EQ(s.save_path, "out.s19");
    EXPECT_EQ(s.save_format, FORMAT_MOTOROLA);
    EXPECT_EQ(s.from, 0u);
    EXPECT_EQ(s.to, 0x7FFu);
    EXPECT_TRUE(line.format_auto);
    // No source file is named, so the actions alone make this a batch run.
    EXPECT_TRUE(line.batch());
    EXPECT_TRUE(parse({"--reset"}).script.reset);
    // Without a value, --reset holds for 100 milliseconds.
    EXPECT_EQ(parse({"--reset"}).script.reset_ms, 100u);
    // /R takes the line out of batch mode even though an action is present.
    EXPECT_FALSE(parse({"--crc", "/R"}).batch());
}

// Takes the expected checksum from zlib, so the program's own CRC code is not used to check
// itself. The inner crc32() call with Z_NULL returns the start value zlib asks for.
uint32_t zlib_crc(const std::vector<uint8_t>& bytes) {
    return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

// Upper case without leading zeros, as the program prints addresses and as its range options
// accept them: 0x422 gives "422".
std::string hex_text(unsigned long value) {
    char text[12];
    std::snprintf(text, sizeof text, "%lX", value);
    return text;
}

std::string hex_byte(uint8_t value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

// Keeps leading zeros, because the program's line is compared as text. Eight digits and the
// terminating null fill the nine characters exactly.
std::string crc_text(uint32_t crc) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", crc);
    return text;
}

class Script : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        warm_bench();
    }
};

TEST_F(Script, FillSaveAndCrcWorkOnTheRangeAndKeepTheSettings) {
    // This first run leaves a settings file behind. Its bytes are the reference for the end of the
    // test, after runs that use their own fill value, range and swap.
    ASSERT_EQ(talox({"--crc"}).status, EXIT_OK);
    const Bytes stored = read_bytes(config_file());
    ASSERT_EQ(stored.size(), 397u);
    ASSERT_EQ(talox({"--fill=5A"}).status, EXIT_OK);
    // One run fills and then checksums, so the CRC must already cover the new bytes. --to is
    // inclusive: 10h-2Fh is 32 bytes, which is why the iterators below end at 30h.
    Result r = talox({"--fill", "11", "--from", "10", "--to", "2F", "--crc"});
    ASSERT_EQ(r.status, EXIT_OK) << r.err;
    Bytes expected(0x800, 0x5A);
    std::fill(expected.begin() + 0x10, expected.begin() + 0x30, 0x11);
    EXPECT_EQ(memory("0", "800"), expected);
    const Bytes range(expected.begin() + 0x10, expected.begin() + 0x30);
    EXPECT_EQ(r.out, crc_text(zlib_crc(range)) + " 10h-2Fh\n");

    Result whole = talox({"--crc"});
    EXPECT_EQ(whole.out, crc_text(zlib_crc(expected)) + " 0h-7FFh\n");

    Result saved = talox({"--save=part.bin", "--from=8", "--to=17", "--swap"});
    ASSERT_EQ(saved.status, EXIT_OK) << saved.err;
    // 8h to 17h inclusive is 16 bytes, so the end iterator stands at 18h.
    Bytes part(expected.begin() + 8, expected.begin() + 0x18);
    for (size_t i = 0; i + 1 < part.size(); i += 2) std::swap(part[i], part[i + 1]);
    EXPECT_EQ(read_bytes(path("part.bin")), part);
    // The blank value, the swap and the save range and format stay as stored.
    EXPECT_EQ(read_bytes(config_file()), stored);
}

TEST_F(Script, SavedRecordsConvertBackToTheSameBytes) {
    TOOL_REQUIRED("srec_cat", "srecord");
    Bytes image(0x300);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
    write_bytes(path("image.bin"), image);
    // The image is loaded at 100h, so address 180h holds image byte 80h and 27Fh holds byte 17Fh.
    // That is the slice compared at the end.
    ASSERT_EQ(talox({"image.bin", "/L:100"}).status, EXIT_OK);
    Result r = talox({"--save", "part.s19", "--from", "180", "--to", "27F", "--save-format", "motorola"});
    ASSERT_EQ(r.status, EXIT_OK) << r.err;
    // The records keep their memory addresses. Moving them down by 180h makes the binary start
    // with the first saved byte instead of 180h bytes of padding.
    const std::string command =
        "srec_cat " + quoted(path("part.s19")) + " -offset -0x180 -o " + quoted(path("back.bin")) + " -binary";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(read_bytes(path("back.bin")), Bytes(image.begin() + 0x80, image.begin() + 0x180));
}

TEST_F(Script, ARangeOutsideMemoryIsACommandLineErrorAndWritesNothing) {
    ASSERT_EQ(talox({"--fill=00"}).status, EXIT_OK);
    // The range starts inside memory and ends one byte past it. It is refused as a whole, so
    // 700h-7FFh stays 00h as well.
    Result r = talox({"--fill=FF", "--from=700", "--to=800"});
    EXPECT_EQ(r.status, EXIT_USAGE);
    EXPECT_NE(r.err.find("Valid range: 0h - 7FFh."), std::string::npos) << r.err;
    EXPECT_EQ(memory("0", "800"), Bytes(0x800, 0x00));
}

TEST_F(Script, RecordsLoadedAsBinaryAreNamedAndAutoReadsThem) {
    std::ofstream(path("fw.hex")) << ":0400100001020304E2\n:00000001FF\n";
    Result binary = talox({"fw.hex"});
    EXPECT_EQ(binary.status, EXIT_OK);
    EXPECT_NE(binary.err.find("fw.hex reads as Intel HEX."), std::string::npos) << binary.err;
    EXPECT_NE(binary.err.find("-f intel reads it as Intel HEX."), std::string::npos) << binary.err;
    // Read as binary, the file's own characters are stored, beginning with the colon of the first
    // record.
    EXPECT_EQ(memory("0", "1"), Bytes{':'});

    // Clears the text left by the first load before the second file is tried.
    ASSERT_EQ(talox({"--fill=00"}).status, EXIT_OK);
    std::ofstream(path("fw.s19")) << "S107002001020304CE\nS9030000FC\n";
    Result automatic = talox({"-f", "auto", "fw.s19", "--crc", "--from=20", "--to=23"});
    EXPECT_EQ(automatic.status, EXIT_OK) << automatic.err;
    EXPECT_EQ(automatic.err.find("reads as"), std::string::npos) << automatic.err;
    // The S1 record names address 20h. Finding its four data bytes there shows that the file was
    // taken as records and not copied in as text.
    EXPECT_EQ(memory("20", "4"), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(automatic.out, crc_text(zlib_crc({1, 2, 3, 4})) + " 20h-23h\n");
    // The stored format is still binary.
    EXPECT_EQ(read_bytes(config_file())[155], 0);
}

struct DamagedRecords {
    const char* name;
    std::string text;
    unsigned line;       // the line the reader names
    const char* reason;  // and why
};

TEST_F(Script, AutoTakesADamagedRecordFileForRecordsAndNamesTheBadLine) {
    const DamagedRecords cases[] = {
        {"bad.hex", ":0400000011223344AA\n:00000001FF\n", 1, "checksum error."},
        {"cut.hex", ":0400100001020304E2\n:0400200001", 2, "record shorter than its count."},
        {"bad.s19", "S107002001020304CE\nS1070024010203XXCE\nS9030000FC\n", 2, "invalid character."},
        {"sum.s19", "S107002001020304CE\nS9030000FC\nS1070024010203FFFF\n", 3, "checksum error."},
    };
    // As a build log's reader takes a compiler's lines apart.
    const std::regex located("^talox: ([^:]+):([0-9]+): (.*)$");
    for (const DamagedRecords& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(talox({"--fill=5A"}).status, EXIT_OK);
        std::ofstream(path(c.name), std::ios::binary) << c.text;
        Result r = talox({"-f", "auto", c.name});
        EXPECT_EQ(r.status, EXIT_BATCH_FAILED) << r.err;
        std::istringstream lines(r.err);
        int found = 0;
        // Each line must carry the program's prefix. Only lines of the form file:line: reason are
        // taken apart further; the others are skipped, and the count after the loop demands
        // exactly one located line.
        for (std::string text; std::getline(lines, text);) {
            EXPECT_EQ(text.rfind("talox: ", 0), 0u) << text;
            std::smatch parts;
            if (!std::regex_match(text, parts, located)) continue;
            ++found;
            EXPECT_EQ(parts[1], c.name);
            EXPECT_EQ(std::stoul(parts[2]), c.line);
            EXPECT_EQ(parts[3], c.reason);
        }
        EXPECT_EQ(found, 1) << r.err;
        // Some of these files begin with a valid record. Even that one must not reach memory, so
        // the whole file has to be read before the first write.
        EXPECT_EQ(memory("0", "800"), Bytes(0x800, 0x5A));
    }
}

}  // namespace

namespace {

class ScriptReset : public HardwareTest {};

// The Reset bit of each unit's control register, as the port writes left it.
TEST_F(ScriptReset, HoldsEveryUnitInResetThenRestoresItsOutState) {
    open_bench(bench_of({0x300, 0x310}, SimCard::PXA));
    use_units({0x300, 0x310});
    bring_up();
    scope_set(memory_kb);
    // Has to come before clear_trace(), or the port writes it makes would be counted among those
    // of the reset under test.
    set_reset_out(1, 1);  // the user keeps unit 1's target held in reset
    sim_->clear_trace();
    const uint64_t start = clock_ms();
    ASSERT_EQ(script_run(parse({"--reset=30"})), EXIT_OK);
    // The comparison is exact, so nothing but the hold itself may move clock_ms().
    EXPECT_EQ(clock_ms() - start, 30u);

    // One list for each unit, in the order of the writes. Port 301h belongs to unit 0 and 311h to
    // unit 1, and the comparison with 311h serves as the index.
    std::vector<bool> low[2];
    for (const SimPortAccess& a : outs()) {
        if (a.port == 0x301 || a.port == 0x311) low[a.port == 0x311].push_back((a.value & CTRL_RESET_LOW) != 0);
    }
    // Unit 0 is pulled low and released. Unit 1 was low before, so its second write must keep the
    // bit set: restoring is not the same as releasing.
    EXPECT_EQ(low[0], (std::vector<bool>{true, false}));
    EXPECT_EQ(low[1], (std::vector<bool>{true, true}));
    EXPECT_EQ(target_lines().reset[0], 0);
    EXPECT_EQ(target_lines().reset[1], 1);
}

}  // namespace

namespace {

// The program running in the background with its output read through pipes,
// for actions that keep running.
class Running {
public:
    // Takes args by value because execv() wants pointers to writable characters, which the child
    // takes from its own copy. If a pipe cannot be made, the object stays without a process, and
    // the destructor then has none to kill.
    Running(const std::string& dir, std::vector<std::string> args) {
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // The child leaves through _exit() when something fails. A normal exit would run the
            // test program's own exit handlers and flush its copied buffers a second time.
            if (chdir(dir.c_str()) != 0) _exit(126);
            dup2(out[1], 1);
            dup2(err[1], 2);
            // Gives the program the same surroundings as talox() does: no terminal type and an
            // empty standard input.
            const int null = open("/dev/null", O_RDONLY);
            dup2(null, 0);
            unsetenv("TERM");
            // The pointers refer to the strings in args, which stay alive until execv() replaces
            // the process. The list must end with a null pointer.
            std::vector<char*> argv{const_cast<char*>(TALOX_BINARY)};
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(TALOX_BINARY, argv.data());
            _exit(127);
        }
        // The parent has to give up its write ends. With one still open here, read() would never
        // report the end of the output after the program has gone.
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    // A failed ASSERT leaves the test while the program may still be watching, so it is killed and
    // reaped here. After wait() the process number may belong to another process, hence the check
    // of waited_.
    ~Running() {
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
        if (err_ >= 0) close(err_);
    }

    // Reads until text has appeared on standard output (out) or standard error;
    // false when it has not within ten seconds.
    bool wait_for(bool out, const std::string& text) {
        // Each stream has its own text and its own search position, so waiting on one does not use
        // up what came on the other.
        std::string& seen = out ? out_text_ : err_text_;
        const int fd = out ? out_ : err_;
        // A silent round lasts 100 ms, and rounds that bring data count towards the limit too. The
        // text is looked for before polling, so a match that arrived together with an earlier one
        // is found without new output.
        for (int waited = 0; seen.find(text, out ? out_used_ : err_used_) == std::string::npos; ++waited) {
            pollfd p{fd, POLLIN, 0};
            if (waited > 100 || poll(&p, 1, 100) < 0) return false;
            // No event means that the 100 ms passed in silence. A closed pipe does set an event,
            // and read() then returns 0 once the remaining output has been fetched, which ends the
            // wait with false.
            if (p.revents == 0) continue;
            char buffer[4096];
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) return false;
            seen.append(buffer, static_cast<size_t>(n));
        }
        // The next wait looks only at what comes after this.
        (out ? out_used_ : err_used_) = seen.find(text, out ? out_used_ : err_used_) + text.size();
        return true;
    }
    // Returns only what wait_for() has read so far. Neither this nor err() fetches anything new
    // from the pipes.
    const std::string& out() const { return out_text_; }
    const std::string& err() const { return err_text_; }

    void signal(int sig) const { kill(pid_, sig); }
    int stop(int sig) {
        signal(sig);
        return wait();
    }
    // Collects the exit status, or -1 if a signal ended the process without a normal exit. It may
    // be called once for each object and does not read the pipes, but text already written stays
    // there for a later wait_for().
    int wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    bool waited_ = false;
    std::string out_text_, err_text_;
    size_t out_used_ = 0, err_used_ = 0;
};

// Builds one data record. For {1, 2} at 10h the sum is 02h + 00h + 10h + 01h + 02h = 15h, and the
// checksum is 100h - 15h = EBh. The record type 00 adds nothing to the sum.
std::string intel_line(uint16_t address, const std::vector<uint8_t>& data) {
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF);
    char text[16];
    std::snprintf(text, sizeof text, ":%02X%04X00", static_cast<unsigned>(data.size()), address);
    std::string line = text;
    for (uint8_t b : data) {
        std::snprintf(text, sizeof text, "%02X", b);
        line += text;
        sum += b;
    }
    // The outer mask is for a sum whose low byte is 0: 100h - 0 would otherwise print three
    // digits.
    std::snprintf(text, sizeof text, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + text;
}

// Cuts the data into records of 16 bytes from address 0, with a shorter last one if needed, and
// adds the end record. Addresses have 16 bits, so the data must not exceed 64 KB.
std::string intel_file(const std::vector<uint8_t>& data) {
    std::string text;
    for (size_t at = 0; at < data.size(); at += 16) {
        const size_t n = std::min<size_t>(16, data.size() - at);
        text += intel_line(static_cast<uint16_t>(at), std::vector<uint8_t>(data.begin() + at, data.begin() + at + n));
    }
    return text + ":00000001FF\n";
}

void write_text(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST_F(Script, WatchReloadsOnRenameAndOnAFinishedWriteAndKeepsMemoryOnABadFile) {
    // The three contents differ in their bytes and the third also in length, so the CRC and the
    // byte count on each reload line tell which version was loaded.
    std::vector<uint8_t> first(64, 0x11), second(64), third(96);
    for (size_t i = 0; i < second.size(); ++i) second[i] = static_cast<uint8_t>(i);
    for (size_t i = 0; i < third.size(); ++i) third[i] = static_cast<uint8_t>(0xFF - i);
    write_text(path("fw.hex"), intel_file(first));

    Running run(dir(), {"-f", "intel", "fw.hex", "--watch", "--reset=5"});
    // The first load has to finish before the file is replaced. Otherwise it could pick up the
    // second version, and no reload would follow.
    ASSERT_TRUE(run.wait_for(false, "Loading 100%")) << run.err();

    // A linker's way: a new file renamed onto the name.
    write_text(path("fw.hex.tmp"), intel_file(second));
    // A rename within one directory is atomic, so the watcher sees either the old file or the
    // complete new one.
    std::filesystem::rename(path("fw.hex.tmp"), path("fw.hex"));
    ASSERT_TRUE(run.wait_for(true, "\n")) << run.err();
    EXPECT_NE(run.out().find(" fw.hex 64 bytes CRC-32 " + crc_text(zlib_crc(second)) + " reset\n"), std::string::npos)
        << run.out();
    EXPECT_EQ(memory("0", "40"), second);

    // A build's way: written in two pieces, loaded once when it has settled.
    const std::string text = intel_file(third);
    {
        // The stream closes at the end of its block, leaving half a file on disk for a moment. A
        // load of that half could not give the 96 bytes and the CRC expected below.
        std::ofstream piece(path("fw.hex"), std::ios::binary | std::ios::trunc);
        piece << text.substr(0, text.size() / 2);
    }
    {
        std::ofstream piece(path("fw.hex"), std::ios::binary | std::ios::app);
        piece << text.substr(text.size() / 2);
    }
    ASSERT_TRUE(run.wait_for(true, " fw.hex 96 bytes CRC-32 " + crc_text(zlib_crc(third)) + " reset\n"))
        << run.out() << run.err();
    EXPECT_EQ(memory("0", "60"), third);

    // A damaged file is reported and leaves memory as it was.
    std::string bad = intel_file(first);
    bad[10] = bad[10] == '0' ? '1' : '0';
    write_text(path("fw.hex.tmp"), bad);
    std::filesystem::rename(path("fw.hex.tmp"), path("fw.hex"));
    // The name appears twice: once as the watched file and once as part of the location in the
    // reader's message.
    ASSERT_TRUE(run.wait_for(false, " fw.hex: fw.hex:1: checksum error.")) << run.err();
    // The time and the file's name, as the lines on standard output have them.
    EXPECT_TRUE(std::regex_search(run.err(), std::regex("(^|\n)talox: [0-9]{2}:[0-9]{2}:[0-9]{2} fw\\.hex: fw\\.hex:1: "
                                                        "checksum error\\.\n")))
        << run.err();
    EXPECT_EQ(memory("0", "60"), third);

    // A directory renamed onto the name is refused, and the watch goes on.
    std::filesystem::remove(path("fw.hex"));
    // The directory is made under another name and renamed, so it appears on the watched name in
    // one step.
    std::filesystem::create_directory(path("fw.dir"));
    std::filesystem::rename(path("fw.dir"), path("fw.hex"));
    ASSERT_TRUE(run.wait_for(false, "Unable to open:")) << run.err();
    EXPECT_EQ(memory("0", "60"), third);

    // Deleted and made again: the new file is loaded.
    std::filesystem::remove(path("fw.hex"));
    write_text(path("fw.hex"), intel_file(first));
    // This load also shows that the watch follows the name and not the file it first opened, which
    // has been removed by now.
    ASSERT_TRUE(run.wait_for(true, " fw.hex 64 bytes CRC-32 " + crc_text(zlib_crc(first)) + " reset\n"))
        << run.out() << run.err();
    EXPECT_EQ(memory("0", "40"), first);

    // SIGTERM is the normal way to end a watch and gives status 0. The checks after it make sure
    // that the shutdown left a settings file of full size and no temporary files.
    EXPECT_EQ(run.stop(SIGTERM), EXIT_OK) << run.err();
    EXPECT_EQ(read_bytes(config_file()).size(), 397u);
    for (const auto& entry : std::filesystem::directory_iterator(dir()))
        EXPECT_EQ(entry.path().filename().string().find("TEMP~~"), std::string::npos) << entry.path();
}

struct SignalMoment {
    std::vector<std::string> args;
    const char* progress;  // on standard error when the signal is sent
    int sig;
};

// A quit signal ends an action through the shutdown, which writes the
// settings: they must be the stored ones, not the action's own values.
TEST_F(Script, QuitSignalDuringAnActionLeavesTheSettingsFileAsItWas) {
    settings_defaults();
    // The larger memory gives the save and the fill enough to do that their progress lines appear
    // and the signal arrives while they are still at work.
    memory_kb = 2048;
    slot_config[0] = 10;  // the bench's 2 MB card, RAM mode
    slot_config[1] = SLOT_OFF;
    ASSERT_EQ(settings_write(config_file()), 1);
    ASSERT_EQ(talox({"--fill=00"}).status, EXIT_OK);
    // The reference is read after a run of the program and not straight after settings_write(), so
    // it is the file as the program itself leaves it.
    const Bytes stored = read_bytes(config_file());
    // The range, format and swap are given only on this command line. If the shutdown stored the
    // action's values, the settings file would change.
    const std::vector<std::string> save = {"--save=out.s28", "--from=0", "--to=1FFFFF", "--save-format=motorola",
                                           "--swap"};
    const SignalMoment moments[] = {
        {save, "Saving", SIGTERM},
        {save, "Saving", SIGINT},
        {save, "Saving 50%", SIGTERM},
        {save, "Saving 50%", SIGHUP},
        {{"--fill=33"}, "Filling", SIGINT},
        {{"--fill=33"}, "Filling 50%", SIGTERM},
        {{"--fill=33", "--from=0", "--to=1FFFFF"}, "Filling", SIGHUP},
    };
    for (const SignalMoment& m : moments) {
        SCOPED_TRACE(std::string(m.progress) + ", signal " + std::to_string(m.sig));
        Running run(dir(), m.args);
        ASSERT_TRUE(run.wait_for(false, m.progress)) << run.err();
        // stop() returns after the process has ended, so the file is compared when the shutdown
        // can no longer write to it.
        run.stop(m.sig);
        EXPECT_EQ(read_bytes(config_file()), stored) << run.err();
    }
}

TEST_F(Script, WatchWithAutoDecidesTheFormatAtEachReload) {
    write_text(path("fw.hex"), intel_file(std::vector<uint8_t>(16, 0x11)));
    Running run(dir(), {"-f", "auto", "fw.hex", "--watch"});
    ASSERT_TRUE(run.wait_for(false, "Loading 100%")) << run.err();
    // The name still ends in .hex while the content is now S-records. Only a fresh look at the
    // content at the reload can get this right.
    write_text(path("fw.tmp"), "S107002001020304CE\nS9030000FC\n");
    std::filesystem::rename(path("fw.tmp"), path("fw.hex"));
    ASSERT_TRUE(run.wait_for(true, "\n")) << run.err();
    // The single record puts four bytes at 20h. The size is counted from address 0, so it is 20h +
    // 4 = 36 bytes.
    EXPECT_NE(run.out().find(" fw.hex 36 bytes CRC-32 "), std::string::npos) << run.out();
    EXPECT_EQ(memory("20", "4"), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(run.stop(SIGTERM), EXIT_OK) << run.err();
}

// The README promises status 0 for a watch ended by a signal, whenever it comes.
TEST_F(Script, WatchEndsWithStatusZeroWhenASignalStopsAReload) {
    // Once block exists, the converter waits for a line on the FIFO and ends without output.
    const std::string conv = path("conv");
    // Without the file block the converter copies its input to its output. The relative names
    // block and fifo rely on the working directory, which Running sets to dir().
    write_text(conv, "#!/bin/sh\nif [ -e block ]; then echo converting >&2; read x < fifo; exit 0; fi\ncat \"$1\" > \"$2\"\n");
    std::filesystem::permissions(conv, std::filesystem::perms::owner_all);
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        settings_defaults();
        ASSERT_TRUE(text_field_set(ext_load_program, conv));
        ASSERT_EQ(settings_write(config_file()), 1);
        // Removes the marker of the previous round, or the first load of this one would already
        // wait on the FIFO.
        std::filesystem::remove(path("block"));
        write_bytes(path("fw.x"), Bytes(16, 0x11));
        Running run(dir(), {"-f", "external", "fw.x", "--watch"});
        ASSERT_TRUE(run.wait_for(false, "Loading 100%")) << run.err();
        // The marker is made after the first load and before the rename. The first conversion
        // therefore goes through, and the reload caused by the rename is the one that stops.
        write_text(path("block"), "");
        write_bytes(path("fw.tmp"), Bytes(16, 0x22));
        std::filesystem::rename(path("fw.tmp"), path("fw.x"));
        // This word on standard error proves that the converter of the reload is running when the
        // signal is sent.
        ASSERT_TRUE(run.wait_for(false, "converting")) << run.err();
        // signal() and not stop(), because the converter may still be blocked: the FIFO has to be
        // written before waiting for the program to end.
        run.signal(sig);
        // The signal may have ended the converter already, or end it between the
        // open and the write: nobody reads the FIFO then, and the write meets EPIPE.
        const auto pipe_handler = std::signal(SIGPIPE, SIG_IGN);
        // Without O_NONBLOCK this open would hang when the converter has already gone. With it,
        // the call fails at once if there is no reader, and the write is skipped.
        const int fifo = open(path("fifo").c_str(), O_WRONLY | O_NONBLOCK);
        if (fifo >= 0) {
            const ssize_t n = write(fifo, "\n", 1);
            EXPECT_TRUE(n == 1 || errno == EPIPE) << std::strerror(errno);
            close(fifo);
        }
        std::signal(SIGPIPE, pipe_handler);
        EXPECT_EQ(run.wait(), EXIT_OK) << run.err();
        // Runs after the process has ended. The pipe still holds its last lines, so the text is
        // found there.
        ASSERT_TRUE(run.wait_for(false, "Reload stopped by " + signal_name(sig) + ".")) << run.err();
        // The new file held 22h, so memory still shows the first load and the stopped reload wrote
        // nothing.
        EXPECT_EQ(memory("0", "10"), Bytes(16, 0x11));
    }
}

TEST_F(Script, WatchInADirectoryThatCannotBeWatchedFailsBeforeWriting) {
    ASSERT_EQ(talox({"--fill=00"}).status, EXIT_OK);
    write_text(path("fw.hex"), intel_file(std::vector<uint8_t>(16, 0x77)));
    Result r = talox({"-f", "intel", "missing/fw.hex", "--watch"});
    EXPECT_EQ(r.status, EXIT_BATCH_FAILED);
    EXPECT_NE(r.err.find("Unable to watch:"), std::string::npos) << r.err;
    EXPECT_EQ(memory("0", "10"), Bytes(16, 0));
}

}  // namespace

namespace {

// "Data:   0100 - 01FF" and the lines that follow it, as "100h-1FFh".
std::string srec_info_ranges(const std::string& text) {
    std::string out;
    std::istringstream lines(text.substr(text.find("Data:") + 5));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string from, dash, to;
        // The ranges come one to a line after "Data:". The first line that is not of the form
        // "from - to" ends the list.
        if (!(words >> from >> dash >> to) || dash != "-") break;
        if (!out.empty()) out += ", ";
        // Converting to a number and back drops the leading zeros srec_info prints: 0100 becomes
        // 100h, as the program writes it.
        out += hex_text(std::stoul(from, nullptr, 16)) + "h-" + hex_text(std::stoul(to, nullptr, 16)) + "h";
    }
    return out;
}

// Returns the standard output of a shell command; callers add 2>&1 to get the error text too. The
// exit status is dropped, and a command that cannot be started gives an empty string.
std::string run_output(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// The 2 KB memory masks addresses with 7FFh: a record at 10010h lands on 10h.
TEST_F(Script, LostDataIsSaidAndStrictMakesItStatusFour) {
    // The second line sets the segment to 1000h, which adds 10000h to the addresses after it. The
    // two bytes 07h thus have address 10010h, and 10010h & 7FFh is 10h, where the first record
    // already put data.
    const std::string folded = intel_line(0x10, {1, 2, 3, 4}) + ":020000021000EC\n" + intel_line(0x10, {7, 7}) +
                               ":00000001FF\n";
    write_text(path("folded.hex"), folded);
    // S-records read as Intel HEX contain no line that counts as a record, which gives the case
    // without data.
    write_text(path("fw.s19"), "S107002001020304CE\nS9030000FC\n");
    write_bytes(path("big.bin"), Bytes(0x810, 0x33));
    struct Loss {
        std::vector<std::string> args;
        const char* said;
    };
    const Loss cases[] = {
        {{"-f", "intel", "folded.hex"}, "talox: 2 bytes folded by the address mask onto other data:\ntalox: 10h-11h\n"},
        {{"-f", "intel", "fw.s19"}, "talox: No data records.\n"},
        {{"big.bin"}, "talox: 16 bytes cut at the end of memory.\n"},
    };
    for (const Loss& c : cases) {
        SCOPED_TRACE(c.args.back());
        Result plain = talox(c.args);
        EXPECT_EQ(plain.status, EXIT_OK) << plain.err;
        EXPECT_NE(plain.err.find(c.said), std::string::npos) << plain.err;
        // The same arguments run again with --strict. The message has to be the same both times;
        // only the exit status changes from 0 to the one for lost data.
        std::vector<std::string> strict = c.args;
        strict.push_back("--strict");
        Result failed = talox(strict);
        EXPECT_EQ(failed.status, EXIT_LOST_DATA) << failed.err;
        EXPECT_NE(failed.err.find(c.said), std::string::npos) << failed.err;
    }
    Result clean = talox({"-f", "intel", "folded.hex", "--report"});
    EXPECT_NE(clean.out.find("Overwritten by a later record: 2 bytes (10h-11h)\n"), std::string::npos) << clean.out;
    write_text(path("fine.hex"), intel_line(0x10, {1, 2}) + ":00000001FF\n");
    // The other side of the rule: a file that loses nothing passes with --strict.
    EXPECT_EQ(talox({"-f", "intel", "fine.hex", "--strict"}).status, EXIT_OK);
}

TEST_F(Script, ReportAgreesWithSrecInfoAndCountsOverwrittenAndCutBytes) {
    TOOL_REQUIRED("srec_cat", "srecord");
    TOOL_REQUIRED("srec_info", "srecord");
    std::vector<uint8_t> a(256), b(128);
    for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint8_t>(i * 3);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 5 + 1);
    write_bytes(path("a.bin"), a);
    write_bytes(path("b.bin"), b);
    // The two blocks are 256 bytes at 100h and 128 bytes at 400h. That leaves a gap from 200h to
    // 3FFh, which the report must show as two ranges, and 384 data bytes.
    const std::string made = "cd " + quoted(dir()) +
                             " && srec_cat a.bin -binary -offset 0x100 b.bin -binary -offset 0x400 -o gaps.s28 "
                             "-motorola -address-length=3";
    ASSERT_EQ(std::system(made.c_str()), 0) << made;
    Result gaps = talox({"-f", "motorola", "gaps.s28", "--report"});
    ASSERT_EQ(gaps.status, EXIT_OK) << gaps.err;
    const std::string info = run_output("srec_info " + quoted(path("gaps.s28")) + " 2>&1");
    EXPECT_NE(gaps.out.find("Records cover: " + srec_info_ranges(info) + "\n"), std::string::npos) << gaps.out << info;
    EXPECT_NE(gaps.out.find("Data bytes: 384\n"), std::string::npos) << gaps.out;
    EXPECT_NE(gaps.out.find("Overwritten by a later record: 0 bytes\n"), std::string::npos) << gaps.out;

    // Records over each other and one past the end of the 2 KB memory.
    write_text(path("over.hex"), intel_line(0x10, {1, 2, 3, 4}) + intel_line(0x12, {0xAA, 0xBB}) +
                                     intel_line(0x7FE, {5, 6, 7, 8}) + intel_line(0x11, {9, 9}) + ":00000001FF\n");
    Result over = talox({"-f", "intel", "over.hex", "--report"});
    ASSERT_EQ(over.status, EXIT_OK) << over.err;
    const std::string over_info = run_output("srec_info " + quoted(path("over.hex")) + " -intel 2>&1");
    // The second record replaces 12h-13h and the last one 11h-12h. That makes 4 overwritten bytes
    // in the range 11h-13h, because 12h counts twice. The record at 7FEh has two of its four bytes
    // beyond 7FFh. The data bytes are 4 + 2 + 4 + 2 = 12.
    EXPECT_EQ(over.out, "Records cover: " + srec_info_ranges(over_info) +
                            "\nData bytes: 12\nOverwritten by a later record: 4 bytes (11h-13h)\n"
                            "Cut at the end of memory: 2 bytes\n")
        << over_info;
    // Fixes the text taken from srec_info to known ranges, so the comparison above cannot pass on
    // two equally wrong strings.
    EXPECT_EQ(srec_info_ranges(over_info), "10h-13h, 7FEh-801h");
}

TEST_F(Script, CompareListsTheDifferingRunsAndExitsWithThree) {
    Bytes image(0x200);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 11 + 7);
    write_bytes(path("image.bin"), image);
    ASSERT_EQ(talox({"image.bin", "/L:400"}).status, EXIT_OK);
    Result same = talox({"--compare=image.bin", "-L", "400"});
    EXPECT_EQ(same.status, EXIT_OK) << same.err;
    EXPECT_EQ(same.out, "");

    // The image lies at 400h-5FFh, so these two fills change image bytes 10h-13h and the last
    // byte, 1FFh. The image holds B7h, C2h, CDh, D8h and FCh there, so each of the five zeros is a
    // difference.
    ASSERT_EQ(talox({"--fill=00", "--from=410", "--to=413"}).status, EXIT_OK);
    ASSERT_EQ(talox({"--fill=00", "--from=5FF", "--to=5FF"}).status, EXIT_OK);
    // The same bytes as Intel HEX: the compare reads them as a load would.
    write_text(path("image.hex"), intel_file(image));
    Result differ = talox({"--compare", "image.hex", "-f", "intel", "/L:400"});
    EXPECT_EQ(differ.status, EXIT_DIFFERENT) << differ.err;
    EXPECT_EQ(differ.out, "410h-413h: 4 bytes differ (first: memory 00h, file " + hex_byte(image[0x10]) +
                              "h)\n5FFh-5FFh: 1 bytes differ (first: memory 00h, file " + hex_byte(image[0x1FF]) +
                              "h)\n5 bytes differ in 2 runs\n");
    // Nothing was written to memory.
    EXPECT_EQ(memory("410", "4"), Bytes(4, 0));

    // More than twenty runs: twenty are listed, then a count.
    for (int i = 0; i < 25; ++i) {
        // Zeroes every second byte from 420h to 450h, so the intact bytes between them keep the
        // runs apart. The image bytes there are odd and so never 00h. With the two earlier runs
        // that makes 27: twenty listed and 7 more.
        const std::string at = hex_text(0x420 + 2 * i);
        ASSERT_EQ(talox({"--fill=00", "--from=" + at, "--to=" + at}).status, EXIT_OK);
    }
    Result many = talox({"--compare=image.bin", "-L", "400"});
    EXPECT_EQ(many.status, EXIT_DIFFERENT);
    EXPECT_NE(many.out.find("... and 7 more runs\n"), std::string::npos) << many.out;
    EXPECT_NE(many.out.find("in 27 runs\n"), std::string::npos) << many.out;

    Result missing = talox({"--compare=nothing.bin"});
    EXPECT_EQ(missing.status, EXIT_BATCH_FAILED);
    EXPECT_NE(missing.err.find("Unable to find:"), std::string::npos) << missing.err;
}

// Stored settings changed in place, as an earlier run or another version left them.
class ScriptSettings : public Script {
protected:
    // Overwrites bytes of the stored settings in place and never lengthens the file. A settings
    // file must already exist, which is why the tests run the program once before they call this.
    void patch(size_t offset, std::vector<uint8_t> bytes) {
        Bytes file = read_bytes(config_file());
        ASSERT_GE(file.size(), offset + bytes.size());
        std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<long>(offset));
        write_bytes(config_file(), file);
    }

    void sim(const std::string& args) {
        const std::string command =
            "env TALOX_SIM=" + quoted(bench_dir()) + " " + quoted(TALOX_SIM_BINARY) + " " + args + " >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << args;
    }
};

// Settings made for an 8 MB card, with a 2 MB card fitted since: every page
// would land on the same small card, so nothing is written.
TEST_F(ScriptSettings, MemoryTheCardsLackIsRefusedBeforeAnyWrite) {
    sim("card remove 300 0");
    sim("card fit 300 0 PXC");
    ASSERT_EQ(talox({"--fill=00"}).status, EXIT_OK);
    // The size is stored low byte first: 00h 20h is 2000h, or 8192.
    patch(101, {0x00, 0x20});  // 8192 KB
    patch(113, {0x4C});        // its slot byte
    Bytes image(8u << 20);
    // The page number, i >> 11, is mixed into each byte, so neighbouring 2 KB pages differ: page 0
    // begins 00h 01h and page 1 begins 01h 00h. A page written to the wrong place would show.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i ^ (i >> 11));
    write_bytes(path("big.bin"), image);
    ASSERT_EQ(talox({"big.bin"}).status, EXIT_OK) << "the card the settings were made for";
    EXPECT_EQ(memory("7FF000", "1000"), Bytes(image.end() - 0x1000, image.end()));

    sim("card remove 300 0");
    // Only the card changes here. The settings file still says 8192 KB, which the new card cannot
    // hold.
    sim("card fit 300 0 PXA");
    ASSERT_EQ(talox({"--fill=00"}).status, EXIT_BATCH_FAILED);
    const std::string line =
        "talox: Unit at 300h: memory size 8192 Kbyte, the cards hold 2048 Kbyte. Run Options, Size.\n";
    // The list includes a save, which only reads memory, and a watch, which must end with the
    // message instead of waiting for changes.
    const std::vector<std::vector<std::string>> writes = {
        {"big.bin"}, {"--fill=5A"}, {"--save=out.bin", "--from=0", "--to=F"}, {"--watch", "big.bin"}};
    for (const std::vector<std::string>& args : writes) {
        Result r = talox(args);
        EXPECT_EQ(r.status, EXIT_BATCH_FAILED) << args[0];
        EXPECT_EQ(r.err, line) << args[0];
    }
    // The refusal comes before the save creates its output file.
    EXPECT_FALSE(std::filesystem::exists(path("out.bin")));
    // A fresh card starts as FFh, and stays so.
    EXPECT_EQ(memory("0", "800"), Bytes(0x800, 0xFF));
    // Reading alone goes on.
    EXPECT_EQ(talox({"--crc", "--from=0", "--to=7FF"}).status, EXIT_OK);
}

// 512 KB in slot 0 below a second PXA card: 4096 KB of which 2.5 MB are
// distinct, so the blank fill at a mirror would land on the loaded bytes.
TEST_F(ScriptSettings, TwoSlotSizeWithAMirroredRangeIsRefused) {
    sim("card fit 300 1 PXA");
    ASSERT_EQ(talox({"--fill=00"}).status, EXIT_OK);
    patch(101, {0x00, 0x10});  // 4096 KB
    // The two slot bytes are 4Dh and 6Ah, the values the message below has to name.
    patch(113, {0x40 | 13, 0x40 | 0x20 | 10});
    std::ofstream(path("fw.hex")) << ":0400000001020304F2\n:00000001FF\n";
    Result r = talox({"-f", "intel", "fw.hex"});
    EXPECT_EQ(r.status, EXIT_BATCH_FAILED);
    EXPECT_EQ(r.err, "talox: Unit at 300h: slot bytes 4Dh 6Ah do not give 4096 Kbyte. Run Options, Size.\n");
    EXPECT_EQ(memory("0", "4"), Bytes(4, 0));

    // Only the byte of slot 0 is replaced; slot 1 keeps 6Ah. 2048 KB in slot 0 and the 2 MB card
    // in slot 1 now add up to the 4096 KB of the settings, so the same load is accepted.
    patch(113, {0x40 | 11});  // 2048 KB in slot 0: the region is filled
    Result whole = talox({"-f", "intel", "fw.hex"});
    EXPECT_EQ(whole.status, EXIT_OK) << whole.err;
    EXPECT_EQ(memory("0", "4"), (Bytes{1, 2, 3, 4}));
}

// With the scope wider than a small memory, a transfer writes the memory
// there is, not a whole page that shows it again and again.
TEST_F(ScriptSettings, SmallMemoryTakesFillsAndLoadsWithTheWholeScopeShown) {
    ASSERT_EQ(talox({"--fill=00"}).status, EXIT_OK);
    patch(2, {0, 0});  // Verify Load off
    patch(8, {0, 0});  // ROM Addressable Range Only off
    for (const uint16_t kb : {2, 4, 8}) {
        patch(101, {static_cast<uint8_t>(kb), 0});
        // kb / 4 maps the sizes 2, 4 and 8 to 0, 1 and 2, so the slot byte becomes 40h, 41h and
        // 42h.
        patch(113, {static_cast<uint8_t>(0x40 | (kb / 4))});
        // memory() hands its length on as hexadecimal text: 2 KB becomes "800" and 8 KB becomes
        // "2000".
        const std::string length = hex_text(kb * 1024u);
        Result filled = talox({"--fill=5A"});
        ASSERT_EQ(filled.status, EXIT_OK) << filled.err;
        EXPECT_EQ(memory("0", length), Bytes(kb * 1024u, 0x5A)) << kb;

        Bytes image(kb * 1024u);
        // Adding kb makes each size load a different image, so bytes left from the round before
        // cannot pass for the new ones.
        for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13 + kb);
        write_bytes(path("small.bin"), image);
        Result loaded = talox({"small.bin"});
        ASSERT_EQ(loaded.status, EXIT_OK) << loaded.err;
        EXPECT_EQ(memory("0", length), image) << kb;
    }
}

}  // namespace
