/*
 * Builds the repertoire's byte tables at compile time in one scan over all 256 byte values:
 * repertoire bytes are listed in increasing order, and every other byte except NUL, CR and LF gets
 * a rank counted from 1, with a reverse lookup.
 */
#include "cipher/repertoire.hpp"

namespace linecipher {

namespace {

constexpr bool IsLineBreakOrNul(unsigned char c) { return c == 0 || c == '\r' || c == '\n'; }

struct Tables {
  std::array<unsigned char, kRepertoireSize> repertoire{};
  std::array<unsigned char, kOutsideSize + 1> outside_by_rank{};
  std::array<unsigned char, 256> rank_of{};

  constexpr Tables() {
    int in = 0;
    int out = 0;
    for (int b = 0; b < 256; ++b) {
      const auto c = static_cast<unsigned char>(b);
      if (InRepertoire(c)) {
        repertoire[in++] = c;
      } else if (!IsLineBreakOrNul(c)) {
        // Ranks start at 1, so slot 0 of outside_by_rank stays unused and rank_of stays 0 for
        // repertoire and line-break bytes.
        outside_by_rank[++out] = c;
        rank_of[c] = static_cast<unsigned char>(out);
      }
    }
  }
};

constexpr Tables kTables;
static_assert(kTables.repertoire[kRepertoireSize - 1] == 0xFF);
static_assert(kTables.outside_by_rank[kOutsideSize] == 0xBF);

}  // namespace

const std::array<unsigned char, kRepertoireSize>& RepertoireBytes() { return kTables.repertoire; }

int OutsideRank(unsigned char c) { return kTables.rank_of[c]; }

unsigned char OutsideByte(int rank) { return kTables.outside_by_rank[rank]; }

}  // namespace linecipher
