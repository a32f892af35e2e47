/*
 * Builds the texts of the program's message boxes and command-line reports. Fixed sentences are
 * compile-time cp1251::Text constants at namespace scope, handed out as string_views that stay
 * valid for the whole run. Other sentences are assembled per call by appending a file name, a
 * decimal number or a character code between fixed pieces. CountWord picks the Russian noun form
 * that follows a number. The trash notes use plain English string_views and join them into the
 * same kind of string.
 */
#include "commands/messages.hpp"

#include "text/cp1251.hpp"

namespace linecipher {

namespace messages {

namespace {
// The limit of 150 is part of the literal, so a change of the line limit elsewhere does not reach
// this text; the same holds for the 1048576 in the cipher line text below.
constexpr auto kLineTooLong = cp1251::Text("Неправильно! Длина строки не более 150 знаков!");
constexpr auto kCipherLineTooLong =
    cp1251::Text("Строка длиннее 1048576 знаков: это не строка шифра. Файл не обработан.");
constexpr auto kEncryptDone =
    cp1251::Text("Вы можете зашифрованный результат забрать в файле  2.txt !");
constexpr auto kDecryptDone =
    cp1251::Text("Вы можете расшифрованный результат забрать в файле  1.txt !");
constexpr auto kPlainFileEmpty = cp1251::Text("Файл  1.txt  пуст!");
constexpr auto kCipherFileEmpty = cp1251::Text("Файл  2.txt  пуст!");
// The three pieces from here down are used only by NulByte, which puts the file name after the
// first and the offset after the second; each piece carries its own spacing.
constexpr auto kNulBytePrefix = cp1251::Text("Файл  ");
constexpr auto kNulByteAt = cp1251::Text("  содержит нулевой байт (смещение ");
constexpr auto kNulByteEnd =
    cp1251::Text("): это не текст в кодировке Windows-1251, возможно UTF-16. Файл не обработан.");
// The tail of the NulByte sentence without file and offset, for callers that print those in front
// themselves.
constexpr auto kNulByteReason = cp1251::Text(
    "нулевой байт: это не текст в кодировке Windows-1251, возможно UTF-16. Файл не обработан.");
constexpr auto kStartupNotice = cp1251::Text(
    "Файл для шифрования  1.txt  должен содержать не более 150 символов в строке! "
    "Файл для расшифровки  2.txt . "
    "Вы должны файлы с информацией  1.txt  и  2.txt  поместить в каталог где находится "
    "программа! ");
constexpr auto kErrorCaption = cp1251::Text("Ошибка");
constexpr auto kDonePrefixEncrypted =
    cp1251::Text("Вы можете зашифрованный результат забрать в файле  ");
constexpr auto kDonePrefixDecrypted =
    cp1251::Text("Вы можете расшифрованный результат забрать в файле  ");
constexpr auto kEncryptedToStandardOutput =
    cp1251::Text("Зашифрованный результат выведен в standard output.");
constexpr auto kDecryptedToStandardOutput =
    cp1251::Text("Расшифрованный результат выведен в standard output.");
constexpr auto kFilePrefix = cp1251::Text("Файл  ");
constexpr auto kEmptyEnd = cp1251::Text("  пуст!");
constexpr auto kStandardInputEmpty = cp1251::Text("В стандартном вводе нет ни одной строки!");
constexpr auto kNotUtf8 = cp1251::Text("это не текст в кодировке UTF-8. Файл не обработан.");
constexpr auto kCharacter = cp1251::Text("символа ");
constexpr auto kNotInCp1251End = cp1251::Text(" нет в кодировке Windows-1251. Файл не обработан.");
constexpr auto kKeptUtf8End = cp1251::Text(
    " нет в кодировке Windows-1251: текст зашифрован байт в байт, как UTF-8 (расшифровка вернёт "
    "его "
    "точно).");
constexpr auto kMixedTextStart = cp1251::Text(
    "здесь кодировка текста не та, что в начале, а начать заново нельзя (вход не прочитать "
    "снова или результат уже выведен). Повторите команду с ");
constexpr auto kMixedTextEnd = cp1251::Text(".");
constexpr auto kLineOfLength = cp1251::Text("строка длиной ");
constexpr auto kLineLongerThan = cp1251::Text("строка длиннее ");
constexpr auto kCharacterOne = cp1251::Text(" знак");
constexpr auto kCharacterFew = cp1251::Text(" знака");
constexpr auto kCharacterMany = cp1251::Text(" знаков");
constexpr auto kMoreStart = cp1251::Text("и ещё ");
constexpr auto kLineOne = cp1251::Text(" строка");
constexpr auto kLineFew = cp1251::Text(" строки");
constexpr auto kLineMany = cp1251::Text(" строк");
constexpr auto kMoreEnd = cp1251::Text(" длиннее 150 знаков");
constexpr auto kByteForByteEnd = cp1251::Text(
    " нет в кодировке Windows-1251, поэтому текст шифруется байт в байт, как UTF-8. Замените "
    "этот символ, чтобы текст шифровался в кодировке Windows-1251.");
constexpr auto kInformationCaption = cp1251::Text("Информация");
constexpr auto kQuestionCaption = cp1251::Text("Подтверждение");
constexpr auto kReplaceWithoutTrash =
    cp1251::Text("Заменить файл, не сохраняя его прежний текст? Восстановить его будет нельзя.");
constexpr auto kBoxTheOld = cp1251::Text("Прежний  ");
constexpr auto kBoxNewerThan = cp1251::Text("  был новее  ");
constexpr auto kBoxDifferentIn = cp1251::Text("  и содержал другой текст: он помещён в ");
#ifdef _WIN32
// The word is capitalised on Windows, where it names the Recycle Bin, and lower-case elsewhere; a
// path is always appended after it.
constexpr auto kBoxTrash = cp1251::Text("Корзину  ");  // the Recycle Bin's item
#else
constexpr auto kBoxTrash = cp1251::Text("корзину  ");
#endif
constexpr auto kBoxRecycleBin = cp1251::Text("Корзину.");
constexpr std::string_view kTheOld = "the old ";
constexpr std::string_view kNewerThan = ", newer than ";
constexpr std::string_view kAndDifferent = " and different, is in ";
constexpr std::string_view kDifferent = ", different from the new one, is in ";
#ifdef _WIN32
// The English counterpart of the trash word, chosen by the same platform test; InTheTrash appends
// the path to it.
constexpr std::string_view kInTheTrash = "the Recycle Bin: ";  // the item as the bin shows it
#else
constexpr std::string_view kInTheTrash = "the trash: ";
#endif
constexpr std::string_view kInTheRecycleBin = "the Recycle Bin";

// The word after the number `n` in the form Russian gives it: 1, 21 знак; 2, 3, 4, 22 знака;
// 5 to 20, 25 знаков.
std::string_view CountWord(std::uint64_t n, std::string_view one, std::string_view few,
                           std::string_view many) {
  // The teens come first because they take the "many" form whatever their last digit: 112 gives
  // 12, which lies in 11 to 14, so "many"; 21 gives "one"; 22 gives "few"; 25 and 30 give "many".
  if (n % 100 >= 11 && n % 100 <= 14) return many;
  if (n % 10 == 1) return one;
  if (n % 10 >= 2 && n % 10 <= 4) return few;
  return many;
}

// A sentence about the character with the code `code`: "символа", the code, then `end`.
std::string AboutCharacter(std::string_view code, std::string_view end) {
  // Joins the fixed word, the caller's code such as "U+1F600", and the tail that says what follows
  // for that character.
  std::string text(kCharacter);
  text.append(code);
  text.append(end);
  return text;
}
}  // namespace

std::string_view LineTooLong() { return kLineTooLong; }
std::string_view CipherLineTooLong() { return kCipherLineTooLong; }
std::string_view EncryptDone() { return kEncryptDone; }
std::string_view DecryptDone() { return kDecryptDone; }
std::string_view PlainFileEmpty() { return kPlainFileEmpty; }
std::string_view CipherFileEmpty() { return kCipherFileEmpty; }
std::string NulByte(std::string_view file_name, std::uint64_t offset) {
  std::string text(kNulBytePrefix);
  text.append(file_name);
  text.append(kNulByteAt);
  // The offset is written in decimal, counted from the first byte of the file.
  text.append(std::to_string(offset));
  text.append(kNulByteEnd);
  return text;
}
std::string_view NulByteReason() { return kNulByteReason; }
std::string_view StartupNotice() { return kStartupNotice; }
std::string_view ErrorCaption() { return kErrorCaption; }
std::string_view InformationCaption() { return kInformationCaption; }

std::string_view QuestionCaption() { return kQuestionCaption; }

std::string_view ReplaceWithoutTrash() { return kReplaceWithoutTrash; }

std::string DoneInFile(bool encrypted, std::string_view file_name) {
  // The prefix ends in two spaces, so the name stands apart from the sentence; " !" closes it with
  // a space before the mark.
  std::string text(encrypted ? std::string_view(kDonePrefixEncrypted)
                             : std::string_view(kDonePrefixDecrypted));
  text.append(file_name);
  text.append(" !");
  return text;
}
std::string_view DoneToStandardOutput(bool encrypted) {
  return encrypted ? std::string_view(kEncryptedToStandardOutput)
                   : std::string_view(kDecryptedToStandardOutput);
}
std::string FileEmpty(std::string_view file_name) {
  std::string text(kFilePrefix);
  text.append(file_name);
  text.append(kEmptyEnd);
  return text;
}
std::string_view StandardInputEmpty() { return kStandardInputEmpty; }
std::string_view NotUtf8() { return kNotUtf8; }
std::string NotInCp1251(std::string_view code) { return AboutCharacter(code, kNotInCp1251End); }
std::string KeptUtf8(std::string_view code) { return AboutCharacter(code, kKeptUtf8End); }
// `cut` marks a line that was handed over only up to the limit, so its true length is unknown and
// the text says "longer than" instead of giving the length.
std::string LongLineLength(std::uint64_t characters, bool cut) {
  std::string text(cut ? std::string_view(kLineLongerThan) : std::string_view(kLineOfLength));
  text.append(std::to_string(characters));
  // "longer than N" takes the genitive: знака after 1, 21, знаков after the rest.
  text.append(cut ? CountWord(characters, kCharacterFew, kCharacterMany, kCharacterMany)
                  : CountWord(characters, kCharacterOne, kCharacterFew, kCharacterMany));
  return text;
}

std::string MoreLongLines(std::uint64_t count) {
  std::string text(kMoreStart);
  text.append(std::to_string(count));
  // The count form follows the same rule: 3 gives строки, 11 gives строк, 31 gives строка.
  text.append(CountWord(count, kLineOne, kLineFew, kLineMany));
  text.append(kMoreEnd);
  return text;
}

std::string ByteForByteBecause(std::string_view code) {
  return AboutCharacter(code, kByteForByteEnd);
}

std::string MixedText(std::string_view option) {
  std::string text(kMixedTextStart);
  text.append(option);
  text.append(kMixedTextEnd);
  return text;
}

std::string TrashNote(std::string_view output, std::string_view input, std::string_view place) {
  std::string text(kTheOld);
  text.append(output);
  // An empty `input` means standard input, which has no name to compare with. For output "2.txt",
  // input "1.txt" and a place from InTheTrash, the result reads "the old 2.txt, newer than 1.txt
  // and different, is in the trash: <path>".
  if (input.empty()) {
    text.append(kDifferent);
  } else {
    text.append(kNewerThan);
    text.append(input);
    text.append(kAndDifferent);
  }
  text.append(place);
  return text;
}

std::string BoxTrashSentence(std::string_view output, std::string_view input,
                             std::string_view path) {
  std::string text(kBoxTheOld);
  text.append(output);
  text.append(kBoxNewerThan);
  text.append(input);
  text.append(kBoxDifferentIn);
  // An empty path selects the ending that names the Recycle Bin and closes with a period;
  // otherwise the trash word and then the path follow, with no closing mark.
  if (path.empty()) {
    text.append(kBoxRecycleBin);
  } else {
    text.append(kBoxTrash);
    text.append(path);
  }
  return text;
}

std::string InTheTrash(std::string_view path) {
  // The result is meant as the `place` argument of TrashNote; where no path exists,
  // InTheRecycleBin gives that place instead.
  std::string text(kInTheTrash);
  text.append(path);
  return text;
}

std::string_view InTheRecycleBin() { return kInTheRecycleBin; }

}  // namespace messages

}  // namespace linecipher
