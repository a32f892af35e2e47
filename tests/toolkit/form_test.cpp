// The forms' shared part, on the headless backend: the start order, the tab order, the first
// focus and the centring on the desktop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "component_layout.hpp"
#include "platform/toolkit/form_base.hpp"
#include "platform/toolkit/headless/headless_backend.hpp"

namespace linecipher::platform {
namespace {

using headless::HeadlessApplication;
using headless::HeadlessForm;
using testing_support::Named;

// The size never changes. Each offset is the desktop's near edge plus half the spare room, rounded
// down, or just the near edge when the form is larger. For example, (1024 - 520) / 2 = 252 and
// (768 - 54) / 2 = 357, and an odd spare of 505 still gives 252. Off the origin, -1280 + (1280 -
// 600) / 2 = -940 and 100 + (1024 - 400) / 2 = 412. A form 1000 wide on an 800-wide desktop at x
// 10 sits at left 10.
TEST(CentredOnTest, MiddleOfTheDesktopOrItsNearEdge) {
  struct Case {
    const char* name;
    Bounds desktop;
    int width, height;
    int left, top;
  };
  const Case cases[] = {
      {"even margins", {0, 0, 1024, 768}, 520, 54, 252, 357},
      {"odd margin rounds towards the top left", {0, 0, 1025, 769}, 520, 54, 252, 357},
      {"desktop not at the origin", {-1280, 100, 1280, 1024}, 600, 400, -940, 412},
      {"as large as the desktop", {0, 0, 800, 600}, 800, 600, 0, 0},
      {"wider than the desktop", {10, 20, 800, 600}, 1000, 100, 10, 270},
      {"taller than the desktop", {0, 0, 800, 600}, 100, 700, 350, 0},
  };
  for (const Case& c : cases) {
    const Bounds place = CentredOn(c.desktop, c.width, c.height);
    EXPECT_EQ(place.left, c.left) << c.name;
    EXPECT_EQ(place.top, c.top) << c.name;
    EXPECT_EQ(place.width, c.width) << c.name;
    EXPECT_EQ(place.height, c.height) << c.name;
  }
}

// The centre argument sets desktop_centre, so passing false keeps the form from being moved when
// shown.
FormLayout LayoutOfSize(int width, int height, bool centre = true) {
  FormLayout layout;
  layout.class_name = "TTest";
  layout.client_width = width;
  layout.client_height = height;
  layout.desktop_centre = centre;
  return layout;
}

// Each test gets a fresh headless application with no forms and an empty event queue.
class FormTest : public ::testing::Test {
 protected:
  HeadlessApplication application_;
};

// The show event sees the form hidden and nothing focused. Focus then goes to "First", because
// "Hidden" has the lower tab order but is invisible. A 400 by 100 form on a 1000 by 700 desktop
// lands at (1000 - 400) / 2 = 300 and (700 - 100) / 2 = 300.
TEST_F(FormTest, ShowEventRunsWhileHiddenThenTheWindowIsShownCentredWithFocus) {
  Form& form = application_.CreateForm(LayoutOfSize(400, 100));
  form.CreateButton(Named("Hidden", 0, false));
  form.CreateButton(Named("First", 1));
  form.CreateButton(Named("Second", 2));
  HeadlessForm& shown = *application_.Main();
  bool visible_during_show = true;
  std::string focus_during_show = "unset";
  form.SetOnShow([&] {
    visible_during_show = form.Visible();
    focus_during_show = shown.Focused();
  });
  // The desktop must be set before Run, because centring reads it when the form is shown.
  application_.desktop = {0, 0, 1000, 700};
  application_.Terminate();
  EXPECT_EQ(application_.Run(), 0);

  EXPECT_FALSE(visible_during_show);
  EXPECT_EQ(focus_during_show, "");
  EXPECT_TRUE(form.Visible());
  EXPECT_EQ(shown.Focused(), "First");  // the first tab stop that the layout shows
  EXPECT_EQ(shown.Frame().left, 300);
  EXPECT_EQ(shown.Frame().top, 300);
}

// Tab order sorts by tab_order, with ties such as B1 and B2 kept in creation order. The progress
// bar is left out. Hidden B1 stays in the order, but first focus goes to A, the first visible
// stop.
TEST_F(FormTest, TabOrderFollowsTheLayoutsWithTiesInCreationOrder) {
  Form& form = application_.CreateForm(LayoutOfSize(400, 100));
  form.CreateButton(Named("C", 3));
  form.CreateListBox(Named("A", 1));
  form.CreateProgressBar(Named("Bar", 0));  // never a tab stop
  form.CreateEditBox(Named("B1", 2, false));
  form.CreateButton(Named("B2", 2));
  application_.Terminate();
  application_.Run();
  EXPECT_EQ(application_.Main()->TabOrder(), (std::vector<std::string>{"A", "B1", "B2", "C"}));
  EXPECT_EQ(application_.Main()->Focused(), "A");
}

// A second Show on a visible form runs no show event and makes no second centring move.
TEST_F(FormTest, ShowingAVisibleFormDoesNothing) {
  Form& form = application_.CreateForm(LayoutOfSize(400, 100));
  int shows = 0;
  form.SetOnShow([&] { ++shows; });
  application_.Main()->Show();
  application_.Main()->Show();
  EXPECT_EQ(shows, 1);
  EXPECT_EQ(application_.Main()->Moves(), 1);
}

// With desktop_centre false, Show makes no move and the frame keeps its left and top of 0.
TEST_F(FormTest, FormNotToBeCentredStaysWhereItIs) {
  application_.CreateForm(LayoutOfSize(400, 100, false));
  application_.Main()->Show();
  EXPECT_EQ(application_.Main()->Moves(), 0);
  EXPECT_EQ(application_.Main()->Frame().left, 0);
  EXPECT_EQ(application_.Main()->Frame().top, 0);
}

// Click runs the handler even on a hidden button. SetText reaches the widget's ShownText at once,
// with no sync needed, unlike list rows and progress. Both components report not visible until the
// form is shown.
TEST_F(FormTest, ComponentsKeepNamesTextsAndHandlers) {
  Form& form = application_.CreateForm(LayoutOfSize(400, 100));
  Button& button = form.CreateButton(Named("Go", 0, false));
  EditBox& edit = form.CreateEditBox(Named("Edit", 1));
  EXPECT_EQ(button.Name(), "Go");
  EXPECT_EQ(edit.Name(), "Edit");
  int clicks = 0;
  button.SetOnClick([&] {
    ++clicks;
    edit.SetText("\xC0\xE1");
  });
  button.Click();  // hidden or not, as the user would
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(edit.Text(), "\xC0\xE1");
  EXPECT_EQ(application_.Main()->Find<headless::HeadlessEditBox>("Edit")->ShownText(), "\xC0\xE1");
  EXPECT_FALSE(button.Visible());
  EXPECT_FALSE(edit.Visible());  // the form is not shown yet
}

// Find<T> returns null when the named widget is of another kind. ComponentOf maps a widget back to
// its component by the same rule, and returns null for a null widget.
TEST_F(FormTest, ComponentsAreFoundByNameAndByWidgetOfTheirKindOnly) {
  Form& form = application_.CreateForm(LayoutOfSize(400, 100));
  Button& button = form.CreateButton(Named("Go", 0));
  ListBox& list = form.CreateListBox(Named("List", 1));
  ProgressBar& bar = form.CreateProgressBar(Named("Bar", 2));
  headless::HeadlessForm& kept = *application_.Main();
  EXPECT_EQ(kept.Find<Button>("Go"), &button);
  EXPECT_EQ(kept.Find<ListBox>("List"), &list);
  EXPECT_EQ(kept.Find<ProgressBar>("Bar"), &bar);
  EXPECT_EQ(kept.Find<Button>("List"), nullptr);  // a list is no button
  EXPECT_EQ(kept.Find("Missing"), nullptr);
  // A backend routes a widget's events through the component that the widget shows.
  const auto* list_widget = kept.Find("List");
  EXPECT_EQ(kept.ComponentOf<ListBox>(list_widget), &list);
  EXPECT_EQ(kept.ComponentOf<Button>(list_widget), nullptr);
  EXPECT_EQ(kept.ComponentOf<Button>(nullptr), nullptr);
}

}  // namespace
}  // namespace linecipher::platform
