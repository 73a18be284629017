// Ctrl-C during a render: caught, it aborts the render and is remembered; while the scene is still read it ends the
// process at once with 130 and the message; while a file is written through a temporary one it removes that file
// first; ignored when the process was started with SIGINT ignored; the previous disposition is back afterwards.

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/app/RenderInterrupt.h"

namespace {

void (*Disposition())(int) {
  struct sigaction now {};
  sigaction(SIGINT, nullptr, &now);
  return now.sa_handler;
}

TEST(RenderInterruptTest, SigintAbortsTheRenderAndIsRemembered) {
  std::atomic<bool> abort{false};
  const auto before = Disposition();
  {
    const RenderInterrupt interrupt(abort);
    EXPECT_TRUE(interrupt.Catching());
    EXPECT_FALSE(interrupt.Interrupted());
    std::raise(SIGINT);
    EXPECT_TRUE(abort.load());
    EXPECT_TRUE(interrupt.Interrupted());
  }
  EXPECT_EQ(Disposition(), before);
  // A later render starts uninterrupted.
  abort = false;
  const RenderInterrupt next(abort);
  EXPECT_FALSE(next.Interrupted());
}

TEST(RenderInterruptTest, WhileTheSceneIsReadSigintEndsTheProcessWithTheMessage) {
  // The dying process starts afresh, not as a fork of this one: under a thread sanitizer, a fork of a process that
  // holds worker threads from earlier tests never ran its SIGINT handler.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::atomic<bool> abort{false};
  EXPECT_EXIT(
      {
        const RenderInterrupt interrupt(abort, "korvo3-host: s.json: interrupted while the scene was read\n");
        std::raise(SIGINT);
        std::exit(0);
      },
      ::testing::ExitedWithCode(130), "korvo3-host: s.json: interrupted while the scene was read");
  // Once the render begins, SIGINT aborts it instead.
  const auto before = Disposition();
  {
    RenderInterrupt interrupt(abort, "never written\n");
    interrupt.AbortTheRender();
    std::raise(SIGINT);
    EXPECT_TRUE(abort.load());
    EXPECT_TRUE(interrupt.Interrupted());
  }
  EXPECT_EQ(Disposition(), before);
}

TEST(RenderInterruptTest, WhileAFileIsWrittenSigintRemovesItsTemporaryFileAndEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The dying process runs this test afresh: it takes this process's file name from the environment.
  if (!std::getenv("KORVO3_INTERRUPT_TEMP")) {
    const std::string name = "korvo3-interrupt-" + std::to_string(getpid()) + ".tmp";
    setenv("KORVO3_INTERRUPT_TEMP", (std::filesystem::temp_directory_path() / name).c_str(), 1);
  }
  const std::string temp = std::getenv("KORVO3_INTERRUPT_TEMP");
  auto make = [&] { std::ofstream(temp) << "half written"; };
  std::atomic<bool> abort{false};
  make();
  EXPECT_EXIT(
      {
        RenderInterrupt interrupt(abort, "korvo3-host: s.json: interrupted while the scene was read\n");
        interrupt.AbortTheRender();
        interrupt.QuitRemoving(temp, "korvo3-host: s.k3s: interrupted; the file was left as it was\n");
        std::raise(SIGINT);
        std::exit(0);
      },
      ::testing::ExitedWithCode(130), "^korvo3-host: s.k3s: interrupted; the file was left as it was\n$");
  EXPECT_FALSE(std::filesystem::exists(temp)) << "the temporary file was removed before the exit";

  // Once the temporary file is gone (renamed into place), SIGINT is only noted; after AbortTheRender the file is
  // left alone.
  const auto before = Disposition();
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "after AbortTheRender" : "the file gone");
    if (stopped) make();
    abort = false;
    {
      RenderInterrupt interrupt(abort, "never written\n");
      interrupt.QuitRemoving(temp, "never written either\n");
      if (stopped) interrupt.AbortTheRender();
      std::raise(SIGINT);
      EXPECT_TRUE(abort.load());
      EXPECT_TRUE(interrupt.Interrupted());
    }
    EXPECT_EQ(std::filesystem::exists(temp), stopped);
    EXPECT_EQ(Disposition(), before);
  }
  std::filesystem::remove(temp);
}

TEST(RenderInterruptTest, AnIgnoredSigintStaysIgnored) {
  std::signal(SIGINT, SIG_IGN);
  for (const char* message : {"", "interrupted while the scene was read\n"}) {
    SCOPED_TRACE(message);
    std::atomic<bool> abort{false};
    {
      const RenderInterrupt interrupt(abort, message);
      EXPECT_FALSE(interrupt.Catching());
      std::raise(SIGINT);
      EXPECT_FALSE(abort.load());
      EXPECT_FALSE(interrupt.Interrupted());
    }
    EXPECT_EQ(Disposition(), SIG_IGN);
  }
  std::signal(SIGINT, SIG_DFL);
}

}  // namespace
