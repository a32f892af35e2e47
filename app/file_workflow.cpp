#include "app/file_workflow.hpp"

#include <algorithm>
#include <climits>
#include <thread>
#include <vector>

#include "cipher/line_cipher.hpp"
#include "platform/cp1251.hpp"

namespace linecipher {

namespace messages {

namespace {
constexpr auto kLineTooLong = cp1251::Text("Неправильно! Длина строки не более 150 знаков!");
constexpr auto kEncryptDone =
    cp1251::Text("Вы можете зашифрованный результат забрать в файле  2.txt !");
constexpr auto kDecryptDone =
    cp1251::Text("Вы можете расшифрованный результат забрать в файле  1.txt !");
constexpr auto kPlainFileEmpty = cp1251::Text("Файл  1.txt  пуст!");
constexpr auto kCipherFileEmpty = cp1251::Text("Файл  2.txt  пуст!");
constexpr auto kErrorCaption = cp1251::Text("Ошибка");
constexpr auto kInformationCaption = cp1251::Text("Информация");
}  // namespace

std::string_view LineTooLong() { return kLineTooLong; }
std::string_view EncryptDone() { return kEncryptDone; }
std::string_view DecryptDone() { return kDecryptDone; }
std::string_view PlainFileEmpty() { return kPlainFileEmpty; }
std::string_view CipherFileEmpty() { return kCipherFileEmpty; }
std::string_view ErrorCaption() { return kErrorCaption; }
std::string_view InformationCaption() { return kInformationCaption; }

}  // namespace messages

namespace {

using platform::MessageIcon;

// Lines are worked on in chunks: the progress bar is told every line of a chunk before the
// chunk runs, and a large chunk is shared between two threads.
constexpr std::size_t kChunkLines = 1 << 14;
constexpr std::size_t kParallelBytes = 1 << 18;

std::int32_t ProgressValue(std::size_t v) {
  return static_cast<std::int32_t>(std::min<std::size_t>(v, INT32_MAX));
}

// Runs work(first, last) over [begin, end), split between this thread and one more when the
// chunk is large enough to pay for the thread.
template <typename Work>
void RunChunk(std::size_t begin, std::size_t end, std::size_t bytes, const Work& work) {
  static const unsigned cores = std::thread::hardware_concurrency();
  if (bytes < kParallelBytes || cores < 2) {
    work(begin, end);
    return;
  }
  const std::size_t middle = begin + (end - begin) / 2;
  std::thread helper([&] { work(middle, end); });
  work(begin, middle);
  helper.join();
}

// Step 5 of both commands over lines [0, count): progress for every line in order, then
// transform(v) for each, where the result list already holds a blank line of the right length.
template <typename Transform>
void ProcessLines(CommandHost& host, std::size_t count, const Transform& transform) {
  const LineList& input = host.InputList();
  for (std::size_t begin = 0; begin < count; begin += kChunkLines) {
    const std::size_t end = std::min(count, begin + kChunkLines);
    for (std::size_t v = begin; v < end; ++v) host.SetProgressPosition(ProgressValue(v));
    const std::string_view last = input.Line(end - 1);
    const auto bytes =
        static_cast<std::size_t>(last.data() + last.size() - input.Line(begin).data());
    RunChunk(begin, end, bytes, [&](std::size_t from, std::size_t to) {
      for (std::size_t v = from; v < to; ++v) transform(v);
    });
  }
}

// Gives the result list a blank line of length_of(length of input line v) for each v < count,
// in one allocation, for the line work to fill in place.
template <typename LengthOf>
void LayOutResult(const LineList& input, LineList& result, std::size_t count,
                  const LengthOf& length_of) {
  std::size_t bytes = 0;
  for (std::size_t v = 0; v < count; ++v) bytes += length_of(input.Line(v).size());
  result.Reserve(bytes, count);
  for (std::size_t v = 0; v < count; ++v) result.AppendBlank(length_of(input.Line(v).size()));
}

// Steps 1 to 4: clear both lists, load the input, set the progress maximum. False when the
// input has no lines, which has been reported by then.
bool LoadInput(CommandHost& host, const char* file_name, std::string_view empty_message) {
  host.ResultList().Clear();
  host.InputList().Clear();
  host.InputList().LoadFromFile(file_name, host.Files());
  const std::size_t count = host.InputList().Count();
  if (count == 0) {
    // Processing no lines would overwrite the output with an empty file.
    host.ShowMessage(empty_message, messages::ErrorCaption(), MessageIcon::kError);
    return false;
  }
  host.SetProgressMax(ProgressValue(count - 1));
  return true;
}

// Steps 6 to 9: save, clear the input, report completion, reset the progress bar.
void Finish(CommandHost& host, const char* file_name, std::string_view done_message) {
  host.ResultList().SaveToFile(file_name, host.Files());
  host.InputList().Clear();
  host.ShowMessage(done_message, messages::InformationCaption(), MessageIcon::kInformation);
  host.SetProgressPosition(0);
}

}  // namespace

void EncryptFile(CommandHost& host) {
  if (!LoadInput(host, kPlainFileName, messages::PlainFileEmpty())) return;
  const LineList& input = host.InputList();
  LineList& result = host.ResultList();
  const std::size_t count = input.Count();

  // The lines before the first over-long one are encrypted; that one stops the command.
  std::size_t stop = 0;
  while (stop < count && input.Line(stop).size() <= kMaxPlainLineLength) ++stop;
  // Header numbers come from the one generator in line order, whatever thread encrypts.
  std::vector<unsigned char> headers(stop);
  Random& random = SharedRandom();
  for (auto& header : headers) header = static_cast<unsigned char>(random.Draw(kHeaderNumbers));

  LayOutResult(input, result, stop, CipherLineLength);
  const AlphabetTable& table = host.Table();
  ProcessLines(host, stop, [&](std::size_t v) {
    EncryptLineTo(input.Line(v), table, headers[v], result.MutableLine(v));
  });

  if (stop < count) {
    host.SetProgressPosition(ProgressValue(stop));
    host.ShowMessage(messages::LineTooLong(), messages::ErrorCaption(), MessageIcon::kError);
    return;
  }
  Finish(host, kCipherFileName, messages::EncryptDone());
}

void DecryptFile(CommandHost& host) {
  if (!LoadInput(host, kCipherFileName, messages::CipherFileEmpty())) return;
  const LineList& input = host.InputList();
  LineList& result = host.ResultList();
  const std::size_t count = input.Count();

  LayOutResult(input, result, count, PlainLineLength);
  const AlphabetTable& table = host.Table();
  ProcessLines(host, count,
               [&](std::size_t v) { DecryptLineTo(input.Line(v), table, result.MutableLine(v)); });
  Finish(host, kPlainFileName, messages::DecryptDone());
}

}  // namespace linecipher
