// Reads the version record and the icon back from a built Windows program: it must carry the
// project's version and copyright.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "linecipher_version.h"

namespace {

// Both counters are printed at the end; only `failures` decides the exit code.
int failures = 0;
int passes = 0;

void Check(const char* what, bool ok) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
  // Unlike the other test programs' checks, this one also counts the passes.
  ok ? ++passes : ++failures;
}

constexpr WORD kVersion[] = {LINECIPHER_VERSION_NUMBERS};
static_assert(sizeof kVersion / sizeof kVersion[0] == 4, "a Windows version has four numbers");
constexpr DWORD kVersionMS = (DWORD{kVersion[0]} << 16) | kVersion[1];
constexpr DWORD kVersionLS = (DWORD{kVersion[2]} << 16) | kVersion[3];

// A string of the record's Russian, code page 1251 block, or an empty string if it is missing.
std::wstring RecordString(const std::vector<char>& record, const wchar_t* name) {
  wchar_t* value = nullptr;
  UINT length = 0;
  // The block name is the language 0419 followed by the code page 04E3 (1251) in hex, matching the
  // translation checked in wmain.
  const std::wstring path = std::wstring(L"\\StringFileInfo\\041904E3\\") + name;
  // A missing block or value gives an empty string, so the equality checks that use it fail rather
  // than crash.
  if (!::VerQueryValueW(record.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) ||
      !value)
    return {};
  return value;
}

#pragma pack(push, 2)
// Packed to 2 so that each entry takes 14 bytes, as entries are laid out in a group-icon resource
// with no padding before `bytes`.
struct GroupIconEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bits;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // A wrong argument count exits with 2 before any check is printed.
  if (argc != 2) return 2;
  const wchar_t* program = argv[1];
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(program, &ignored);
  Check("the program has a version record", size > 0);
  if (size == 0) return 1;
  std::vector<char> record(size);
  ::GetFileVersionInfoW(program, 0, size, record.data());

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ::VerQueryValueW(record.data(), L"\\", reinterpret_cast<void**>(&fixed), &length);
  Check("file version is the project version",
        fixed && fixed->dwFileVersionMS == kVersionMS && fixed->dwFileVersionLS == kVersionLS);
  Check("product version is the project version", fixed &&
                                                      fixed->dwProductVersionMS == kVersionMS &&
                                                      fixed->dwProductVersionLS == kVersionLS);

  WORD* translation = nullptr;
  ::VerQueryValueW(record.data(), L"\\VarFileInfo\\Translation",
                   reinterpret_cast<void**>(&translation), &length);
  // At least 4 bytes means one language and code page pair of two WORDs.
  Check("translation Russian, code page 1251",
        translation && length >= 4 && translation[0] == 0x0419 && translation[1] == 1251);

  Check("string block 041904E3 with the project version as file version",
        RecordString(record, L"FileVersion") == L"" LINECIPHER_VERSION);
  Check("product version string",
        RecordString(record, L"ProductVersion") == L"" LINECIPHER_VERSION);
  Check("copyright of the project",
        RecordString(record, L"LegalCopyright") == L"" LINECIPHER_COPYRIGHT);

  // Loaded as a data file, so its resources can be searched without running the program's code.
  HMODULE module = ::LoadLibraryExW(program, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  Check("the version record is in Russian",
        module && ::FindResourceExW(module, MAKEINTRESOURCEW(16), MAKEINTRESOURCEW(1),
                                    MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT)));
  HRSRC group =
      module ? ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)) : nullptr;
  bool sizes_ok = false;
  if (group) {
    const auto* data = static_cast<const WORD*>(::LockResource(::LoadResource(module, group)));
    // The group header is three WORDs; the third is the entry count, and the entries follow at the
    // sixth byte.
    const WORD count = data[2];
    const auto* entries = reinterpret_cast<const GroupIconEntry*>(data + 3);
    bool has16 = false;
    bool has32 = false;
    for (WORD i = 0; i < count; ++i) {
      const bool sixteen_colours = entries[i].colours == 16 && entries[i].bits == 4;
      has16 |= entries[i].width == 16 && sixteen_colours;
      has32 |= entries[i].width == 32 && sixteen_colours;
    }
    // Exactly two entries, one of each size; a third image of any kind fails the check.
    sizes_ok = count == 2 && has16 && has32;
  }
  Check("icon in 16 x 16 and 32 x 32, 16 colours", sizes_ok);
  std::printf("%d passed, %d failed\n", passes, failures);
  return failures == 0 ? 0 : 1;
}
