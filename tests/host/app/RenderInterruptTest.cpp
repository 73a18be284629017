// Ctrl-C during a render: caught, it aborts the render and is remembered; while the scene is still read it ends the
// process at once with 130 and the message; ignored when the process was started with SIGINT ignored; the previous
// disposition is back afterwards.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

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
