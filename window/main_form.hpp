#pragma once

#include <string>
#include <utility>

#include "cipher/alphabet_table.hpp"
#include "commands/command_vocabulary.hpp"
#include "commands/line_list.hpp"
#include "commands/outcome_message.hpp"
#include "platform/system/error.hpp"
#include "platform/toolkit/toolkit.hpp"
#include "window/work_place.hpp"

namespace linecipher {

/// The alphabet table seen as the lines of the hidden list LB1: line i is entry i.
class TableLines final : public platform::TextLines {
 public:
  explicit TableLines(const AlphabetTable& table) : table_(table) {}
  std::size_t Count() const override { return static_cast<std::size_t>(table_.Count()); }
  std::string_view Line(std::size_t i) const override { return table_.Entry(static_cast<int>(i)); }

 private:
  const AlphabetTable& table_;
};

/// A line list seen as the lines of a list box.
class ListLines final : public platform::TextLines {
 public:
  explicit ListLines(const LineList& list) : list_(list) {}
  std::size_t Count() const override { return list_.Count(); }
  std::string_view Line(std::size_t i) const override { return list_.Line(i); }

 private:
  const LineList& list_;
};

/// No lines at all: what the hidden input list ListBox1 shows, since the commands read their
/// input a block at a time and never gather it in a list.
class NoLines final : public platform::TextLines {
 public:
  std::size_t Count() const override { return 0; }
  std::string_view Line(std::size_t) const override { return {}; }
};

/// The main window: the encrypt, decrypt and exit buttons, the progress bar and the one-line
/// result list, and five hidden components: the alphabet table, the input list (which stays
/// empty), the key tools and a generated key.
///
/// The components keep their historical names; what each one is:
///
/// | name           | role                                                    | shown |
/// | -------------- | ------------------------------------------------------- | ----- |
/// | `LB1`          | the alphabet table, a line per entry (`LB1Items`)        | no    |
/// | `BPlim`        | «Шифрование»: encrypt 1.txt into 2.txt (`BPlimClick`)    | yes   |
/// | `BRPlim`       | «Расшифровка»: decrypt 2.txt into 1.txt (`BRPlimClick`)  | yes   |
/// | `Bkluch`       | «Ключ»: the key fingerprint into ListBox2                | no    |
/// | `BQuit`        | «Выход»: ends the program                                | yes   |
/// | `ListBox1`     | the input list, always empty                             | no    |
/// | `ListBox2`     | the result list: every line made (`ListBox2Items`)       | yes   |
/// | `BMKey`        | «Создфть Ключ»: a fresh key alphabet into E1             | no    |
/// | `E1`           | the edit box that receives the generated key             | no    |
/// | `ProgressBar1` | the progress of a command, a step per line               | yes   |
class TForm1 final : public CommandHost, private ResultView {
 public:
  /// Creates the window with all its components, invisible.
  explicit TForm1(platform::Application& application);

  /// Makes the window work on `path` (a file or a folder) from the show event on, as
  /// WorkPlace::Open does: the program was started with it.
  void OpenAtStart(std::string path) { start_path_ = std::move(path); }
  /// A file or folder dropped on the window: opened as at start; dropped on the encrypt or
  /// decrypt button, that command runs on it at once.
  void FileDropped(const std::string& path, const platform::Component* onto);
  /// Where the window works.
  const WorkPlace& WorkingPlace() const { return place_; }

  void FormShow();
  void BPlimClick();
  void BRPlimClick();
  void BQuitClick();
  void BkluchClick();
  void BMKeyClick();

  // The file commands' view of the window: it shows every line they produce in ListBox2, and
  // its progress bar counts lines.
  const AlphabetTable& Table() const override { return LB1Items; }
  platform::FileAccess& Files() override;
  ResultView* View() override { return this; }

  /// The window's storage: the alphabet table (shown by LB1) and the result list (ListBox2).
  AlphabetTable LB1Items;
  LineList ListBox2Items;

 private:
  LineList& Results() override { return ListBox2Items; }
  void SetProgressMax(std::int32_t max) override;
  void SetProgressPosition(std::int32_t position) override;

  // Runs the encrypt or the decrypt command on the files of the work place, and shows how it
  // ended.
  void RunCommand(bool encrypt);
  // The box that tells the user how a command ended, naming the files as the work place shows
  // them; after the completion box the progress bar returns to 0.
  void ShowOutcome(const CommandOutcome& outcome, bool encrypted);
  // The standard error box of a failure that the platform raised.
  void ShowFailure(const platform::Error& error);
  void Show(const OutcomeMessage& message);

  platform::Application& application_;
  WorkPlace place_;
  std::string start_path_;
  TableLines lb1_lines_{LB1Items};
  NoLines list_box1_lines_;
  ListLines list_box2_lines_{ListBox2Items};
  platform::Form& form_;

 public:
  // The components, in tab order.
  platform::ListBox& LB1;
  platform::Button& BPlim;
  platform::Button& BRPlim;
  platform::Button& Bkluch;
  platform::Button& BQuit;
  platform::ListBox& ListBox1;
  platform::ListBox& ListBox2;
  platform::Button& BMKey;
  platform::EditBox& E1;
  platform::ProgressBar& ProgressBar1;
};

/// The one instance of the main window, set by the program entry: the name by which the
/// window is known, though the program itself reaches the window through its handlers.
extern TForm1* Form1;

}  // namespace linecipher
