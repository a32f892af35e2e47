/*
 * Builds the platform's file error messages and gives FileAccess its whole-file read and replace
 * on top of OpenInput and CreateOutput. Each system reason is trimmed before it is appended after
 * the message's own full stop.
 */
#include "platform/system/file_access.hpp"

namespace linecipher::platform {

std::string CleanSystemText(std::string text) {
  while (!text.empty()) {
    const auto last = static_cast<unsigned char>(text.back());
    // Trimming stops at the first byte that is not a space, a period, a control byte or DEL. Bytes
    // at or above 0x80 are kept, so "No such file.\r\n" becomes "No such file".
    if (last != ' ' && last != '.' && last >= 0x20 && last != 0x7F) break;
    text.pop_back();
  }
  return text;
}

namespace {

// A reason without trailing spaces, control characters and periods, in both its forms.
MessageText Cleaned(const MessageText& reason) {
  return MessageText::OfForms(CleanSystemText(reason.Box()), CleanSystemText(reason.Utf8()));
}

}  // namespace

Error OpenError(const MessageText& full_path, const MessageText& reason) {
  return Error("Cannot open file \"" + full_path + "\". " + Cleaned(reason));
}

Error ReadError(const MessageText& full_path, const MessageText& reason) {
  return Error("Cannot read file \"" + full_path + "\". " + Cleaned(reason));
}

Error CreateError(const MessageText& full_path, const MessageText& reason) {
  return Error("Cannot create file \"" + full_path + "\". " + Cleaned(reason));
}

Error ReplacedButError(const MessageText& full_path, bool created, const std::string& what_failed,
                       const MessageText& reason) {
  // This kind tells the caller that the new content is already in place, so the save must not be
  // retried.
  return Error(Error::Kind::kReplacedUnflushed,
               "\"" + full_path + (created ? "\" was created, but " : "\" was replaced, but ") +
                   what_failed + ": " + Cleaned(reason));
}

Error WriteError(const std::string& reason) {
  // The reason becomes the detail that the command line prints below the message, not part of the
  // message itself.
  return Error("Stream write error", CleanSystemText(reason));
}

std::string FileAccess::ReadAll(const std::string& name) {
  const auto input = OpenInput(name);
  // One byte more than the size seen, so that the read which finds the end needs no growth.
  std::string data(static_cast<std::size_t>(input->SizeHint()) + 1, '\0');
  std::size_t used = 0;
  for (;;) {
    // Doubling covers a file that grew after its size was seen, and an input whose SizeHint is 0:
    // there the buffer goes 1, 2, 4, 8 and so on.
    if (used == data.size()) data.resize(data.size() * 2);
    const std::size_t got = input->Read(data.data() + used, data.size() - used);
    if (got == 0) break;
    used += got;
  }
  data.resize(used);
  return data;
}

void FileAccess::Replace(const std::string& name, std::string_view data) {
  const auto output = CreateOutput(name);
  output->Write(data);
  // Commit runs only once the whole Write has succeeded; if Write throws, Commit is skipped.
  output->Commit();
}

}  // namespace linecipher::platform
