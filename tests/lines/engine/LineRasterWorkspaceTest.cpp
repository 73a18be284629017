// A raster workspace kept from draw to draw (as the line renderers share one) across a change of the line scene's
// threads: the engine's draw pass must not reach the pool a former draw used, which SetThreads has destroyed.

#include "lines/engine/LineRasterWorkspace.h"

#include <gtest/gtest.h>

#include <memory>

#include "host/sdk/Bitmap.h"
#include "lines/Kvo3BrushDetail.h"
#include "lines/engine/Kvo3BrushDrawParams.h"
#include "lines/engine/LineScene.h"
#include "lines/engine/LineStages.h"

namespace {

constexpr int kSize = 64;  // four lanes of rows: laying marks is deferred to the workers

float Coverage(const BrushCanvas& canvas) {
  float sum = 0.0f;
  for (int y = 0; y < canvas.SampleHeight(); ++y)
    for (int x = 0; x < canvas.SampleWidth(); ++x) sum += canvas.CoverageAt(x, y);
  return sum;
}

// A flat stroke across every lane, queued for the workers and not laid.
void QueueStroke(BrushCanvas& canvas) {
  Kvo3BrushDrawParams rec;
  rec.tipType = Kvo3BrushDetail::kTipSimple;
  rec.strokeSize = 3.0f;
  rec.alpha = 1.0f;
  canvas.BeginStroke(Point2(0.0f, 1.0f));
  canvas.RasterizeFlatSpan(SpanPoint{32.0f, 2.0f, -5.0f, 0.0f}, SpanPoint{32.0f, 62.0f, -5.0f, 1.0f}, 2, rec);
  canvas.FinishStroke(1.0f);
}

class LineRasterWorkspaceTest : public testing::Test {
 protected:
  void TearDown() override { TheLineScene().SetThreads(0); }

  std::unique_ptr<LineDrawPass> Begin() {
    LineDrawSetup setup;
    setup.bitmap = &bitmap;
    setup.workspace = &workspace;
    return LineStages::Get().BeginDraw(setup);
  }

  Bitmap bitmap{kSize, kSize};
  LineRasterWorkspace workspace;
};

TEST_F(LineRasterWorkspaceTest, AKeptWorkspaceDrawsWithTheThreadsOfItsOwnDrawAfterSetThreadsReplacedThem) {
  // A draw that ends as drawn, and one interrupted with marks still waiting for its workers; the next draw then
  // runs on a pool of another size (the former one destroyed), on the same image size, so that the workspace's
  // buffers are kept and only emptied.
  for (const bool interrupted : {false, true}) {
    SCOPED_TRACE(interrupted ? "interrupted draw" : "finished draw");
    TheLineScene().SetThreads(4);
    {
      const std::unique_ptr<LineDrawPass> pass = Begin();
      ASSERT_TRUE(pass);
      QueueStroke(workspace.canvas);
      if (!interrupted) workspace.canvas.Flush();
    }
    TheLineScene().SetThreads(3);
    const std::unique_ptr<LineDrawPass> pass = Begin();
    ASSERT_TRUE(pass);
    // Emptied: nothing of the former draw is left or laid late.
    workspace.canvas.Flush();
    EXPECT_EQ(Coverage(workspace.canvas), 0.0f);
    // The new draw lays its marks.
    QueueStroke(workspace.canvas);
    workspace.canvas.Flush();
    EXPECT_GT(Coverage(workspace.canvas), 100.0f);
  }
}

}  // namespace
