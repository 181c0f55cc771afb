#pragma once
// The built program run as a build script runs it: arguments, exit status and
// the lines on standard output and standard error, and the bench's memory
// read back through talox-sim.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/harness.h"

class ProgramTest : public TaloxTest {
protected:
    using Bytes = std::vector<uint8_t>;

    struct Result {
        int status;
        std::string out;
        std::string err;
    };

    static std::string read_text(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // A word for sh, whatever characters it holds.
    static std::string quoted(const std::string& s) {
        std::string out = "'";
        for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    }

    // Runs the program without a terminal (TERM unset, stdin from /dev/null),
    // with the fixture's TALOX_INF and TALOX_SIM.
    Result talox(const std::vector<std::string>& args, const std::string& env = "") {
        return talox_out_to(path("out.txt"), args, env);
    }

    // The same with standard output going to the file out (as /dev/full).
    Result talox_out_to(const std::string& out, const std::vector<std::string>& args, const std::string& env = "") {
        std::string command = "cd " + quoted(dir()) + " && env -u TERM " + env + " " + quoted(TALOX_BINARY);
        for (const std::string& a : args) command += " " + quoted(a);
        command += " </dev/null >" + quoted(out) + " 2>" + quoted(path("err.txt"));
        const int raw = std::system(command.c_str());
        Result r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = read_text(path("out.txt"));
        r.err = read_text(path("err.txt"));
        return r;
    }

    Bytes memory(const std::string& from, const std::string& length) {
        const std::string command = "env TALOX_SIM=" + quoted(bench_dir()) + " " + quoted(TALOX_SIM_BINARY) + " dump " +
                                    from + " " + length + " --raw " + quoted(path("dump.bin")) + " >/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return read_bytes(path("dump.bin"));
    }
};
