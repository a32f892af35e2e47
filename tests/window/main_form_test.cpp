// The main window's start order and handlers on the headless backend: every message box is
// recorded and answered at once, clicks are queued events, and no toolkit is needed.
#include "window/main_form.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "cipher/key_tools.hpp"
#include "commands/messages.hpp"
#include "lib/temp_folder.hpp"
#include "platform/system/native_file_access.hpp"
#include "platform/toolkit/headless/headless_backend.hpp"
#include "text/cp1251.hpp"

namespace linecipher {
namespace {

using platform::MessageIcon;
using platform::headless::HeadlessApplication;
using platform::headless::HeadlessButton;
using platform::headless::HeadlessComponent;
using platform::headless::HeadlessEditBox;
using platform::headless::HeadlessListBox;
using platform::headless::HeadlessProgressBar;
using platform::headless::ShownBox;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

// A box with what the window showed while it was open.
struct SeenBox {
  ShownBox box;
  int table_entries;
  int result_rows;
  std::int32_t progress_position;
  std::int32_t progress_max;
};

class MainFormTest : public ::testing::Test {
 protected:
  MainFormTest() {
    application_.SetOnMessageBox([this](const ShownBox& box) {
      const auto& bar = Shown<HeadlessProgressBar>("ProgressBar1");
      seen_.push_back({box, form_.LB1Items.Count(), Shown<HeadlessListBox>("ListBox2").ShownRows(),
                       bar.ShownPosition(), bar.ShownMax()});
    });
  }

  template <class T>
  const T& Shown(const char* name) const {
    const T* component = application_.Main()->Find<T>(name);
    if (!component) throw std::logic_error(name);
    return *component;
  }

  // Starts the program, dismisses the start-up notice, runs `events` and ends with the exit
  // button; gives the boxes from the events on.
  std::vector<SeenBox> RunWith(const std::vector<std::function<void()>>& events) {
    for (const auto& event : events) application_.Post(event);
    application_.Post([this] { form_.BQuit.Click(); });
    EXPECT_EQ(application_.Run(), 0);
    EXPECT_FALSE(seen_.empty());
    return {seen_.begin() + 1, seen_.end()};
  }

  // The program file in the current folder, as in a portable folder started from there.
  HeadlessApplication application_{(std::filesystem::current_path() / "LINECIPHER.EXE").string()};
  TForm1 form_{application_};
  std::vector<SeenBox> seen_;
};

TEST_F(MainFormTest, ShowEventBuildsTheTableThenShowsTheNoticeThenTheWindowAppears) {
  EXPECT_FALSE(application_.Main()->Visible());
  EXPECT_EQ(form_.LB1Items.Count(), 0);  // nothing built before the show event
  EXPECT_TRUE(RunWith({}).empty());

  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].box.text, messages::StartupNotice());
  EXPECT_EQ(seen_[0].box.caption, messages::InformationCaption());
  EXPECT_EQ(seen_[0].box.icon, MessageIcon::kInformation);
  EXPECT_FALSE(seen_[0].box.window_visible);
  EXPECT_EQ(seen_[0].table_entries, 162);
  EXPECT_EQ(Shown<HeadlessListBox>("LB1").ShownRows(), 162);

  EXPECT_TRUE(application_.Main()->Visible());
  EXPECT_EQ(application_.Main()->Focused(), "BPlim");
  EXPECT_EQ(application_.Main()->TabOrder(),
            (std::vector<std::string>{"LB1", "BPlim", "BRPlim", "Bkluch", "BQuit", "ListBox1",
                                      "ListBox2", "BMKey", "E1"}));
  // 520 by 54 pixels in the middle of the 1024 by 768 desktop.
  EXPECT_EQ(application_.Main()->Frame().left, 252);
  EXPECT_EQ(application_.Main()->Frame().top, 357);
}

TEST_F(MainFormTest, WindowAndComponentsAsLaidOut) {
  const platform::FormLayout& window = application_.Main()->Layout();
  EXPECT_EQ(window.class_name, "TForm1");
  EXPECT_EQ(window.caption, cp1251::FromUtf8("ъх0Кя5"));
  EXPECT_EQ(window.client_width, 520);
  EXPECT_EQ(window.client_height, 54);
  EXPECT_TRUE(window.tool_window);

  struct Case {
    const char* name;
    platform::Bounds bounds;
    const char* caption;  // UTF-8
    bool shown;
  };
  const Case cases[] = {
      {"LB1", {0, 88, 281, 69}, "", false},
      {"BPlim", {4, 4, 85, 25}, "Шифрование", true},
      {"BRPlim", {96, 4, 85, 25}, "Расшифровка", true},
      {"Bkluch", {376, 28, 75, 25}, "Ключ", false},
      {"BQuit", {460, 4, 57, 25}, "Выход", true},
      {"ListBox1", {284, 88, 233, 69}, "", false},
      {"ListBox2", {0, 32, 517, 21}, "", true},
      {"BMKey", {280, 28, 91, 25}, "Создфть Ключ", false},
      {"E1", {0, 64, 517, 21}, "", false},
      {"ProgressBar1", {188, 8, 265, 17}, "", true},
  };
  for (const Case& c : cases) {
    const HeadlessComponent& component = Shown<HeadlessComponent>(c.name);
    const platform::ComponentLayout& layout = component.Layout();
    EXPECT_EQ(layout.bounds.left, c.bounds.left) << c.name;
    EXPECT_EQ(layout.bounds.top, c.bounds.top) << c.name;
    EXPECT_EQ(layout.bounds.width, c.bounds.width) << c.name;
    EXPECT_EQ(layout.bounds.height, c.bounds.height) << c.name;
    EXPECT_EQ(layout.caption, cp1251::FromUtf8(c.caption)) << c.name;
    EXPECT_EQ(layout.visible, c.shown) << c.name;
  }
}

TEST_F(MainFormTest, EncryptAndDecryptClicksRoundTripTheFile) {
  TempFolder folder;
  WriteFile("1.txt", cp1251::FromUtf8("Шифр\tи текст\n\n  пробелы  \rlast"));
  const std::vector<SeenBox> boxes = RunWith({
      [this] { form_.BPlim.Click(); },
      [] { std::filesystem::remove("1.txt"); },
      [this] { form_.BRPlim.Click(); },
  });
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].box.text, messages::EncryptDone());
  EXPECT_EQ(boxes[0].box.caption, messages::InformationCaption());
  EXPECT_TRUE(boxes[0].box.window_visible);
  EXPECT_EQ(boxes[0].progress_position, 3);  // at the maximum, the last line's index
  EXPECT_EQ(boxes[0].progress_max, 3);
  EXPECT_EQ(boxes[0].result_rows, 4);
  EXPECT_EQ(boxes[1].box.text, messages::DecryptDone());
  // The system's text: code page 1251 with CR LF on Windows, UTF-8 with LF elsewhere.
#ifdef _WIN32
  EXPECT_EQ(ReadFile("1.txt"), cp1251::FromUtf8("Шифр\tи текст\r\n\r\n  пробелы  \r\nlast\r\n"));
#else
  EXPECT_EQ(ReadFile("1.txt"), "Шифр\tи текст\n\n  пробелы  \nlast\n");
#endif
  EXPECT_EQ(form_.ListBox2Items.Count(), 4u);
  EXPECT_EQ(Shown<HeadlessListBox>("ListBox1").ShownRows(), 0);  // the input is never gathered
  EXPECT_EQ(form_.ProgressBar1.Position(), 0);                   // reset after the command
  EXPECT_EQ(Shown<HeadlessProgressBar>("ProgressBar1").ShownPosition(), 0);
}

#ifndef _WIN32
// 1.txt edited after 2.txt was made from it, so that a decrypt would replace newer, other text.
void EditedAfterEncrypting() {
  std::filesystem::remove("1.txt");
  WriteFile("1.txt", "edited after 2.txt was made\n");
  std::filesystem::last_write_time(
      "1.txt", std::filesystem::last_write_time("2.txt") + std::chrono::seconds(2));
}

// The completion box says where the old file went, only when something went to the trash.
TEST_F(MainFormTest, TheCompletionBoxSaysWhereTheOldFileWent) {
  TempFolder folder;
  WriteFile("1.txt", "first text\n");
  const std::vector<SeenBox> boxes = RunWith({
      [this] { form_.BPlim.Click(); },
      [] { EditedAfterEncrypting(); },
      [this] { form_.BRPlim.Click(); },
  });
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].box.text, messages::EncryptDone());
  const std::string trashed = testing_support::PrivateTrashFolder() + "/files/1.txt";
  EXPECT_EQ(boxes[1].box.text,
            std::string(messages::DecryptDone()) +
                cp1251::FromUtf8("\nПрежний  1.txt  был новее  2.txt  и содержал другой текст: он "
                                 "помещён в корзину  ") +
                trashed);
  EXPECT_EQ(boxes[1].box.caption, messages::InformationCaption());
  EXPECT_EQ(ReadFile(trashed), "edited after 2.txt was made\n");
}

// No trash can take the old text: the window asks, No the default; No leaves the files, Yes
// replaces without keeping it.
TEST_F(MainFormTest, WithoutATrashTheWindowAsksBeforeReplacing) {
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    TempFolder folder;
    WriteFile("1.txt", "first text\n");
    WriteFile("not-a-folder", "the trash cannot be made here");
    const std::string data = (std::filesystem::current_path() / "not-a-folder").string();
    const std::string saved = testing_support::kPrivateTrash.path().string();
    HeadlessApplication application((std::filesystem::current_path() / "LINECIPHER.EXE").string());
    TForm1 form(application);
    std::vector<ShownBox> boxes;
    application.SetOnMessageBox([&](const ShownBox& box) { boxes.push_back(box); });
    application.QueueAnswer(yes);
    application.Post([&] { form.BPlim.Click(); });
    application.Post([&] {
      EditedAfterEncrypting();
      ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    });
    application.Post([&] { form.BRPlim.Click(); });
    application.Post([&] {
      ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
      form.BQuit.Click();
    });
    EXPECT_EQ(application.Run(), 0);
    ASSERT_EQ(boxes.size(), yes ? 4u : 3u);  // the notice, the encrypt's, the question[, done]
    const ShownBox& question = boxes[2];
    EXPECT_TRUE(question.question);
    EXPECT_EQ(question.yes, yes);
    EXPECT_EQ(question.caption, messages::QuestionCaption());
    const std::string full = (std::filesystem::current_path() / "1.txt").string();
    EXPECT_EQ(question.text, "Cannot put file \"" + full + "\" in the trash: \"" + data +
                                 "/Trash\" cannot be used: Not a directory.\n\n" +
                                 std::string(messages::ReplaceWithoutTrash()));
    if (yes) {
      EXPECT_EQ(boxes[3].text, messages::DecryptDone());
      EXPECT_EQ(ReadFile("1.txt"), "first text\n");
    } else {
      EXPECT_EQ(ReadFile("1.txt"), "edited after 2.txt was made\n");
    }
  }
}

#endif

TEST_F(MainFormTest, Utf8FilesAreConvertedAndCharactersBeyondTheCodePageKeptSilently) {
  std::string letters;
  for (int i = 0; i < 150; ++i) letters += "ж";
  const struct {
    const char* name;
    std::string file;
    std::string box;
    std::size_t results;
  } cases[] = {
      {"150 letters in UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + letters + "\r\nok\r\n",
       std::string(messages::EncryptDone()), 2},
      {"151 letters", "ok\r\n" + letters + "ж\r\n", std::string(messages::LineTooLong()), 1},
      {"an emoji", "ok \xF0\x9F\x98\x80\r\n", std::string(messages::EncryptDone()), 1},
      {"a byte-order mark alone", "\xEF\xBB\xBF", std::string(messages::PlainFileEmpty()), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    WriteFile("1.txt", c.file);
    HeadlessApplication application{"linecipher"};
    TForm1 form{application};
    std::vector<ShownBox> boxes;
    application.SetOnMessageBox([&](const ShownBox& box) { boxes.push_back(box); });
    application.Post([&] { form.BPlim.Click(); });
    application.Post([&] { form.BQuit.Click(); });
    EXPECT_EQ(application.Run(), 0);
    ASSERT_EQ(boxes.size(), 2u);  // the start-up notice, then the command's one box
    EXPECT_EQ(boxes[1].text, c.box);
    EXPECT_EQ(form.ListBox2Items.Count(), c.results);
  }
}

TEST_F(MainFormTest, OverLongLineStopsWithTheErrorBoxAndKeepsTheOutput) {
  TempFolder folder;
  WriteFile("1.txt", "a\r\nb\r\n" + std::string(151, 'c') + "\r\nd\r\n");
  const std::vector<SeenBox> boxes = RunWith({[this] { form_.BPlim.Click(); }});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].box.text, messages::LineTooLong());
  EXPECT_EQ(boxes[0].box.caption, messages::ErrorCaption());
  EXPECT_EQ(boxes[0].box.icon, MessageIcon::kError);
  EXPECT_EQ(boxes[0].progress_position, 2);
  EXPECT_EQ(form_.ListBox2Items.Count(), 2u);
  EXPECT_FALSE(std::filesystem::exists("2.txt"));
}

TEST_F(MainFormTest, InputsWithoutLinesOrWithANulByteShowTheirErrorBoxes) {
  using namespace std::string_literals;
  const struct {
    const char* name;
    bool encrypt;
    std::string input;
    std::string text;
    std::int32_t position;  // the progress bar while the box is open
  } cases[] = {
      {"empty 1.txt", true, "", std::string(messages::PlainFileEmpty()), 0},
      {"empty 2.txt", false, "", std::string(messages::CipherFileEmpty()), 0},
      {"NUL in 1.txt", true, "a\r\nbc\0d"s, messages::NulByte("1.txt", 5), 1},
      {"NUL first in 2.txt", false, "\0x"s, messages::NulByte("2.txt", 0), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const char* input = c.encrypt ? "1.txt" : "2.txt";
    const char* output = c.encrypt ? "2.txt" : "1.txt";
    WriteFile(input, c.input);
    WriteFile(output, "kept");
    HeadlessApplication application{"linecipher"};
    TForm1 form{application};
    std::vector<ShownBox> boxes;
    std::vector<std::int32_t> positions;
    application.SetOnMessageBox([&](const ShownBox& box) {
      boxes.push_back(box);
      positions.push_back(form.ProgressBar1.Position());
    });
    application.Post([&] { (c.encrypt ? form.BPlim : form.BRPlim).Click(); });
    application.Post([&] { form.BQuit.Click(); });
    EXPECT_EQ(application.Run(), 0);
    ASSERT_EQ(boxes.size(), 2u);  // the start-up notice, then the command's one box
    EXPECT_EQ(boxes[1].text, c.text);
    EXPECT_EQ(boxes[1].caption, messages::ErrorCaption());
    EXPECT_EQ(boxes[1].icon, MessageIcon::kError);
    EXPECT_EQ(positions[1], c.position);
    EXPECT_EQ(ReadFile(output), "kept");
  }
}

TEST_F(MainFormTest, FailedSaveShowsTheErrorWithEveryLineWorkedOn) {
  TempFolder folder;
  WriteFile("1.txt", "a\r\nb\r\nc\r\n");
  std::filesystem::create_directory("2.txt");
  const std::vector<SeenBox> boxes = RunWith({[this] { form_.BPlim.Click(); }});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].box.text,
            "Cannot create file \"" + platform::NativeFileAccess::FullPath("2.txt") + "\". " +
                platform::NativeFileAccess::SystemErrorText(testing_support::kDirectoryCreate) +
                ".");
  EXPECT_EQ(boxes[0].progress_position, 2);  // at the last line; no completion box, no reset
  EXPECT_EQ(boxes[0].result_rows, 3);
  EXPECT_EQ(form_.ListBox2Items.Count(), 3u);
}

TEST_F(MainFormTest, PlatformErrorShowsTheStandardErrorBoxAndTheWindowGoesOn) {
  TempFolder folder;
  const std::vector<SeenBox> boxes = RunWith({
      [this] { form_.BRPlim.Click(); },
      [] { WriteFile("1.txt", "again"); },
      [this] { form_.BPlim.Click(); },
  });
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].box.text,
            "Cannot open file \"" + platform::NativeFileAccess::FullPath("2.txt") + "\". " +
                platform::NativeFileAccess::SystemErrorText(testing_support::kNotFound) + ".");
  EXPECT_EQ(boxes[0].box.caption, "Linecipher");  // the application title
  EXPECT_EQ(boxes[0].box.icon, MessageIcon::kError);
  EXPECT_EQ(boxes[1].box.text, messages::EncryptDone());
}

TEST_F(MainFormTest, HiddenKeyToolsShowTheFingerprintAndMakeKeys) {
  std::vector<std::string> keys;
  const std::vector<SeenBox> boxes = RunWith({
      [this] { form_.Bkluch.Click(); },
      [this, &keys] {
        form_.BMKey.Click();
        keys.push_back(form_.E1.Text());
        form_.BMKey.Click();
        keys.push_back(form_.E1.Text());
      },
  });
  EXPECT_TRUE(boxes.empty());  // neither has a message of its own
  ASSERT_EQ(form_.ListBox2Items.Count(), 1u);
  EXPECT_EQ(form_.ListBox2Items.Line(0),
            KeyFingerprint(form_.LB1Items.KeptBaseAlphabet(1), form_.LB1Items.KeptBaseAlphabet(2),
                           form_.LB1Items.KeptBaseAlphabet(3)));
  EXPECT_EQ(Shown<HeadlessListBox>("ListBox2").ShownRows(), 1);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].size(), 160u);
  EXPECT_NE(keys[0], keys[1]);
  EXPECT_EQ(Shown<HeadlessEditBox>("E1").ShownText(), keys[1]);
  EXPECT_FALSE(Shown<HeadlessButton>("BMKey").Visible());
}

TEST_F(MainFormTest, SecondShowEventKeepsTheTableAndShowsTheNoticeAgain) {
  RunWith({});
  const std::string entry5(form_.LB1Items.Entry(5));
  form_.FormShow();
  EXPECT_EQ(form_.LB1Items.Count(), 162);
  EXPECT_EQ(form_.LB1Items.Entry(5), entry5);
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_EQ(seen_[1].box.text, messages::StartupNotice());
}

TEST_F(MainFormTest, ExitButtonEndsTheProgramAfterTheWaitingEvents) {
  bool later_ran = false;
  application_.Post([this] { form_.BQuit.Click(); });
  application_.Post([&later_ran] { later_ran = true; });
  EXPECT_EQ(application_.Run(), 0);
  EXPECT_TRUE(later_ran);
  application_.Post([] {});
  EXPECT_EQ(application_.Run(), HeadlessApplication::kOutOfEvents);  // Terminate was used up
}

// The text that a folder's or file's full path has in the boxes (code page 1251).
std::string Shown(std::filesystem::path path) {
  return cp1251::FromUtf8(path.make_preferred().string());
}

// The cipher text of `plain`, as the encrypt command writes it.
std::string CipherOf(const std::string& plain) {
  TempFolder folder;
  WriteFile("1.txt", plain);
  HeadlessApplication application;
  TForm1 form{application};
  application.Post([&] { form.BPlim.Click(); });
  application.Post([&] { form.BQuit.Click(); });
  application.Run();
  return ReadFile("2.txt");
}

// Every way the window is started or given a file: the notice it shows, the files each command
// reads and writes, and the box that names them. The folder tree: prog/ holds the program
// file, home/ and docs/ hold texts.
TEST(MainFormPlaces, LaunchesNameTheFolderAndTheFilesReallyUsed) {
  const std::string plain = "first line\r\nsecond\r\n";
  const std::string cipher = CipherOf(plain);
  const std::string notice_start = "Файл для шифрования  ";
  const std::string limit =
      "  должен содержать не более 150 символов в строке! Файл для расшифровки  ";
  const auto folder_notice = [&](const std::filesystem::path& folder) {
    return cp1251::FromUtf8(notice_start + "1.txt" + limit + "2.txt" +
                            " . Вы должны файлы с информацией  1.txt  и  2.txt  поместить в "
                            "каталог  ") +
           Shown(folder) + " ! ";
  };
  const auto file_notice = [&](const std::string& file, const std::filesystem::path& folder) {
    return cp1251::FromUtf8(notice_start + file + limit + file +
                            " . Результат шифрования будет в файле  2.txt , расшифровки — в "
                            "файле  1.txt , в каталоге  ") +
           Shown(folder) + " ! ";
  };
  enum class Do { kEncrypt, kDecrypt, kDropOnEncrypt, kDropOnDecrypt, kDropThenEncrypt };
  struct Case {
    const char* name;
    const char* start_in;  // the current folder at start
    const char* argument;  // the program's argument; none when null
    Do action;
    const char* dropped;  // the file dropped, for the drop actions
    const char* input;    // the file the command reads, under the tree
    const char* output;   // the file it writes, under the tree; none when it is refused
    bool exact;           // the notice is the fixed text
  };
  const Case cases[] = {
      {"no argument in the program's folder", "prog", nullptr, Do::kEncrypt, nullptr, "prog/1.txt",
       "prog/2.txt", true},
      {"no argument in the home folder", "home", nullptr, Do::kDecrypt, nullptr, "home/2.txt",
       "home/1.txt", false},
      {"a folder", "home", "../docs", Do::kEncrypt, nullptr, "docs/1.txt", "docs/2.txt", false},
      {"a file, encrypted", "home", "../docs/notes.txt", Do::kEncrypt, nullptr, "docs/notes.txt",
       "docs/2.txt", false},
      {"a file, decrypted", "prog", "../docs/notes.txt", Do::kDecrypt, nullptr, "docs/notes.txt",
       "docs/1.txt", false},
      {"1.txt given, decrypted onto itself", "home", "../docs/1.txt", Do::kDecrypt, nullptr,
       "docs/1.txt", nullptr, false},
      {"2.txt given, encrypted onto itself", "home", "../docs/2.txt", Do::kEncrypt, nullptr,
       "docs/2.txt", nullptr, false},
      {"a file dropped on the decrypt button", "home", nullptr, Do::kDropOnDecrypt,
       "docs/notes.txt", "docs/notes.txt", "docs/1.txt", false},
      {"a file dropped on the encrypt button", "prog", nullptr, Do::kDropOnEncrypt,
       "docs/notes.txt", "docs/notes.txt", "docs/2.txt", true},
      {"a file dropped on the window, then encrypt", "home", nullptr, Do::kDropThenEncrypt,
       "docs/notes.txt", "docs/notes.txt", "docs/2.txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder tree;
    const std::filesystem::path root = std::filesystem::current_path();
    for (const char* folder : {"prog", "home", "docs"}) {
      std::filesystem::create_directory(folder);
    }
    const bool encrypt = c.action == Do::kEncrypt || c.action == Do::kDropOnEncrypt ||
                         c.action == Do::kDropThenEncrypt;
    // Every file the command might read holds the right kind of text; the one it reads is
    // known by what it writes.
    // The old outputs are older than every input, as after an earlier run: none of them holds
    // newer text for the trash (within a clock tick, equal times would count as newer).
    const auto earlier = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const char* folder : {"prog", "home", "docs"}) {
      const std::string at = std::string(folder) + "/";
      WriteFile(at + "1.txt", encrypt ? plain : "old plain\r\n");
      WriteFile(at + "2.txt", encrypt ? "old cipher\r\n" : cipher);
      std::filesystem::last_write_time(at + (encrypt ? "2.txt" : "1.txt"), earlier);
    }
    WriteFile("docs/notes.txt", encrypt ? plain : cipher);
    const auto before = [&](const std::string& file) { return ReadFile((root / file).string()); };
    std::vector<std::pair<std::string, std::string>> kept;
    for (const char* folder : {"prog", "home", "docs"}) {
      for (const char* file : {"1.txt", "2.txt", "notes.txt"}) {
        const std::string name = std::string(folder) + "/" + file;
        if (std::filesystem::exists(name) && (!c.output || name != c.output)) {
          kept.emplace_back(name, before(name));
        }
      }
    }

    std::filesystem::current_path(root / c.start_in);
    HeadlessApplication application{(root / "prog" / "linecipher").string()};
    TForm1 form{application};
    if (c.argument) form.OpenAtStart(c.argument);
    const std::string dropped = c.dropped ? (root / c.dropped).string() : std::string();
    switch (c.action) {
      case Do::kEncrypt:
        application.Post([&] { form.BPlim.Click(); });
        break;
      case Do::kDecrypt:
        application.Post([&] { form.BRPlim.Click(); });
        break;
      case Do::kDropOnEncrypt:
        application.Post([&] { application.Main()->Drop(dropped, "BPlim"); });
        break;
      case Do::kDropOnDecrypt:
        application.Post([&] { application.Main()->Drop(dropped, "BRPlim"); });
        break;
      case Do::kDropThenEncrypt:
        application.Post([&] { application.Main()->Drop(dropped, "ListBox2"); });
        application.Post([&] { form.BPlim.Click(); });
        break;
    }
    application.Post([&] { form.BQuit.Click(); });
    EXPECT_EQ(application.Run(), 0);
    const std::vector<ShownBox>& boxes = application.Boxes();
    ASSERT_EQ(boxes.size(), 2u);

    // The notice names the folder and the files in use at start.
    const std::filesystem::path start = root / (c.argument ? "docs" : c.start_in);
    std::string notice;
    if (c.exact) {
      notice = std::string(messages::StartupNotice());
    } else if (c.argument && std::string_view(c.argument).ends_with(".txt")) {
      notice = file_notice(std::filesystem::path(c.argument).filename().string(), start);
    } else {
      notice = folder_notice(start);
    }
    EXPECT_EQ(boxes[0].text, notice);

    if (!c.output) {
      // Refused before anything is read or written: the output would be the input itself.
      EXPECT_EQ(boxes[1].text, "Cannot create file \"" + Shown(root / c.input) + "\". " +
                                   platform::NativeFileAccess::kSameFileReason + ".");
      EXPECT_EQ(form.ListBox2Items.Count(), 0u);
    } else {
      // The fixed text until a file or folder is opened; then the output's full path.
      const std::string done =
          c.argument || c.dropped
              ? messages::DoneInFile(encrypt, Shown(root / c.output))
              : std::string(encrypt ? messages::EncryptDone() : messages::DecryptDone());
      EXPECT_EQ(boxes[1].text, done);
      const std::string written = ReadFile((root / c.output).string());
      if (encrypt) {
        EXPECT_EQ(form.ListBox2Items.Count(), 2u);
        EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 2);
        EXPECT_NE(written, "old cipher\r\n");
      } else {
        // Decrypted from the input, not from another 2.txt, as the system's text: LF line ends
        // where it is UTF-8.
        EXPECT_EQ(written, kSystemTextIsUtf8 ? "first line\nsecond\n" : plain);
      }
    }
    // Nothing else is written.
    for (const auto& [name, content] : kept) EXPECT_EQ(before(name), content) << name;
  }
}

TEST(MainFormPlaces, AFolderThatCannotBeEnteredIsReportedAfterTheNotice) {
  TempFolder folder;
  HeadlessApplication application{(std::filesystem::current_path() / "linecipher").string()};
  TForm1 form{application};
  form.OpenAtStart("missing/notes.txt");
  application.Post([&] { form.BQuit.Click(); });
  EXPECT_EQ(application.Run(), 0);
  ASSERT_EQ(application.Boxes().size(), 2u);
  EXPECT_EQ(application.Boxes()[0].text, messages::StartupNotice());
  EXPECT_EQ(application.Boxes()[1].text,
            "Cannot open file \"" + platform::NativeFileAccess::FullPath("missing") + "\". " +
                platform::NativeFileAccess::SystemErrorText(testing_support::kNotFound) + ".");
  EXPECT_TRUE(application.Main()->TakesFiles());
}

}  // namespace
}  // namespace linecipher
