/*
 * Recognises a plaintext's encoding as it streams in, converts it to what the cipher takes, and
 * judges how decrypted text is written. Feed and Finish move to a fresh pair of buffers, join any
 * held-back bytes to the block, and pass them to Take. Take first looks for a byte-order mark,
 * then either scans ASCII while undecided or converts by the plan. A mark, or the first byte
 * beyond ASCII, starts Decide, which retries the block with conversion to code page 1251, then
 * with UTF-8 kept, then as raw code page 1251 bytes. A Tracker counts lines and columns so that a
 * contradiction can name its place.
 */
#include "text/text_encoding.hpp"

#include <algorithm>
#include <cstring>

#include "text/cp1251.hpp"
#include "text/line_bytes.hpp"

namespace linecipher {

namespace {

using Source = TextPlan::Source;

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

unsigned Byte(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

using cp1251::DecodeUtf8;
using cp1251::EncodeUtf8;
using Sequence = cp1251::Utf8Sequence;

// The end of the run from s[i] of ASCII bytes that are neither NUL, LF nor CR: the text between
// line ends, which every encoding here reads alike; eight bytes at a time.
std::size_t PlainRunEnd(std::string_view s, std::size_t i) {
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  while (i + 8 <= s.size()) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, sizeof w);
    // A set high bit in any of the eight bytes means a byte beyond ASCII; the bytes left over are
    // checked one at a time below.
    if ((w & kHighs) != 0 || HasLineByte(w)) break;
    i += 8;
  }
  while (i < s.size()) {
    const unsigned b = Byte(s, i);
    if (b >= 0x80 || b == 0 || b == '\n' || b == '\r') break;
    ++i;
  }
  return i;
}

}  // namespace

std::size_t FirstNonUtf8(std::string_view text, bool& multi_byte) {
  for (std::size_t i = 0; i < text.size();) {
    if (Byte(text, i) < 0x80) {
      // PlainRunEnd returns i itself when text[i] is NUL, LF or CR, so max keeps the walk moving
      // past that byte.
      i = std::max(i + 1, PlainRunEnd(text, i));
      continue;
    }
    char32_t cp;
    std::size_t length;
    if (DecodeUtf8(text, i, cp, length) != Sequence::kCharacter) return i;
    // Only ever set to true here, so the caller must start it as false.
    multi_byte = true;
    i += length;
  }
  return std::string_view::npos;
}

// A plan that is already code page 1251 never looks for a mark, since those bytes pass as they
// are.
TextRecognizer::TextRecognizer(TextPlan plan)
    : plan_(plan), at_start_(plan.source != Source::kCp1251) {}

void TextRecognizer::Turn() {
  // Flipping between two buffer pairs keeps the view returned by the previous call alive while
  // this one is filled.
  turn_ ^= 1;
  out_ = &out_buffers_[turn_];
  joined_ = &joined_buffers_[turn_];
}

std::string_view TextRecognizer::Feed(std::string_view block) {
  Turn();
  // fed_ counts every byte, even once nothing more is given, so offsets stay relative to the
  // file's first byte.
  const std::uint64_t offset = fed_;
  fed_ += block.size();
  if (contradicted_ || ended_) return {};
  if (pending_.empty()) {
    // With nothing held back, code page 1251 returns the caller's block itself, uncopied.
    if (plan_.source == Source::kCp1251) return block;
    return Take(block, offset, false);
  }
  joined_->assign(pending_);
  joined_->append(block);
  // The held-back bytes came just before this block, so the joined data starts that many bytes
  // earlier in the file.
  const std::uint64_t joined_offset = offset - pending_.size();
  pending_.clear();
  return Take(*joined_, joined_offset, false);
}

std::string_view TextRecognizer::Finish() {
  Turn();
  if (contradicted_ || ended_ || pending_.empty()) return {};
  joined_->assign(pending_);
  pending_.clear();
  return Take(*joined_, fed_ - joined_->size(), true);
}

std::string_view TextRecognizer::Take(std::string_view data, std::uint64_t offset, bool at_end) {
  out_->clear();
  out_->reserve(data.size());
  std::size_t from = 0;
  if (at_start_) {
    // Fewer than three bytes wait for more, so that a UTF-8 mark split across blocks is still
    // seen; at the end, what there is decides.
    if (data.size() < kUtf8Mark.size() && !at_end) {  // the byte-order mark may go on
      pending_.assign(data);
      return {};
    }
    at_start_ = false;
    const bool undecided = plan_.source == Source::kUndecided;
    auto marked = [&](std::string_view mark, Source source) {
      // Only the first matching mark counts, and a decided plan drops only its own encoding's
      // mark: FF FE with an undecided plan becomes UTF-16 LE with from set to 2.
      if (from == 0 && data.substr(0, mark.size()) == mark &&
          (undecided || plan_.source == source)) {
        plan_.source = source;
        from = mark.size();
      }
    };
    marked(kUtf8Mark, Source::kUtf8);
    marked(kUtf16LeMark, Source::kUtf16Le);
    marked(kUtf16BeMark, Source::kUtf16Be);
    if (undecided && from > 0) {
      // If the marked encoding fails on this first block, Decide ends at code page 1251, and the
      // whole data, mark included, is given as bytes.
      if (Decide(data, from, offset, at_end)) return data;
      return *out_;
    }
  }
  switch (plan_.source) {
    case Source::kUndecided:
      return TakeUndecided(data, from, offset, at_end);
    case Source::kCp1251:
      return data.substr(from);
    default:
      Convert(data, from, offset, at_end);
      // A contradicted block gives nothing, since part of out_ was made under the plan that no
      // longer holds.
      return contradicted_ ? std::string_view() : std::string_view(*out_);
  }
}

std::string_view TextRecognizer::TakeUndecided(std::string_view data, std::size_t from,
                                               std::uint64_t offset, bool at_end) {
  std::size_t k = from;
  for (; k < data.size(); ++k) {
    const std::size_t run_end = PlainRunEnd(data, k);
    if (run_end > k) {
      tracker_.column += run_end - k;
      tracker_.after_cr = false;
      k = run_end;
      // A run that reaches the end leaves k at data.size(), and breaking here keeps the loop's ++k
      // from stepping past it.
      if (k == data.size()) break;
    }
    const unsigned b = Byte(data, k);
    if (b >= 0x80) break;
    if (b == 0) {
      nul_offset_ = offset + k;
      ended_ = true;
      // The NUL itself is given, so the splitter also sees where the text ends.
      return data.substr(from, k + 1 - from);
    }
    tracker_.Take(b);
  }
  if (k == data.size()) return data.substr(from);
  // The first byte beyond ASCII: its block decides, unless the block cuts its character.
  char32_t cp;
  std::size_t length;
  // A character cut by the block end waits for the next block: the ASCII before it is given now,
  // and the held-back bytes are joined to the next block.
  if (DecodeUtf8(data, k, cp, length) == Sequence::kCut && !at_end) {
    pending_.assign(data.substr(k));
    return data.substr(from, k - from);
  }
  out_->assign(data.substr(from, k - from));
  // The first plan tried is UTF-8 converted to code page 1251. Its contradictions lead to UTF-8
  // kept as bytes, and then to code page 1251.
  plan_ = {Source::kUtf8, false};
  // Code page 1251 takes the ASCII before the byte as it is, and the rest too.
  if (Decide(data, k, offset, at_end)) return data.substr(from);
  return *out_;
}

bool TextRecognizer::Decide(std::string_view data, std::size_t from, std::uint64_t offset,
                            bool at_end) {
  // The tracker and the output length are saved so that each retry starts from the same state.
  const Tracker tracker = tracker_;
  const std::size_t kept = out_->size();
  for (;;) {
    Convert(data, from, offset, at_end);
    if (!contradicted_) return false;
    // Nothing of this block has left: try the next plan on it.
    contradicted_ = false;
    tracker_ = tracker;
    out_->resize(kept);
    first_foreign_.reset();
    nul_offset_.reset();
    ended_ = false;
    pending_.clear();
    // Code page 1251 cannot fail, so the loop ends there at the latest.
    if (plan_.source == Source::kCp1251) return true;
  }
}

void TextRecognizer::Convert(std::string_view data, std::size_t from, std::uint64_t offset,
                             bool at_end) {
  if (plan_.source == Source::kUtf8) {
    ConvertUtf8(data, from, offset, at_end);
  } else {
    ConvertUtf16(data, from, offset, at_end);
  }
}

void TextRecognizer::ConvertUtf8(std::string_view data, std::size_t from, std::uint64_t offset,
                                 bool at_end) {
  for (std::size_t k = from; k < data.size();) {
    const unsigned b = Byte(data, k);
    if (b < 0x80) {
      if (b != 0 && b != '\n' && b != '\r') {
        const std::size_t run_end = PlainRunEnd(data, k);
        tracker_.column += run_end - k;
        tracker_.after_cr = false;
        out_->append(data, k, run_end - k);
        k = run_end;
        continue;
      }
      if (b == 0) {
        nul_offset_ = offset + k;
        // The NUL is written before the text ends, and no later byte is converted.
        out_->push_back('\0');
        ended_ = true;
        return;
      }
      tracker_.Take(b);
      out_->push_back(static_cast<char>(b));
      ++k;
      continue;
    }
    char32_t cp = 0;
    std::size_t length = 0;
    const Sequence sequence = DecodeUtf8(data, k, cp, length);
    if (sequence == Sequence::kCut && !at_end) {
      pending_.assign(data.substr(k));
      return;
    }
    if (sequence != Sequence::kCharacter) {
      // The invalid byte would stand at the next column; a code point of 0 marks bytes that are no
      // character.
      Contradict({Source::kCp1251, false}, {tracker_.line, tracker_.column + 1, 0});
      return;
    }
    tracker_.Take(cp);
    // Without keeps_utf8, a character that the code page has takes this path and never reaches
    // Put.
    if (!plan_.keeps_utf8) {  // the common case, a letter that the code page has
      const int byte = cp1251::ByteOf(cp);
      if (byte >= 0) {
        out_->push_back(static_cast<char>(byte));
        k += length;
        continue;
      }
    }
    if (!Put(cp, data.substr(k, length))) return;
    k += length;
  }
}

void TextRecognizer::ConvertUtf16(std::string_view data, std::size_t from, std::uint64_t offset,
                                  bool at_end) {
  const bool le = plan_.source == Source::kUtf16Le;
  auto unit = [&](std::size_t at) -> char32_t {
    return le ? Byte(data, at) | (Byte(data, at + 1) << 8)
              : (Byte(data, at) << 8) | Byte(data, at + 1);
  };
  auto malformed = [&] {
    Contradict({Source::kCp1251, false}, {tracker_.line, tracker_.column + 1, 0});
  };
  std::size_t k = from;
  for (; k + 2 <= data.size();) {
    char32_t cp = unit(k);
    std::size_t length = 2;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      // A high surrogate whose low half is not yet here waits, together with it, in pending_.
      if (k + 4 > data.size()) break;
      const char32_t low = unit(k + 2);
      if (low < 0xDC00 || low > 0xDFFF) return malformed();
      // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      length = 4;
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      return malformed();
    }
    if (cp == 0) {
      nul_offset_ = offset + k;
      out_->push_back('\0');
      ended_ = true;
      return;
    }
    tracker_.Take(cp);
    char utf8[4];
    // The UTF-8 form is made only so that Put can keep it when the plan keeps UTF-8.
    if (!Put(cp, std::string_view(utf8, EncodeUtf8(cp, utf8)))) return;
    k += length;
  }
  if (k == data.size()) return;
  if (at_end) return malformed();  // an odd byte, or a surrogate without its pair, at the end
  // One to three bytes remain: an odd byte, or a surrogate pair still incomplete.
  pending_.assign(data.substr(k));
}

bool TextRecognizer::Put(char32_t cp, std::string_view utf8) {
  const int byte = cp1251::ByteOf(cp);
  if (!plan_.keeps_utf8) {
    if (byte < 0) {
      // The tracker has already taken cp, so its column is this character's; the next plan keeps
      // UTF-8.
      Contradict({plan_.source, true}, {tracker_.line, tracker_.column, cp});
      return false;
    }
    out_->push_back(static_cast<char>(byte));
    return true;
  }
  // Only the first such character is recorded; the text is kept as UTF-8 whatever follows.
  if (byte < 0 && !first_foreign_) first_foreign_ = TextPlace{tracker_.line, tracker_.column, cp};
  out_->append(utf8);
  return true;
}

void TextRecognizer::Contradict(TextPlan plan, TextPlace place) {
  contradicted_ = true;
  plan_ = plan;
  contradiction_ = place;
}

bool DecryptedTextJudge::Look(std::string_view text, std::size_t& bad_at) {
  // Conversion is final: no later text can change it.
  if (choice_ == Choice::kConvert) return true;
  bool multi_byte = false;
  const std::size_t bad = FirstNonUtf8(text, multi_byte);
  if (choice_ == Choice::kUndecided) {
    if (bad != std::string_view::npos) {
      // With an undecided choice, bad bytes choose conversion and a valid multi-byte sequence
      // chooses as-is; pure ASCII leaves it undecided.
      choice_ = Choice::kConvert;
    } else if (multi_byte) {
      choice_ = Choice::kAsItIs;
    }
    return true;
  }
  if (bad == std::string_view::npos) return true;
  choice_ = Choice::kConvert;
  // bad_at is written only when false is returned.
  bad_at = bad;
  return false;
}

}  // namespace linecipher
