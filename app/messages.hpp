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
}  // namespace messages

}  // namespace linecipher
