// When a progress bar's changes are shown, on a clock the test moves.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/toolkit/application_base.hpp"
#include "platform/toolkit/headless/headless_backend.hpp"

namespace linecipher::platform {
namespace {

FormLayout SmallForm() {
  FormLayout layout;
  layout.class_name = "Form";
  layout.client_width = 100;
  layout.client_height = 20;
  return layout;
}

ComponentLayout Bar() {
  ComponentLayout layout;
  layout.name = "Bar";
  layout.bounds = {0, 0, 100, 20};
  return layout;
}

class ProgressStateTest : public ::testing::Test {
 protected:
  std::int64_t now_ = 5000;
  ProgressState state_{[this] { return now_; }};
};

TEST_F(ProgressStateTest, FirstChangeIsDueAtOnce) { EXPECT_TRUE(state_.SetMax(10)); }

TEST_F(ProgressStateTest, ChangesAreDueEveryThirtyMillisecondsAfterTheLastShowing) {
  ASSERT_TRUE(state_.SetMax(10));
  state_.Shown();
  struct Step {
    std::int64_t after_ms;  // since the showing
    bool due;
  };
  for (const Step& step : {Step{0, false}, Step{1, false}, Step{29, false}, Step{30, true},
                           Step{31, true}, Step{1000, true}}) {
    now_ = 5000 + step.after_ms;
    EXPECT_EQ(state_.SetPosition(3), step.due) << step.after_ms << " ms";
  }
  state_.Shown();  // at 6000 ms: the wait starts again
  now_ = 6029;
  EXPECT_FALSE(state_.SetMax(20));
  now_ = 6030;
  EXPECT_TRUE(state_.SetMax(20));
}

TEST_F(ProgressStateTest, ValuesAreKeptExactlyAsSetWhetherDueOrNot) {
  state_.Shown();
  EXPECT_EQ(state_.Max(), 100);  // a fresh bar's range is 0 to 100
  EXPECT_EQ(state_.Position(), 0);
  EXPECT_FALSE(state_.SetMax(-1));
  EXPECT_FALSE(state_.SetPosition(7));
  EXPECT_EQ(state_.Max(), -1);
  EXPECT_EQ(state_.Position(), 7);
}

// The same throttle as a backend's progress bar uses it: a change that is not due is shown by
// the next sync, which the application does after each event and before each message box.
TEST(ProgressBarTest, ShowsChangesWhenDueAndAtEverySync) {
  std::int64_t now = 0;
  headless::HeadlessApplication application;
  application.progress_clock = [&now] { return now; };
  Form& form = application.CreateForm(SmallForm());
  ProgressBar& bar = form.CreateProgressBar(Bar());
  const auto& shown = *application.Main()->Find<headless::HeadlessProgressBar>("Bar");
  EXPECT_EQ(shown.ShownMax(), 100);  // shown as created
  EXPECT_EQ(shown.ShownPosition(), 0);

  now = 10;
  bar.SetMax(50);
  bar.SetPosition(5);
  EXPECT_EQ(shown.ShownMax(), 100);  // 10 ms after the showing: not yet
  now = 30;
  bar.SetPosition(6);
  EXPECT_EQ(shown.ShownMax(), 50);
  EXPECT_EQ(shown.ShownPosition(), 6);

  now = 31;
  bar.SetPosition(9);
  EXPECT_EQ(shown.ShownPosition(), 6);
  application.MessageBox("text", "caption", MessageIcon::kInformation);
  EXPECT_EQ(shown.ShownPosition(), 9);  // synced before the box
}

TEST(ProgressBarTest, ShowsTheRangeFromZeroAndThePositionWithinIt) {
  headless::HeadlessApplication application;
  Form& form = application.CreateForm(SmallForm());
  ProgressBar& bar = form.CreateProgressBar(Bar());
  const auto& shown = *application.Main()->Find<headless::HeadlessProgressBar>("Bar");
  struct Case {
    std::int32_t max, position;
    std::int32_t shown_max, shown_position;
  };
  for (const Case& c : {Case{10, 4, 10, 4}, Case{10, 11, 10, 10}, Case{10, -3, 10, 0},
                        Case{-1, 0, 0, 0}, Case{-1, 5, 0, 0}, Case{0, 0, 0, 0}}) {
    bar.SetMax(c.max);
    bar.SetPosition(c.position);
    application.Dispatch({});  // an event's end syncs the forms
    EXPECT_EQ(shown.ShownMax(), c.shown_max) << c.max << " " << c.position;
    EXPECT_EQ(shown.ShownPosition(), c.shown_position) << c.max << " " << c.position;
    EXPECT_EQ(bar.Max(), c.max);
    EXPECT_EQ(bar.Position(), c.position);
  }
}

}  // namespace
}  // namespace linecipher::platform
