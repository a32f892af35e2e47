/*
 * Checks how PresentOutcome and PresentFailure turn a CommandOutcome, or a platform::Error, into
 * an OutcomeMessage, given an OutcomeSubject that says whether the text was encrypted, how the
 * input and output are named and who reads the message. Each test fills a table of cases and runs
 * the same checks over each one. The checks cover the message's two text forms (UTF-8 and the
 * box's code page 1251), its caption, icon and failure flag, the place it points to, the trash
 * note and the detail lines. The texts are in Russian and keep two spaces around each file name.
 */
#include "commands/outcome_message.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/cp1251.hpp"

namespace linecipher {
namespace {

using Kind = CommandOutcome::Kind;
using Place = OutcomeMessage::Place;
using platform::MessageIcon;
using platform::MessageText;

// A name as it came in, as the messages show it.
MessageText Named(std::string_view name) { return MessageText::Name(name); }

// The subject never sets an audience, so these are the texts a box shows by default. A kMixedText
// outcome with an offset gets the same NUL byte text as kNulByte.
TEST(OutcomeMessageTest, BoxesKeepTheWindowsExactTexts) {
  const struct {
    CommandOutcome outcome;
    bool encrypted;
    const char* text;  // UTF-8
    const char* caption;
    MessageIcon icon;
  } cases[] = {
      {{},
       true,
       "Вы можете зашифрованный результат забрать в файле  2.txt !",
       "Информация",
       MessageIcon::kInformation},
      {{},
       false,
       "Вы можете расшифрованный результат забрать в файле  1.txt !",
       "Информация",
       MessageIcon::kInformation},
      {{.kind = Kind::kNoLines}, true, "Файл  1.txt  пуст!", "Ошибка", MessageIcon::kError},
      {{.kind = Kind::kNoLines}, false, "Файл  2.txt  пуст!", "Ошибка", MessageIcon::kError},
      {{.kind = Kind::kLineTooLong, .line = 4},
       true,
       "Неправильно! Длина строки не более 150 знаков!",
       "Ошибка",
       MessageIcon::kError},
      {{.kind = Kind::kCipherLineTooLong},
       false,
       "Строка длиннее 1048576 знаков: это не строка шифра. Файл не обработан.",
       "Ошибка",
       MessageIcon::kError},
      {{.kind = Kind::kNulByte, .offset = 7},
       true,
       "Файл  1.txt  содержит нулевой байт (смещение 7): это не текст в кодировке Windows-1251, "
       "возможно UTF-16. Файл не обработан.",
       "Ошибка",
       MessageIcon::kError},
      {{.kind = Kind::kMixedText, .offset = 0},
       true,
       "Файл  1.txt  содержит нулевой байт (смещение 0): это не текст в кодировке Windows-1251, "
       "возможно UTF-16. Файл не обработан.",
       "Ошибка",
       MessageIcon::kError},
  };
  // One loop serves every case. The file name in a failure text is the input and in a completion
  // text the output.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Encrypting reads 1.txt and writes 2.txt, and decrypting is the other way round. So kNoLines
    // while encrypting names the input: "Файл  1.txt  пуст!".
    const OutcomeMessage message =
        PresentOutcome(c.outcome, {.encrypted = c.encrypted,
                                   .input_shown = Named(c.encrypted ? "1.txt" : "2.txt"),
                                   .output_shown = Named(c.encrypted ? "2.txt" : "1.txt")});
    EXPECT_EQ(message.text.Utf8(), c.text);
    // Every name here is ASCII, so the box form is simply the expected UTF-8 text turned into code
    // page 1251.
    EXPECT_EQ(message.text.Box(), cp1251::FromUtf8(c.text));
    // The caption is kept in code page 1251, so it is turned back into UTF-8 before it is
    // compared.
    EXPECT_EQ(cp1251::ToUtf8(message.caption), c.caption);
    EXPECT_EQ(message.icon, c.icon);
    // A message counts as failed exactly when it carries the error icon, in each case of the
    // table.
    EXPECT_EQ(message.failed, c.icon == MessageIcon::kError);
  }
}

// The window names the files by their full paths once one was opened: the presenter puts in
// each form of the names given, the box's and the UTF-8 one, into the same form of its text.
TEST(OutcomeMessageTest, BoxesNameTheFilesAsTheyAreShown) {
  // MessageText::OfForms takes the box form first and the UTF-8 form second. The box forms hold
  // '?' where the UTF-8 forms hold characters that the expected box texts do not show.
  const MessageText input = MessageText::OfForms("C:\\in?.txt", "C:\\in\xF0\x9F\x98\x80.txt");
  const MessageText output = MessageText::OfForms("C:\\out?.txt", "C:\\out\xC3\x9F.txt");
  const struct {
    CommandOutcome outcome;
    bool encrypted;
    // The expected box text is written in UTF-8 here, and the check at 392 converts it.
    std::string box;  // UTF-8 of the box's code page 1251 text
    std::string utf8;
  } cases[] = {
      {{},
       true,
       "Вы можете зашифрованный результат забрать в файле  C:\\out?.txt !",
       "Вы можете зашифрованный результат забрать в файле  C:\\outß.txt !"},
      {{},
       false,
       "Вы можете расшифрованный результат забрать в файле  C:\\out?.txt !",
       "Вы можете расшифрованный результат забрать в файле  C:\\outß.txt !"},
      {{.kind = Kind::kNoLines}, true, "Файл  C:\\in?.txt  пуст!", "Файл  C:\\in😀.txt  пуст!"},
      {{.kind = Kind::kNulByte, .offset = 3},
       false,
       "Файл  C:\\in?.txt  содержит нулевой байт (смещение 3): это не текст в кодировке "
       "Windows-1251, возможно UTF-16. Файл не обработан.",
       "Файл  C:\\in😀.txt  содержит нулевой байт (смещение 3): это не текст в кодировке "
       "Windows-1251, возможно UTF-16. Файл не обработан."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    const OutcomeMessage message = PresentOutcome(
        c.outcome, {.encrypted = c.encrypted, .input_shown = input, .output_shown = output});
    // The two forms are checked separately. A presenter that built one form from the other would
    // fail here, since the two names differ.
    EXPECT_EQ(message.text.Box(), cp1251::FromUtf8(c.box));
    EXPECT_EQ(message.text.Utf8(), c.utf8);
  }
}

// Control characters in a name, as the command line shows them: Windows allows none in names.
#ifdef _WIN32
constexpr std::string_view kControlsShown = "\x01\x7F";
#else
// Outside Windows the name's control bytes 0x01 and 0x7F appear as the escape text \x01\x7F, eight
// visible characters, so the note cannot break a terminal line.
constexpr std::string_view kControlsShown = "\\x01\\x7F";
#endif

// Where the old output is, as the note and the box name it on each system.
#ifdef _WIN32
constexpr std::string_view kInTrash = "is in the Recycle Bin: ";
// On Windows the box names the Recycle Bin with a capital letter. The two trailing spaces set off
// the path that follows, like the other names in box texts.
constexpr std::string_view kBoxTrash = "Корзину  ";
#else
constexpr std::string_view kInTrash = "is in the trash: ";
// Elsewhere the box speaks of a plain lowercase trash before the path.
constexpr std::string_view kBoxTrash = "корзину  ";
#endif

// A newer output with other text went to the trash: the command line says where, beside the
// completion; a box says it in one sentence more, and both carry the place.
TEST(OutcomeMessageTest, TheTrashNoteSaysWhereTheOldOutputWent) {
  // Encrypted is left unset, and the completion expected at 453 is the encrypted one.
  const OutcomeSubject files{.input_shown = Named("in.txt"),
                             .output_shown = Named("out.txt"),
                             .audience = Audience::kCommandLine};
  OutcomeSubject from_stdin = files;
  // An empty input name stands for standard input. The note then says "different from the new one"
  // because there is no input file to compare against.
  from_stdin.input_shown = {};
  OutcomeSubject box = files;
  // For a box the note stays empty, and the same news is added to the main text as a second
  // sentence.
  box.audience = Audience::kBox;
  const struct {
    std::optional<std::string> trashed;
    OutcomeSubject subject;
    std::string note;
    // An empty default means the command line cases and the nullopt cases expect the plain
    // completion text alone.
    std::string box_more = "";
  } cases[] = {
      {"/data/Trash/files/out.txt", files,
       "the old out.txt, newer than in.txt and different, " + std::string(kInTrash) +
           "/data/Trash/files/out.txt"},
      {"", files, "the old out.txt, newer than in.txt and different, is in the Recycle Bin"},
      {"/t/out.txt", from_stdin,
       "the old out.txt, different from the new one, " + std::string(kInTrash) + "/t/out.txt"},
      {"/t/\x01\x7F.txt", files,
       "the old out.txt, newer than in.txt and different, " + std::string(kInTrash) + "/t/" +
           std::string(kControlsShown) + ".txt"},
      {std::nullopt, files, ""},
      {"/t/out.txt", box, "",
       "\nПрежний  out.txt  был новее  in.txt  и содержал другой текст: он помещён в " +
           std::string(kBoxTrash) + "/t/out.txt"},
      {"", box, "",
       "\nПрежний  out.txt  был новее  in.txt  и содержал другой текст: он помещён в "
       "Корзину."},
      {std::nullopt, box, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    // Only trashed is set, so the outcome kind is the default success. The trashed value must come
    // back unchanged, and the message must not count as failed.
    const OutcomeMessage message = PresentOutcome({.trashed = c.trashed}, c.subject);
    EXPECT_EQ(message.trash_note, c.note);
    EXPECT_EQ(message.trashed, c.trashed);
    EXPECT_FALSE(message.failed);
    EXPECT_EQ(
        message.text.Utf8(),
        std::string("Вы можете зашифрованный результат забрать в файле  out.txt !") + c.box_more);
  }
}

// A failure of the platform, as the window's standard error box, the page and the command line
// tell it.
TEST(OutcomeMessageTest, FailuresOfThePlatformAreToldByThePresenter) {
  // The middle part has two forms, so the UTF-8 and box forms of the error differ only in the file
  // name. The presenter adds a closing period to both.
  const platform::Error named(MessageText("Cannot open file \"") +
                              MessageText::OfForms("?.txt", "\xF0\x9F\x98\x80.txt") +
                              MessageText("\". No such file or directory"));
  // A box shows only the first part, while the command line adds the reason after ". ".
  const platform::Error with_reason(MessageText("Stream write error"),
                                    MessageText("No space left on device"));
  // Text that already ends in '!' gets no period added.
  const platform::Error exclaimed("done!");
  // Only this kind gets the --no-trash hint, and only on the command line, where that hint takes
  // the place of the closing period.
  const platform::Error no_trash(
      platform::Error::Kind::kNoTrash,
      MessageText("Cannot put file \"/d/1.txt\" in the trash: \"/d/.Trash-1000\" "
                  "cannot be used: Permission denied"));
  const struct {
    const platform::Error& error;
    Audience audience;
    const char* box;
    const char* utf8;
  } cases[] = {
      {named, Audience::kBox, "Cannot open file \"?.txt\". No such file or directory.",
       "Cannot open file \"😀.txt\". No such file or directory."},
      {named, Audience::kCommandLine, "Cannot open file \"?.txt\". No such file or directory.",
       "Cannot open file \"😀.txt\". No such file or directory."},
      {with_reason, Audience::kBox, "Stream write error.", "Stream write error."},
      {with_reason, Audience::kCommandLine, "Stream write error. No space left on device",
       "Stream write error. No space left on device"},
      {exclaimed, Audience::kBox, "done!", "done!"},
      // The command line's option that replaces it anyway; the window asks instead.
      {no_trash, Audience::kBox,
       "Cannot put file \"/d/1.txt\" in the trash: \"/d/.Trash-1000\" cannot be used: Permission "
       "denied.",
       "Cannot put file \"/d/1.txt\" in the trash: \"/d/.Trash-1000\" cannot be used: Permission "
       "denied."},
      {no_trash, Audience::kCommandLine,
       "Cannot put file \"/d/1.txt\" in the trash: \"/d/.Trash-1000\" cannot be used: Permission "
       "denied; use --no-trash to replace it anyway.",
       "Cannot put file \"/d/1.txt\" in the trash: \"/d/.Trash-1000\" cannot be used: Permission "
       "denied; use --no-trash to replace it anyway."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    const OutcomeMessage message = PresentFailure(c.error, c.audience);
    EXPECT_EQ(message.text.Box(), c.box);
    EXPECT_EQ(message.text.Utf8(), c.utf8);
    EXPECT_TRUE(message.caption.empty());  // the program's own title
    EXPECT_EQ(message.icon, MessageIcon::kError);
    EXPECT_TRUE(message.failed);
  }
}

TEST(OutcomeMessageTest, CommandLineNamesItsFilesAndPlaces) {
  const OutcomeSubject files{.encrypted = true,
                             .input_shown = Named("in.txt"),
                             .output_shown = Named("out.txt"),
                             .audience = Audience::kCommandLine};
  // With no names, the texts speak of standard input and standard output instead of files.
  const OutcomeSubject streams{.encrypted = false, .audience = Audience::kCommandLine};
  const struct {
    CommandOutcome outcome;
    OutcomeSubject subject;
    const char* text;
    Place place;
    // line, column and offset are compared only where place says they carry meaning (580 to 587).
    // The zeros in other rows are left unchecked.
    std::uint64_t line, column, offset;
  } cases[] = {
      {{},
       files,
       "Вы можете зашифрованный результат забрать в файле  out.txt !",
       Place::kNone,
       0,
       0,
       0},
      {{}, streams, "Расшифрованный результат выведен в standard output.", Place::kNone, 0, 0, 0},
      {{.kind = Kind::kNoLines}, files, "Файл  in.txt  пуст!", Place::kNone, 0, 0, 0},
      {{.kind = Kind::kNoLines},
       streams,
       "В стандартном вводе нет ни одной строки!",
       Place::kNone,
       0,
       0,
       0},
      {{.kind = Kind::kLineTooLong, .line = 4},
       files,
       "Неправильно! Длина строки не более 150 знаков!",
       Place::kLine,
       5,
       0,
       0},
      {{.kind = Kind::kNulByte, .offset = 9},
       files,
       "нулевой байт: это не текст в кодировке Windows-1251, возможно UTF-16. Файл не обработан.",
       Place::kOffset,
       0,
       0,
       9},
      {{.kind = Kind::kNotCp1251, .line = 1, .column = 3, .code_point = 0x1F600},
       files,
       "символа U+1F600 нет в кодировке Windows-1251. Файл не обработан.",
       Place::kLineColumn,
       2,
       3,
       0},
      {{.kind = Kind::kNotCp1251, .line = 0, .column = 2},
       files,
       "это не текст в кодировке UTF-8. Файл не обработан.",
       Place::kLineColumn,
       1,
       2,
       0},
      {{.kind = Kind::kMixedText, .line = 2, .column = 1, .retry = CommandOutcome::Retry::kUtf8},
       streams,
       "здесь кодировка текста не та, что в начале, а начать заново нельзя (вход не прочитать "
       "снова или результат уже выведен). Повторите команду с --encoding utf-8.",
       Place::kLineColumn,
       3,
       1,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const OutcomeMessage message = PresentOutcome(c.outcome, c.subject);
    EXPECT_EQ(message.text.Utf8(), c.text);
    EXPECT_EQ(message.place, c.place);
    if (c.place == Place::kLine || c.place == Place::kLineColumn) {
      EXPECT_EQ(message.line, c.line);
    }
    if (c.place == Place::kLineColumn) {
      EXPECT_EQ(message.column, c.column);
    }
    if (c.place == Place::kOffset) {
      EXPECT_EQ(message.offset, c.offset);
    }
  }
}

TEST(OutcomeMessageTest, CommandLineWarnsOfTextKeptAsUtf8) {
  const CommandOutcome kept{.line = 2, .column = 5, .code_point = 0xDF, .kept_utf8 = true};
  const OutcomeMessage message = PresentOutcome(
      kept,
      {.input_shown = Named("a"), .output_shown = Named("b"), .audience = Audience::kCommandLine});
  EXPECT_EQ(message.kept_utf8_warning,
            "символа U+00DF нет в кодировке Windows-1251: текст зашифрован байт в байт, как UTF-8 "
            "(расшифровка вернёт его точно).");
  EXPECT_EQ(message.line, 3u);
  EXPECT_EQ(message.column, 5u);
}

// The numbers are chosen for Russian plurals. An ending of 1 (but not 11) takes the singular,
// endings 2 to 4 (but not 12 to 14) take the few-form, and the rest take the many-form. So 1, 151
// → знак; 2, 153 → знака; 5, 11, 14, 212 → знаков.
TEST(OutcomeMessageTest, CountsTakeTheirRussianForms) {
  const struct {
    std::uint64_t n;
    const char* length;  // of a line of n characters
    const char* longer;  // of a line longer than n characters
    const char* more;    // of n more lines
  } cases[] = {
      {1, "строка длиной 1 знак", "строка длиннее 1 знака", "и ещё 1 строка длиннее 150 знаков"},
      {2, "строка длиной 2 знака", "строка длиннее 2 знаков", "и ещё 2 строки длиннее 150 знаков"},
      {5, "строка длиной 5 знаков", "строка длиннее 5 знаков", "и ещё 5 строк длиннее 150 знаков"},
      {11, "строка длиной 11 знаков", "строка длиннее 11 знаков",
       "и ещё 11 строк длиннее 150 знаков"},
      {14, "строка длиной 14 знаков", "строка длиннее 14 знаков",
       "и ещё 14 строк длиннее 150 знаков"},
      {151, "строка длиной 151 знак", "строка длиннее 151 знака",
       "и ещё 151 строка длиннее 150 знаков"},
      {153, "строка длиной 153 знака", "строка длиннее 153 знаков",
       "и ещё 153 строки длиннее 150 знаков"},
      {212, "строка длиной 212 знаков", "строка длиннее 212 знаков",
       "и ещё 212 строк длиннее 150 знаков"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    CommandOutcome outcome{.kind = Kind::kLineTooLong};
    // The first line is not cut, so its detail gives its length ("длиной"). The cut one gives only
    // a lower bound ("длиннее"), which needs the genitive, so 1 takes знака there, not знак.
    outcome.long_lines = {{.characters = c.n}, {.line = 1, .characters = c.n, .cut = true}};
    outcome.more_long_lines = c.n;
    const OutcomeMessage message =
        PresentOutcome(outcome, {.input_shown = Named("a"), .audience = Audience::kCommandLine});
    // There is one detail for each long line listed and one for the count of the rest.
    ASSERT_EQ(message.details.size(), 3u);
    EXPECT_EQ(message.details[0].utf8, c.length);
    EXPECT_EQ(message.details[1].utf8, c.longer);
    EXPECT_EQ(message.details[2].utf8, c.more);
  }
}

TEST(OutcomeMessageTest, CommandLineNamesEveryOverLongLine) {
  CommandOutcome outcome{.kind = Kind::kLineTooLong, .line = 1};
  outcome.long_lines = {{.line = 1, .characters = 151},
                        {.line = 4, .characters = 1048577, .cut = true}};
  outcome.more_long_lines = 3;
  outcome.first_foreign = TextPlace{.line = 0, .column = 7, .code_point = 0xDF};
  using Detail = OutcomeMessage::Detail;
  const OutcomeMessage message = PresentOutcome(
      outcome,
      {.input_shown = Named("a"), .output_shown = Named("b"), .audience = Audience::kCommandLine});
  EXPECT_EQ(message.text.Utf8(), "Неправильно! Длина строки не более 150 знаков!");
  EXPECT_EQ(message.line, 2u);
  EXPECT_EQ(
      message.details,
      (std::vector<Detail>{
          {.line = 2, .utf8 = "строка длиной 151 знак"},
          {.line = 5, .utf8 = "строка длиннее 1048577 знаков"},
          {.utf8 = "и ещё 3 строки длиннее 150 знаков"},
          {.line = 1,
           .column = 7,
           .utf8 = "символа U+00DF нет в кодировке Windows-1251, поэтому текст шифруется байт "
                   "в байт, как UTF-8. Замените этот символ, чтобы текст шифровался в "
                   "кодировке Windows-1251."}}));
  // The box keeps its one text.
  EXPECT_EQ(PresentOutcome(outcome, {.input_shown = Named("1.txt")}).text.Utf8(),
            "Неправильно! Длина строки не более 150 знаков!");
}

#ifndef _WIN32
// Outside Windows, a name with characters that code page 1251 lacks appears byte for byte in the
// UTF-8 text, both for the command line and for the default audience.
TEST(OutcomeMessageTest, NamesOutsideCodePage1251ShowExactlyInUtf8) {
  const std::string name = "Straße 😀.txt";
  const OutcomeMessage empty = PresentOutcome(
      {.kind = Kind::kNoLines}, {.input_shown = Named(name), .audience = Audience::kCommandLine});
  EXPECT_EQ(empty.text.Utf8(), "Файл  " + name + "  пуст!");
  const OutcomeMessage nul =
      PresentOutcome({.kind = Kind::kNulByte, .offset = 1}, {.input_shown = Named(name)});
  // rfind with position 0 tests for a prefix, because the rest of this text does not depend on the
  // name.
  EXPECT_EQ(nul.text.Utf8().rfind("Файл  " + name + "  содержит", 0), 0u) << nul.text.Utf8();
}
#endif

}  // namespace
}  // namespace linecipher
