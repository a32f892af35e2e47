// Every set of line kernels that this processor runs, forced in turn, against the step-by-step
// rendering: all header numbers, every byte value, lines of 0 to 300 characters (across the
// kernels' steps and the turn of 159 table numbers), and damaged cipher lines, one line a call
// and in batches.
#include "cipher/line_kernels.hpp"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__unix__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "built_table.hpp"
#include "cipher/line_cipher.hpp"
#include "cipher/repertoire.hpp"
#include "oracle.hpp"

namespace linecipher {

namespace detail {
// Test names and messages say which kernels ran.
void PrintTo(const LineKernels* kernels, std::ostream* out) { *out << kernels->name; }
}  // namespace detail

namespace {

const AlphabetTable& Table() { return testing_support::BuiltTable(); }

std::vector<const detail::LineKernels*> Runnable() {
  std::vector<const detail::LineKernels*> all;
  for (const auto& kernels : detail::RunnableLineKernels()) all.push_back(&kernels);
  return all;
}

class LineKernelsTest : public ::testing::TestWithParam<const detail::LineKernels*> {
 protected:
  void SetUp() override {
    before_ = &detail::ActiveLineKernels();
    detail::UseLineKernels(*GetParam());
  }
  void TearDown() override { detail::UseLineKernels(*before_); }

 private:
  const detail::LineKernels* before_ = nullptr;
};

std::string RepertoireLine(std::mt19937& gen, std::size_t length) {
  const auto& bytes = RepertoireBytes();
  std::string line;
  for (std::size_t i = 0; i < length; ++i) line += static_cast<char>(bytes[gen() % bytes.size()]);
  return line;
}

std::string AnyBytes(std::mt19937& gen, std::size_t length) {
  std::string line;
  for (std::size_t i = 0; i < length; ++i) line += static_cast<char>(gen() % 256);
  return line;
}

// Every byte value, NUL, CR and LF included, starting at `first`.
std::string EveryByte(int first) {
  std::string line;
  for (int b = 0; b < 256; ++b) line += static_cast<char>((first + b) % 256);
  return line;
}

TEST(LineKernelsListTest, ThePortableKernelsComeFirstAndTheDefaultIsTheFastest) {
  const auto runnable = detail::RunnableLineKernels();
  ASSERT_FALSE(runnable.empty());
  EXPECT_STREQ(runnable.front().name, "portable");
  EXPECT_EQ(&detail::ActiveLineKernels(), &runnable.back());
}

TEST(LineKernelsListTest, TheAvx2KernelsRunWhereTheProcessorHasAvx2) {
#if LINECIPHER_X86_KERNELS
  if (!__builtin_cpu_supports("avx2")) {
    GTEST_SKIP() << "this processor lacks AVX2: the avx2 kernels are not tested here";
  }
  // The tests below run every listed set against the step-by-step rendering.
  const auto runnable = detail::RunnableLineKernels();
  EXPECT_TRUE(std::any_of(runnable.begin(), runnable.end(), [](const detail::LineKernels& kernels) {
    return std::string_view(kernels.name) == "avx2";
  }));
#else
  GTEST_SKIP() << "no x86-64 kernels in this build: the avx2 kernels are not tested here";
#endif
}

TEST_P(LineKernelsTest, EncryptEveryLengthUpTo300UnderSomeHeaders) {
  std::mt19937 gen(17);
  for (int header : {0, 1, 80, 157, 158}) {
    for (std::size_t length = 0; length <= 300; ++length) {
      const std::string line =
          length % 3 == 0 ? AnyBytes(gen, length) : RepertoireLine(gen, length);
      ASSERT_EQ(EncryptLine(line, Table(), header), oracle::EncryptLine(line, Table(), header))
          << "header " << header << ", length " << length;
    }
  }
}

TEST_P(LineKernelsTest, EncryptEveryHeaderAtTheLengthsWhereStepsAndTurnsEnd) {
  std::mt19937 gen(19);
  for (int header = 0; header < kHeaderNumbers; ++header) {
    for (std::size_t length : {1,   2,   7,   8,   9,   31,  32,  33,  60,  63,  64,  65,
                               127, 128, 129, 150, 158, 159, 160, 191, 192, 193, 256, 300}) {
      const std::string line = header % 2 ? AnyBytes(gen, length) : RepertoireLine(gen, length);
      ASSERT_EQ(EncryptLine(line, Table(), header), oracle::EncryptLine(line, Table(), header))
          << "header " << header << ", length " << length;
    }
  }
}

TEST_P(LineKernelsTest, EncryptAndDecryptEveryByteValueAtEveryPlace) {
  for (int header = 0; header < kHeaderNumbers; ++header) {
    // Each byte lands on many positions (and so table numbers) across the shifted lines.
    const std::string line = EveryByte(header * 7).substr(static_cast<std::size_t>(header % 50));
    const std::string cipher = EncryptLine(line, Table(), header);
    ASSERT_EQ(cipher, oracle::EncryptLine(line, Table(), header)) << header;
    ASSERT_EQ(DecryptLine(cipher, Table()), oracle::DecryptLine(cipher, Table())) << header;
  }
}

TEST_P(LineKernelsTest, RoundTripOfEveryLineLengthUnderEveryHeader) {
  std::mt19937 gen(23);
  for (int header = 0; header < kHeaderNumbers; ++header) {
    for (std::size_t length = 0; length <= 300; length += 1 + header % 13) {
      std::string line = AnyBytes(gen, length);
      for (char& c : line) {
        if (c == '\0' || c == '\r' || c == '\n') c = ' ';
      }
      ASSERT_EQ(DecryptLine(EncryptLine(line, Table(), header), Table()), line)
          << "header " << header << ", length " << length;
    }
  }
}

TEST_P(LineKernelsTest, DecryptEveryLengthOfAnyBytesWithAndWithoutARealHeaderKey) {
  std::mt19937 gen(29);
  for (std::size_t length = 0; length <= 310; ++length) {
    for (int rep = 0; rep < 6; ++rep) {
      std::string text = AnyBytes(gen, length);
      // Half of them begin an entry's header key (entries 0 to 160), so that their pairs are
      // read with that entry; the others mostly match none and are read with entry 0.
      if (rep % 2 && length >= 4) {
        const std::string_view h = Table().Entry(static_cast<int>(gen() % 161));
        text[0] = h[1];
        text[1] = h[2];
        text[2] = h[3];
        text.back() = h[0];
        // Some of their pairs are made of the entry's characters, H[160] (the escape) among them.
        for (std::size_t k = 3; k + 1 < text.size(); ++k) {
          if (gen() % 3) text[k] = h[gen() % 160];
          if (gen() % 17 == 0) text[k] = h[159];
        }
      }
      ASSERT_EQ(DecryptLine(text, Table()), oracle::DecryptLine(text, Table()))
          << "length " << length << ", case " << rep;
    }
  }
}

TEST_P(LineKernelsTest, DecryptDamagedLinesLikeTheStepByStepRendering) {
  const int r = 44;
  const std::string_view h = Table().Entry(r);
  const std::string line = EveryByte(1).substr(0, 200);
  const std::string cipher = EncryptLine(line, Table(), r);
  std::vector<std::string> damaged;
  damaged.push_back(cipher.substr(0, cipher.size() - 1) + 'x' + cipher.back());  // odd length
  damaged.push_back(cipher.substr(1));  // a header key that names no entry
  std::string unknown = cipher;
  for (std::size_t k = 3; k + 1 < unknown.size(); k += 2) unknown[k] = '\t';  // no table number
  damaged.push_back(unknown);
  std::string nowhere = cipher;
  for (std::size_t k = 4; k + 1 < nowhere.size(); k += 2) nowhere[k] = '|';  // no position
  damaged.push_back(nowhere);
  std::string escapes = cipher;
  for (std::size_t k = 3; k + 1 < escapes.size(); k += 2) {
    escapes[k] = h[159];                // the escape ...
    escapes[k + 1] = h[(k * 5) % 160];  // ... with ranks from 1 to 160
  }
  damaged.push_back(escapes);
  std::string beyond = cipher;
  for (std::size_t k = 3; k + 1 < beyond.size(); k += 2) beyond[k + 1] = h[159];  // position 160
  damaged.push_back(beyond);
  for (const std::string& text : damaged) {
    for (std::size_t cut = 0; cut <= text.size(); cut += 1 + cut / 4) {
      const std::string part = text.substr(0, cut);
      ASSERT_EQ(DecryptLine(part, Table()), oracle::DecryptLine(part, Table())) << cut;
    }
    ASSERT_EQ(DecryptLine(text, Table()), oracle::DecryptLine(text, Table()));
  }
}

TEST_P(LineKernelsTest, WritesNothingBeyondTheLine) {
  // The kernels work in steps of 32 and 64: the bytes after a line's output stay untouched.
  std::mt19937 gen(31);
  for (std::size_t length = 0; length <= 200; ++length) {
    const std::string line = RepertoireLine(gen, length);
    std::string out(CipherLineLength(length) + 80, '#');
    EncryptLineTo(line, Table(), 5, out.data());
    ASSERT_EQ(out.substr(CipherLineLength(length)), std::string(80, '#')) << length;
    const std::string cipher = out.substr(0, CipherLineLength(length));
    std::string plain(length + 80, '#');
    DecryptLineTo(cipher, Table(), plain.data());
    ASSERT_EQ(plain.substr(0, length), line) << length;
    ASSERT_EQ(plain.substr(length), std::string(80, '#')) << length;
  }
}

// The lines of a batch, each kept in its own string, and the batch's views of them.
struct Batch {
  void Add(std::string text, int header = 0) {
    texts.push_back(std::move(text));
    headers.push_back(header);
  }
  std::vector<BatchLine> Lines() const {
    std::vector<BatchLine> lines;
    for (std::size_t k = 0; k < texts.size(); ++k) lines.push_back({texts[k], headers[k]});
    return lines;
  }
  std::vector<std::string> texts;
  std::vector<int> headers;
};

using BatchFunction = char* (*)(std::span<const BatchLine>, const AlphabetTable&, std::string_view,
                                char*);

// What `function` writes for `lines` with `line_end`, checked to end where it says and to
// write nothing beyond `expected_size` bytes.
std::string RunBatch(BatchFunction function, const std::vector<BatchLine>& lines,
                     std::string_view line_end, std::size_t expected_size) {
  std::string out(expected_size + 100, '#');
  const char* const end = function(lines, Table(), line_end, out.data());
  EXPECT_EQ(end, out.data() + expected_size);
  EXPECT_EQ(out.substr(expected_size), std::string(100, '#'));
  out.resize(expected_size);
  return out;
}

// The usual line ends, one byte and none, and a longer one: each is written its own way.
const std::string_view kLineEnds[] = {"\r\n", "", "\n", "<end>\r\n"};

TEST_P(LineKernelsTest, EncryptBatchesOfMixedLinesAsTheStepByStepRendering) {
  std::mt19937 gen(37);
  // Every header number, every length from 0 to 300 in shuffled order, any bytes (NUL, CR and
  // LF among them) or repertoire characters, and every byte value at many places.
  Batch batch;
  std::vector<std::size_t> lengths;
  for (std::size_t length = 0; length <= 300; ++length) lengths.push_back(length);
  std::shuffle(lengths.begin(), lengths.end(), gen);
  for (std::size_t k = 0; k < lengths.size(); ++k) {
    const int header = static_cast<int>(k % kHeaderNumbers);
    batch.Add(k % 2 ? AnyBytes(gen, lengths[k]) : RepertoireLine(gen, lengths[k]), header);
  }
  for (int header = 0; header < kHeaderNumbers; header += 3) {
    batch.Add(EveryByte(header), (header * 5) % kHeaderNumbers);
  }
  for (const std::string_view line_end : kLineEnds) {
    std::string expected;
    for (std::size_t k = 0; k < batch.texts.size(); ++k) {
      expected += oracle::EncryptLine(batch.texts[k], Table(), batch.headers[k]);
      expected += line_end;
    }
    ASSERT_EQ(RunBatch(EncryptLinesTo, batch.Lines(), line_end, expected.size()), expected)
        << "line end of " << line_end.size() << " bytes";
  }
}

TEST_P(LineKernelsTest, DecryptBatchesOfRealAndDamagedLinesAsTheStepByStepRendering) {
  std::mt19937 gen(41);
  Batch batch;
  for (int header = 0; header < kHeaderNumbers; ++header) {
    // Real cipher lines under every header, each followed by a damaged one, so that a line read
    // with the header number of its neighbour would show.
    const std::string cipher =
        oracle::EncryptLine(AnyBytes(gen, gen() % 301), Table(), (header * 7) % kHeaderNumbers);
    batch.Add(cipher);
    std::string damaged = cipher;
    switch (header % 5) {
      case 0:  // any bytes
        damaged = AnyBytes(gen, gen() % 310);
        break;
      case 1:  // too short to hold a pair
        damaged = cipher.substr(0, static_cast<std::size_t>(header % 6));
        break;
      case 2:  // odd length
        damaged.insert(damaged.size() / 2, 1, 'x');
        break;
      case 3:  // a header key that names no entry
        damaged = damaged.substr(1);
        break;
      default:  // pairs that no character gives
        for (std::size_t k = 3; k + 1 < damaged.size(); k += 2) damaged[k + gen() % 2] = '\t';
    }
    batch.Add(damaged);
  }
  batch.Add(EncryptLine(EveryByte(9), Table(), 100));
  for (const std::string_view line_end : kLineEnds) {
    std::string expected;
    for (const std::string& text : batch.texts) {
      expected += oracle::DecryptLine(text, Table());
      expected += line_end;
    }
    ASSERT_EQ(RunBatch(DecryptLinesTo, batch.Lines(), line_end, expected.size()), expected)
        << "line end of " << line_end.size() << " bytes";
  }
}

TEST_P(LineKernelsTest, BatchesOfLinesBackToBackInOneBuffer) {
  // As the file commands hold them: the lines one after the other in one text, and the results
  // one after the other in one buffer, so that a line's work next to its neighbours' shows.
  std::mt19937 gen(43);
  std::string text;
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (int k = 0; k < 400; ++k) {
    const std::size_t length = gen() % 160;
    spans.push_back({text.size(), length});
    text += RepertoireLine(gen, length);
  }
  std::vector<BatchLine> lines;
  std::string expected;
  for (std::size_t k = 0; k < spans.size(); ++k) {
    const int header = static_cast<int>(gen() % kHeaderNumbers);
    lines.push_back({std::string_view(text).substr(spans[k].first, spans[k].second), header});
    expected += oracle::EncryptLine(lines.back().text, Table(), header) + "\r\n";
  }
  const std::string encrypted = RunBatch(EncryptLinesTo, lines, "\r\n", expected.size());
  ASSERT_EQ(encrypted, expected);
  std::vector<BatchLine> cipher_lines;
  for (std::size_t at = 0; at < encrypted.size();) {
    const std::size_t end = encrypted.find('\r', at);
    cipher_lines.push_back({std::string_view(encrypted).substr(at, end - at)});
    at = end + 2;
  }
  ASSERT_EQ(RunBatch(DecryptLinesTo, cipher_lines, "", text.size()), text);
}

#if defined(__unix__)
TEST_P(LineKernelsTest, ReadNothingBeyondALineThatEndsAPage) {
  // As the last line of a block can: its last byte the last readable one.
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* const mapped =
      mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  auto* const memory = static_cast<char*>(mapped);
  ASSERT_EQ(mprotect(memory + page, page, PROT_NONE), 0);
  std::mt19937 gen(47);
  for (std::size_t length = 0; length <= 320; ++length) {
    const std::string line = AnyBytes(gen, length);
    const int header = static_cast<int>(length % kHeaderNumbers);
    char* const at = memory + page - length;
    std::memcpy(at, line.data(), length);
    const std::string expected = oracle::EncryptLine(line, Table(), header);
    const std::vector<BatchLine> lines = {{std::string_view(at, length), header}};
    ASSERT_EQ(RunBatch(EncryptLinesTo, lines, "", expected.size()), expected) << length;
    if (expected.size() <= page) {
      char* const cipher = memory + page - expected.size();
      std::memcpy(cipher, expected.data(), expected.size());
      const std::vector<BatchLine> cipher_lines = {{std::string_view(cipher, expected.size())}};
      ASSERT_EQ(RunBatch(DecryptLinesTo, cipher_lines, "", length),
                oracle::DecryptLine(expected, Table()))
          << length;
    }
  }
  munmap(mapped, 2 * page);
}
#endif

TEST_P(LineKernelsTest, AnEmptyBatchWritesNothing) {
  for (const BatchFunction function : {EncryptLinesTo, DecryptLinesTo}) {
    for (const std::string_view line_end : kLineEnds) {
      EXPECT_EQ(RunBatch(function, {}, line_end, 0), "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryRunnableKernel, LineKernelsTest, ::testing::ValuesIn(Runnable()),
                         [](const auto& param_info) {
                           return std::string(param_info.param->name);
                         });

}  // namespace
}  // namespace linecipher
