#include "platform/system/signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/keys/keys.h"
#include "platform/system/clock.h"
#include "platform/system/program.h"
#include "platform/system/watch.h"
#include "support/harness.h"

namespace {

class SignalsTest : public TaloxTest {
protected:
    void SetUp() override {
        TaloxTest::SetUp();
        for (size_t i = 0; i < std::size(SIGNALS); ++i) sigaction(SIGNALS[i], nullptr, &saved_[i]);
        signals_install();
    }
    void TearDown() override {
        for (size_t i = 0; i < std::size(SIGNALS); ++i) sigaction(SIGNALS[i], &saved_[i], nullptr);
        TaloxTest::TearDown();
    }
    static constexpr int SIGNALS[] = {SIGHUP, SIGTERM, SIGINT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
    struct sigaction saved_[std::size(SIGNALS)]{};
};

TEST_F(SignalsTest, QuitSignalsRunTheQuitHandlerInTheKeyWait) {
    for (int sig : {SIGHUP, SIGTERM, SIGINT}) {
        int quits = 0;
        quit_handler_set([&] { ++quits; });
        keys({KEY_ENTER});
        raise(sig);
        EXPECT_EQ(signal_quit_pending(), sig);
        EXPECT_EQ(quits, 0) << "the handler runs in the main flow, not in the signal handler";
        EXPECT_EQ(key_read(), KEY_ENTER);
        EXPECT_EQ(quits, 1) << sig;
        EXPECT_EQ(signal_quit_pending(), 0);
        EXPECT_EQ(signal_quit_taken(), sig);
    }
}

TEST_F(SignalsTest, KeyPollNoticesAQuitSignal) {
    int quits = 0;
    quit_handler_set([&] { ++quits; });
    raise(SIGTERM);
    EXPECT_FALSE(key_pressed());
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(key_pressed());
    EXPECT_EQ(quits, 1);
}

}  // namespace

namespace {

TEST(SignalNames, NameTheQuitSignals) {
    EXPECT_EQ(signal_name(SIGHUP), "SIGHUP");
    EXPECT_EQ(signal_name(SIGTERM), "SIGTERM");
    EXPECT_EQ(signal_name(SIGINT), "SIGINT");
    EXPECT_EQ(signal_name(SIGUSR1), "signal " + std::to_string(SIGUSR1));
}

// A signal that came while a reload ran, before the watch waits again: a wait
// that missed it would hold the test until ctest stops it.
TEST_F(SignalsTest, QuitSignalBeforeTheWatchWaitsEndsTheWait) {
    FileWatch watch;
    std::string error;
    ASSERT_TRUE(watch.open(path("fw.bin"), error)) << error;
    raise(SIGHUP);
    EXPECT_EQ(watch.wait(200, error), FileWatch::Event::Quit);
    EXPECT_EQ(signal_quit_claim(), SIGHUP);
}

// On the real clock: a pause that did not end at a quit signal would hold the
// test for ten minutes, until ctest stops it.
TEST_F(SignalsTest, QuitSignalCutsARealPauseShort) {
    clock_use_virtual(false);
    raise(SIGTERM);
    clock_delay_ms(600000);
    EXPECT_EQ(signal_quit_pending(), SIGTERM) << "the signal is left for the main flow";
    clock_use_virtual(true);
    int quits = 0;
    quit_handler_set([&] { ++quits; });
    signals_check();
    EXPECT_EQ(quits, 1);
}

// A converter that hangs would otherwise hold the shutdown for 100 s, until
// ctest stops the test.
TEST_F(SignalsTest, QuitSignalIsPassedOnToAProgramThatRuns) {
    raise(SIGTERM);
    EXPECT_EQ(program_run("/bin/sh", {"-c", "exec sleep 100"}), 128 + SIGTERM);
    int quits = 0;
    quit_handler_set([&] { ++quits; });
    signals_check();
    EXPECT_EQ(quits, 1);
}

}  // namespace
