#pragma once

// A literal rendering of the cipher's steps (place lookups by LastPos, numbers carried through
// three-digit strings), used to check the fast line operations. The additions to the plain
// steps are the escape pair for bytes outside the repertoire and, for lines longer than 159
// characters (which the encrypt command never passes), the step i taken modulo 159.

#include <string>
#include <string_view>

#include "cipher/alphabet_table.hpp"

namespace linecipher::oracle {

std::string EncryptLine(std::string_view line, const AlphabetTable& table, int header);
std::string DecryptLine(std::string_view cipher, const AlphabetTable& table);

}  // namespace linecipher::oracle
