// Without libFuzzer: runs the target over every file named on the command line,
// or over every file of the directories named there. The files a target makes
// go to a private TMPDIR, removed at the end.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

// Feeds saved inputs to the fuzz target one at a time and turns the outcome into an exit status.
// main first redirects TMPDIR, then passes each regular file it finds to replay, which reads it
// whole and hands the bytes over. A file that cannot be opened counts as a failure, but the run
// goes on.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

class PrivateTmpdir {
public:
    PrivateTmpdir() {
        const char* outer = std::getenv("TMPDIR");
        // An unset and an empty TMPDIR both fall back to /tmp.
        std::string pattern =
            (std::filesystem::path(outer && *outer ? outer : "/tmp") / "talox-replay-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        path_ = pattern;
        setenv("TMPDIR", path_.c_str(), 1);
    }
    ~PrivateTmpdir() {
        // With an error_code, remove_all reports file system errors without throwing, which would
        // end the program in a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    PrivateTmpdir(const PrivateTmpdir&) = delete;
    PrivateTmpdir& operator=(const PrivateTmpdir&) = delete;

private:
    std::string path_;
};

int replay(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    const std::vector<uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    LLVMFuzzerTestOneInput(data.data(), data.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const PrivateTmpdir tmpdir;
    int failures = 0;
    int inputs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path named(argv[i]);
        if (std::filesystem::is_directory(named)) {
            for (const auto& entry : std::filesystem::directory_iterator(named)) {
                // Subdirectories are skipped, not descended into.
                if (!entry.is_regular_file()) continue;
                failures += replay(entry.path());
                ++inputs;
            }
        } else {
            failures += replay(named);
            ++inputs;
        }
    }
    std::printf("%d inputs replayed\n", inputs);
    // A run that found no input fails too, so an empty directory cannot pass for a success.
    return failures == 0 && inputs > 0 ? 0 : 1;
}
