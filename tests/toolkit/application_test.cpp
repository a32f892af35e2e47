// The application object's shared part, on the headless backend: the title, the event
// boundary and its standard error box, the message and question boxes over up-to-date forms,
// the dispatch start and end.
#include <gtest/gtest.h>

#include <new>

#include <stdexcept>
#include <string>
#include <vector>

#include "component_layout.hpp"
#include "platform/system/error.hpp"
#include "platform/toolkit/headless/headless_backend.hpp"
#include "text/cp1251.hpp"

namespace linecipher::platform {
namespace {

using headless::HeadlessApplication;
using testing_support::Named;

// Each case gives a code page 1251 path and its title. The title is the text after the last slash
// or backslash, cut at its first dot, with its first character kept and every later letter
// lowercased. For example, "/usr/bin/LINECIPHER" gives "Linecipher", and "/opt/v1.2/Prog" gives
// "Prog" because the dot lies before the last slash. ".hidden" gives an empty title because its
// dot comes first. The Cyrillic cases check that lowercasing works on 1251 bytes as well as ASCII.
TEST(ApplicationTitleTest, NameUpToTheFirstDotWithLaterLettersInLowerCase) {
  struct Case {
    const char* name;
    std::string path;  // code page 1251
    std::string title;
  };
  const Case cases[] = {
      {"bare name", "linecipher", "linecipher"},
      {"Latin capitals", "/usr/bin/LINECIPHER", "Linecipher"},
      {"first letter keeps its case", "/usr/bin/lINECIPHER", "linecipher"},
      {"several dots", "/opt/LineCipher.tar.gz", "Linecipher"},
      {"dot in a folder name", "/opt/v1.2/Prog", "Prog"},
      {"backslashes", "C:\\Program Files\\LINECIPHER.EXE", "Linecipher"},
      {"both slashes, the last counts", "C:\\work/tools\\Tool.exe", "Tool"},
      {"forward after backward", "C:\\tools/ANOTHER.exe", "Another"},
      {"Cyrillic capitals", cp1251::FromUtf8("C:\\Шифр\\ШИФРАТОР.EXE"),
       cp1251::FromUtf8("Шифратор")},
      {"Ё and Latin mixed", cp1251::FromUtf8("/bin/ЁЖИК-X2.bin"), cp1251::FromUtf8("Ёжик-x2")},
      {"digits and signs stay", "/bin/R2_D2-A.exe", "R2_d2-a"},
      {"name starting with a dot", "/home/user/.hidden", ""},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TitleFromProgramPath(c.path), c.title) << c.name;
}

// The constructor's argument is the program path, and Title() derives from it by the same rule as
// TitleFromProgramPath.
TEST(ApplicationTest, TitleComesFromTheProgramPath) {
  HeadlessApplication application("C:\\Programs\\LINECIPHER.EXE");
  EXPECT_EQ(application.Title(), "Linecipher");
}

// Dispatch runs the handler inside the event boundary, which catches what it throws and shows an
// error box. That box is captioned with the title and uses the error icon. A full stop is added
// unless the text already ends in one or in a closing quote, so "bad state" becomes "bad state.".
// std::bad_alloc gets the fixed text "Unable to insert a line.".
TEST(ApplicationTest, AnExceptionLeavingAHandlerShowsTheStandardErrorBoxAndGoesOn) {
  HeadlessApplication application("/bin/Tool");
  struct Case {
    const char* name;
    std::function<void()> handler;
    std::string text;
  };
  const Case cases[] = {
      {"platform error gets a full stop", [] { throw Error("Unable to insert a line"); },
       "Unable to insert a line."},
      {"none after a closing quote", [] { throw Error("Cannot open file \"x\""); },
       "Cannot open file \"x\""},
      {"no second full stop", [] { throw Error("Stream write error."); }, "Stream write error."},
      {"any standard exception", [] { throw std::runtime_error("bad state"); }, "bad state."},
      {"memory run out, in the window's words", [] { throw std::bad_alloc(); },
       "Unable to insert a line."},
  };
  // Each throwing handler adds exactly one box and the application keeps running, so the same
  // object serves every case and the last box is the one just shown.
  for (const Case& c : cases) {
    application.Dispatch(c.handler);
    ASSERT_FALSE(application.Boxes().empty()) << c.name;
    const headless::ShownBox& box = application.Boxes().back();
    EXPECT_EQ(box.text, c.text) << c.name;
    EXPECT_EQ(box.caption, "Tool") << c.name;
    EXPECT_EQ(box.icon, MessageIcon::kError) << c.name;
  }
  EXPECT_EQ(application.Boxes().size(), 5u);
  // A handler that returns normally must add no box, which the unchanged count of five checks.
  bool ran = false;
  application.Dispatch([&ran] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_EQ(application.Boxes().size(), 5u);  // a handler that returns shows nothing
}

// Lines that a test changes behind the list box's back, as a handler does.
class Lines final : public TextLines {
 public:
  // The list box reads through these two overrides. Because lines is public, a test can replace it
  // without telling the list box, just as a handler might.
  std::size_t Count() const override { return lines.size(); }
  std::string_view Line(std::size_t i) const override { return lines[i]; }
  std::vector<std::string> lines;
};

// This is the smallest main form the tests need: a class name and a 200 by 50 client area.
FormLayout MainLayout() {
  FormLayout layout;
  layout.class_name = "TMain";
  layout.client_width = 200;
  layout.client_height = 50;
  return layout;
}

// ShownRows is the row count as of the last sync. A sync happens before each message or question
// box and after the event ends, never in between. LineAt reads the current lines directly. So the
// hook records 2 rows at the first box and 3 at the second, and 4 rows show after the event.
TEST(ApplicationTest, MessageBoxesShowTheFormsAsTheHandlerLeftThem) {
  HeadlessApplication application;
  Form& form = application.CreateForm(MainLayout());
  Lines lines;
  form.CreateListBox(Named("List")).SetLines(lines);
  const auto& list = *application.Main()->Find<headless::HeadlessListBox>("List");
  std::vector<int> rows_at_box;
  application.SetOnMessageBox(
      [&](const headless::ShownBox&) { rows_at_box.push_back(list.ShownRows()); });

  application.Dispatch([&] {
    lines.lines = {"a", "b"};
    EXPECT_EQ(list.ShownRows(), 0);  // not while the handler runs
    EXPECT_EQ(list.LineAt(1), "b");
    application.MessageBox("first", "caption", MessageIcon::kInformation);
    lines.lines = {"c", "d", "e"};
    application.AskYesNo("second", "caption");
    lines.lines = {"f", "g", "h", "i"};
  });
  EXPECT_EQ(list.ShownRows(), 4);  // and after the event
  EXPECT_EQ(rows_at_box, (std::vector<int>{2, 3}));

  // ShownRows still reports 4 here, but LineAt(2) returns nullopt because only one line now
  // exists.
  lines.lines = {"only"};  // rows of lines that have gone read as nothing until the next sync
  EXPECT_EQ(list.LineAt(0), "only");
  EXPECT_EQ(list.LineAt(2), std::nullopt);
}

// The show event runs while the main form is still hidden, so its boxes record window_visible as
// false. The posted event runs after Run has shown the form. Calling Terminate before Run still
// lets both run, and Run returns 0.
TEST(ApplicationTest, BoxesAreOwnedByTheMainWindowOnlyOnceItIsVisible) {
  HeadlessApplication application;
  Form& form = application.CreateForm(MainLayout());
  form.SetOnShow([&] {
    application.MessageBox("before", "", MessageIcon::kInformation);
    application.AskYesNo("asked before", "");
  });
  application.Post([&] {
    application.MessageBox("after", "", MessageIcon::kError);
    application.AskYesNo("asked after", "");
  });
  application.Terminate();
  EXPECT_EQ(application.Run(), 0);
  ASSERT_EQ(application.Boxes().size(), 4u);
  const auto& boxes = application.Boxes();
  EXPECT_EQ(boxes[0].text, "before");
  EXPECT_FALSE(boxes[0].window_visible);
  EXPECT_EQ(boxes[1].text, "asked before");
  EXPECT_FALSE(boxes[1].window_visible);
  EXPECT_EQ(boxes[2].text, "after");
  EXPECT_TRUE(boxes[2].window_visible);
  EXPECT_EQ(boxes[2].icon, MessageIcon::kError);
  EXPECT_EQ(boxes[3].text, "asked after");
  EXPECT_TRUE(boxes[3].window_visible);
}

// Queued answers are used in order, one per question. A plain message box takes none. Once the
// queue is empty, AskYesNo answers no. The hook sees each box's answer while the box is still
// open.
TEST(ApplicationTest, QuestionsGetTheAnswersQueuedAndNoWhenNoneIsLeft) {
  HeadlessApplication application("/bin/Tool");
  std::vector<bool> seen_open;  // the answer each question box had while open
  application.SetOnMessageBox([&](const headless::ShownBox& box) {
    if (box.question) seen_open.push_back(box.yes);
  });
  application.QueueAnswer(true);
  application.QueueAnswer(false);
  application.QueueAnswer(true);
  EXPECT_TRUE(application.AskYesNo("Replace it?", "Caption"));
  EXPECT_FALSE(application.AskYesNo("Second?", "Caption"));
  application.MessageBox("between", "Note", MessageIcon::kInformation);  // takes no answer
  EXPECT_TRUE(application.AskYesNo("Third?", "Caption"));
  EXPECT_FALSE(application.AskYesNo("Nothing queued?", "Caption"));
  EXPECT_EQ(seen_open, (std::vector<bool>{true, false, true, false}));

  // This is the expected record of each box, in the order shown. The plain box carries question
  // and yes both false.
  struct Seen {
    std::string text;
    std::string caption;
    bool question;
    bool yes;
  };
  const Seen expected[] = {
      {"Replace it?", "Caption", true, true},      {"Second?", "Caption", true, false},
      {"between", "Note", false, false},           {"Third?", "Caption", true, true},
      {"Nothing queued?", "Caption", true, false},
  };
  const auto& boxes = application.Boxes();
  ASSERT_EQ(boxes.size(), std::size(expected));
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(boxes[i].text, expected[i].text) << i;
    EXPECT_EQ(boxes[i].caption, expected[i].caption) << i;
    EXPECT_EQ(boxes[i].question, expected[i].question) << i;
    EXPECT_EQ(boxes[i].yes, expected[i].yes) << i;
  }
}

// Terminate stops the loop only after the events already queued have run, so event 2 still runs. A
// later Run without Terminate keeps going until the queue is empty and then returns kOutOfEvents.
TEST(ApplicationTest, TerminateEndsTheLoopAfterTheEventsAlreadyWaiting) {
  HeadlessApplication application;
  application.CreateForm(MainLayout());
  std::vector<int> ran;
  application.Post([&] {
    ran.push_back(1);
    application.Terminate();
  });
  application.Post([&] { ran.push_back(2); });  // waiting already when Terminate is called
  EXPECT_EQ(application.Run(), 0);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));

  application.Post([&] { ran.push_back(3); });
  EXPECT_EQ(application.Run(), HeadlessApplication::kOutOfEvents);  // no Terminate this time
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace linecipher::platform
