#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace linecipher {

/// The texts of the commands' and the window's message boxes (code page 1251).
namespace messages {
std::string_view LineTooLong();
/// A line of the decrypt command's input that is far longer than any cipher line.
std::string_view CipherLineTooLong();
std::string_view EncryptDone();
std::string_view DecryptDone();
std::string_view PlainFileEmpty();
std::string_view CipherFileEmpty();
/// "Файл  <name>  содержит нулевой байт (смещение <offset>): ..." for the window's box.
std::string NulByte(std::string_view file_name, std::uint64_t offset);
/// The same without the file and the offset, which the command line puts in front.
std::string_view NulByteReason();
/// The notice that the window shows at every start, about which file is which.
std::string_view StartupNotice();
std::string_view ErrorCaption();
std::string_view InformationCaption();
/// The caption of the window's question boxes: "Подтверждение".
std::string_view QuestionCaption();
/// The window's question when no trash can take an output's old text, beneath the reason:
/// whether to replace it all the same.
std::string_view ReplaceWithoutTrash();

// The command line's own texts, about the files it names (names in code page 1251).
/// "Вы можете зашифрованный (расшифрованный) результат забрать в файле  <name> !"
std::string DoneInFile(bool encrypted, std::string_view file_name);
/// The same when the result went to standard output.
std::string_view DoneToStandardOutput(bool encrypted);
/// "Файл  <name>  пуст!"
std::string FileEmpty(std::string_view file_name);
std::string_view StandardInputEmpty();
/// Invalid bytes in a strict UTF-8 input.
std::string_view NotUtf8();
/// A character of a strict UTF-8 input that code page 1251 lacks; `code` as "U+1F600".
std::string NotInCp1251(std::string_view code);
/// A UTF-8 or UTF-16 input encrypted byte for byte for the character `code`.
std::string KeptUtf8(std::string_view code);
/// "строка длиной <n> знаков" (знак, знака as <n> asks), or "строка длиннее <n> знаков" for a
/// line that `cut` short.
std::string LongLineLength(std::uint64_t characters, bool cut);
/// "и ещё <n> строк длиннее 150 знаков" (строка, строки as <n> asks)
std::string MoreLongLines(std::uint64_t count);
/// Why a text is encrypted byte for byte, and what to do about it; `code` as "U+00DF".
std::string ByteForByteBecause(std::string_view code);
/// The encoding changes where it cannot be started again; `option` names the one to use.
std::string MixedText(std::string_view option);
/// The note on an output newer than the input that went to the trash: "the old <output>, newer
/// than <input> and different, is in <place>", or where `input` is empty (standard input) "the
/// old <output>, different from the new one, is in <place>".
std::string TrashNote(std::string_view output, std::string_view input, std::string_view place);
/// The completion box's sentence on an old output that went to the trash at `path` (empty for
/// the Recycle Bin, which gives it no path): "Прежний  <output>  был новее  <input>  и содержал
/// другой текст: он помещён в корзину  <path>" (code page 1251).
std::string BoxTrashSentence(std::string_view output, std::string_view input,
                             std::string_view path);
/// A place in the trash for TrashNote: "the trash: <path>".
std::string InTheTrash(std::string_view path);
/// The place for TrashNote where the trash gives the file no path of its own.
std::string_view InTheRecycleBin();
}  // namespace messages

}  // namespace linecipher
