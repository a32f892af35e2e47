// The page's entry into the file commands, called by the worker (worker.js): the same encrypt
// and decrypt commands as the window's and the command line's, on the file the user chose, and
// the two key tools. Every text goes to the page as UTF-8; the page shows what it is given.
#include <emscripten/emscripten.h>

#include <cstddef>  // before <sys/random.h>, which uses size_t without declaring it
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <sys/random.h>

#include "cipher/alphabet_table.hpp"
#include "cipher/key_tools.hpp"
#include "cipher/random.hpp"
#include "commands/file_commands.hpp"
#include "commands/messages.hpp"
#include "commands/outcome_message.hpp"
#include "platform/system/application_title.hpp"
#include "platform/system/error.hpp"
#include "platform/system/message_icon.hpp"
#include "text/cp1251.hpp"
#include "web/blob_files.hpp"

// What the worker hands on to the page (worker.js).
EM_JS(void, lc_post_ready, (const char* notice, const char* caption, const char* title), {
  postMessage({
    ready : {
      notice : UTF8ToString(notice),
      caption : UTF8ToString(caption),
      title : UTF8ToString(title)
    }
  });
});
EM_JS(void, lc_post_progress, (double read, double size),
      { postMessage({progress : {read : read, size : size}}); });
// The end of a command: its message box, the last lines it made, and whether its result is the
// download named `result_name`.
EM_JS(void, lc_post_finished,
      (const char* text, const char* caption, int error, const char* lines, int done,
       const char* result_name),
      {
        postMessage({
          finished : {
            text : UTF8ToString(text),
            caption : UTF8ToString(caption),
            error : error != 0,
            lines : UTF8ToString(lines),
            result : done ? lcFiles.result : null,
            resultName : UTF8ToString(result_name)
          }
        });
      });
// The size limit that a download outgrew, or the memory the browser refused for it (-1), and 0
// when neither happened.
EM_JS(double, lc_result_too_large, (),
      { return lcFiles.tooLarge ? (lcFiles.overLimit ? lcFiles.limit : -1) : 0; });
EM_JS(void, lc_post_key, (const char* key), { postMessage({key : UTF8ToString(key)}); });
EM_JS(void, lc_post_lines, (const char* lines), { postMessage({lines : UTF8ToString(lines)}); });

namespace linecipher::web {

namespace {

// The result list shows this many of the last lines a command made.
constexpr std::size_t kShownLines = 100;

std::string Utf8(std::string_view text) { return cp1251::ToUtf8(text); }

const AlphabetTable& Table() {
  static const AlphabetTable table = [] {
    AlphabetTable built;
    BuildAlphabetTable(built);
    return built;
  }();
  return table;
}

// The caption of the standard error box, made as the window makes it from its program's name.
std::string ApplicationTitle() { return platform::TitleFromProgramPath("linecipher"); }

// The part of the window's start-up notice that holds for a page: which file is for what, and
// the line limit. The closing sentence, which asks for both files in the program's folder, is
// left out, since the page works on the files the user chooses.
std::string PageNotice() {
  const std::string_view notice = messages::StartupNotice();
  constexpr auto kFolderSentence = cp1251::Text("Вы должны");
  return std::string(notice.substr(0, notice.find(std::string_view(kFolderSentence)) - 1));
}

// The page's box for a result larger than the browser can assemble for a download: the command
// stops there, and the visitor learns what to do instead.
std::string TooLargeText(std::string_view result_name, double limit) {
  std::string text(std::string_view(cp1251::Text("Результат  ")));
  text.append(result_name);
  text.append(cp1251::Text("  больше, чем браузер может собрать в памяти"));
  if (limit > 0) {
    text.append(cp1251::Text(" (до "));
    text.append(std::to_string(static_cast<std::uint64_t>(limit) >> 20));
    text.append(cp1251::Text(" МБ)"));
  }
  text.append(cp1251::Text(
      ". Файл не обработан. Chrome и Edge на компьютере записывают результат прямо в файл, если "
      "начать команду её кнопкой; или воспользуйтесь программой linecipher."));
  return text;
}

// The files as the page's boxes name them: the chosen file by its name, the result by the
// download's; an empty file by the name of its part (1.txt, 2.txt), as the window's box says
// it.
OutcomeSubject PageSubject(const CommandOutcome& outcome, bool encrypt,
                           const CommandSettings& settings) {
  const bool empty = outcome.kind == CommandOutcome::Kind::kNoLines;
  return {.encrypted = encrypt,
          .input_shown = platform::MessageText::Name(
              empty ? std::string(encrypt ? kPlainFileName : kCipherFileName) : settings.input),
          .output_shown = platform::MessageText::Name(settings.output)};
}

class PageHost final : public CommandHost {
 public:
  explicit PageHost(BlobFiles& files) : files_(files) {}
  const AlphabetTable& Table() const override { return web::Table(); }
  platform::FileAccess& Files() override { return files_; }
  void InputRead(std::uint64_t bytes, std::uint64_t size) override {
    lc_post_progress(static_cast<double>(bytes), static_cast<double>(size));
  }

 private:
  BlobFiles& files_;
};

// A command under way, between the worker's calls.
struct PageRun {
  PageRun(const CommandSettings& command_settings, std::uint64_t input_size, bool encrypting,
          bool utf8)
      : settings(command_settings),
        files(settings.input, input_size),
        host(files),
        command(host, settings, encrypting),
        encrypt(encrypting),
        plain_utf8(utf8) {}
  CommandSettings settings;
  BlobFiles files;
  PageHost host;
  SteppedCommand command;
  bool encrypt;
  bool plain_utf8;
  // Its end: the box, and whether the result is complete.
  OutcomeMessage box;
  bool done = false;
};

std::unique_ptr<PageRun> the_run;

}  // namespace

}  // namespace linecipher::web

using namespace linecipher;

extern "C" {

/// Builds the alphabet table and tells the page that the commands are ready.
EMSCRIPTEN_KEEPALIVE void lc_start() {
  web::Table();
  lc_post_ready(web::Utf8(web::PageNotice()).c_str(),
                web::Utf8(messages::InformationCaption()).c_str(),
                web::Utf8(web::ApplicationTitle()).c_str());
}

/// Starts the encrypt (`encrypt` 1) or decrypt command on the chosen file `name` of `size`
/// bytes, read `block_size` bytes a step; the decrypted text is written as UTF-8 when
/// `plain_utf8`, and as code page 1251 otherwise, its lines ending with LF when `plain_lf` and
/// with CR LF otherwise. The header numbers are drawn from a generator seeded from the browser's
/// random source, or, when `fixed_seed`, from the seed `seed_high` * 2^32 + `seed_low` (for tests
/// that compare the page's output with the programs'). The worker then calls lc_step until it
/// gives 0, and lc_finish.
EMSCRIPTEN_KEEPALIVE void lc_begin(int encrypt, const char* name, double size, double block_size,
                                   int plain_utf8, int fixed_seed, std::uint32_t seed_high,
                                   std::uint32_t seed_low, int plain_lf) {
  CommandSettings settings;
  settings.input = name;
  settings.output = encrypt ? kCipherFileName : kPlainFileName;
  settings.block_size = static_cast<std::size_t>(block_size);
  settings.line_threads = 1;
  // The plaintext's encoding is recognised as the programs do it; the decrypted text is written
  // as the page's option says: UTF-8, or code page 1251 bytes.
  settings.plain_encoding = TextEncoding::kAuto;
  settings.utf8_output = plain_utf8 != 0;
  settings.plain_line_end = plain_lf ? LineEnd::kLf : LineEnd::kCrLf;
  if (encrypt) {
    std::uint64_t seed = (std::uint64_t{seed_high} << 32) | seed_low;
    if (fixed_seed || getentropy(&seed, sizeof seed) == 0) {
      SharedRandom().Seed(seed);
    } else {
      SharedRandom().SeedFromClock();
    }
  }
  web::the_run = std::make_unique<web::PageRun>(settings, static_cast<std::uint64_t>(size),
                                                encrypt != 0, plain_utf8 != 0);
}

/// One step of the command: a read of the block that the worker has made ready, and the work
/// on it. 1 while the command wants the next block, 0 once it has ended.
EMSCRIPTEN_KEEPALIVE int lc_step() {
  web::PageRun& run = *web::the_run;
  OutcomeMessage& box = run.box;
  try {
    const std::optional<CommandOutcome> outcome = run.command.Step();
    if (!outcome) return 1;
    run.done = outcome->kind == CommandOutcome::Kind::kDone;
    box = PresentOutcome(*outcome, web::PageSubject(*outcome, run.encrypt, run.settings));
  } catch (const platform::Error& e) {
    box = PresentFailure(e, Audience::kBox);  // the names in it as the browser gave them
  } catch (const std::exception& e) {
    box = PresentFailure(platform::Error(e.what()), Audience::kBox);
  }
  return 0;
}

/// The end of the command, once the page has every part of its result: its box, and its last
/// lines in the result list.
EMSCRIPTEN_KEEPALIVE void lc_finish() {
  const std::unique_ptr<web::PageRun> run = std::move(web::the_run);
  OutcomeMessage& box = run->box;
  if (const double limit = lc_result_too_large(); limit != 0) {
    box = {.text = platform::MessageText(web::TooLargeText(run->settings.output, limit)),
           .caption = messages::ErrorCaption(),
           .icon = platform::MessageIcon::kError,
           .failed = true};
    run->done = false;
  }
  const std::string caption =
      box.caption.empty() ? web::ApplicationTitle() : std::string(box.caption);
  // The decrypted text is already UTF-8 when it was asked for so.
  const web::BlobFiles& files = run->files;
  const std::string tail = web::LastLines(files.Tail(), files.TailCut(), web::kShownLines);
  const bool tail_utf8 = !run->encrypt && run->plain_utf8;
  lc_post_finished(box.text.Utf8().c_str(), web::Utf8(caption).c_str(),
                   box.icon == platform::MessageIcon::kError,
                   (tail_utf8 ? tail : web::Utf8(tail)).c_str(), run->done,
                   run->settings.output.c_str());
}

/// The hidden key maker: a fresh key alphabet for the hidden edit box.
EMSCRIPTEN_KEEPALIVE void lc_make_key() { lc_post_key(web::Utf8(MakeKeyAlphabet()).c_str()); }

/// The hidden fingerprint: the only line of the result list.
EMSCRIPTEN_KEEPALIVE void lc_fingerprint() {
  const AlphabetTable& table = web::Table();
  const std::string line = KeyFingerprint(table);
  lc_post_lines((web::Utf8(line) + '\n').c_str());
}

}  // extern "C"
