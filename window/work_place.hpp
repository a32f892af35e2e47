#pragma once

#include <string>
#include <string_view>

#include "commands/command_vocabulary.hpp"
#include "platform/system/error.hpp"

namespace linecipher {

/// Where the window works: the current folder, and the file that was opened with the program
/// or dropped on the window, which is then the input of both commands. Without one the
/// commands read and write 1.txt and 2.txt in the current folder.
class WorkPlace {
 public:
  /// Opens `path` as the user gave it: a folder becomes the current folder; a file's folder
  /// does, and the file becomes the input of both commands. Throws the open error when the
  /// folder cannot be entered; then nothing changes.
  void Open(const std::string& path);

  /// Whether a file or folder was opened: then the boxes name files by their full paths.
  bool Opened() const { return opened_; }
  /// The input file's name in the current folder (1.txt or 2.txt, or the opened file).
  std::string InputName(bool encrypt) const;
  /// The output file's name in the current folder: 2.txt or 1.txt.
  static std::string OutputName(bool encrypt) { return encrypt ? kCipherFileName : kPlainFileName; }
  /// What the encrypt or decrypt command reads and writes: the system's settings, with the
  /// opened file as the input.
  CommandSettings Settings(bool encrypt) const;
  /// Refuses, with the create error, a command whose output would be its input: nothing is
  /// read or written then.
  void RefuseSameFile(bool encrypt) const;
  /// How the boxes name the file `name`: as it is, or by its full path once a file or folder
  /// was opened.
  platform::MessageText Shown(const std::string& name) const;

  /// The start-up notice (code page 1251) for a window whose program file is in
  /// `program_folder`: the fixed text when nothing was opened and the current folder is the
  /// program's; otherwise one that names the files and the folder really used.
  std::string Notice(const std::string& program_folder) const;

  /// The current folder by its full path, as messages show it (code page 1251).
  static std::string CurrentFolder();

 private:
  std::string input_;  // the opened file's name in the current folder; empty for none
  bool opened_ = false;
};

}  // namespace linecipher
