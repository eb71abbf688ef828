// The pack file: one file on the disk holding the demo's data files, named in a directory.
#include <cstring>

#include "framework/file.h"
#include "framework/system.h"

sFile PackFile;
bool PackActive = false;
int32_t PackEntryCount = 0;
sPackEntry* PackDirectory = nullptr;

namespace {

constexpr int32_t kHeaderBytes = 16;   // "PACK", two reserved words, the count
constexpr int32_t kSmallestEntry = 9;  // length, offset and an empty name
constexpr int32_t kTrailerBytes = 4;

// Bytes the file cannot deliver read as zeros.
bool ReadTag(sFile& file, const char* tag) {
  char b[4] = {};
  file.Read(b, 4);
  return std::memcmp(b, tag, 4) == 0;
}

uint32_t ReadWord(sFile& file) {
  uint8_t b[4] = {};
  file.Read(b, 4);
  return b[0] | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// What is wrong with a file that does not start like a pack file.
const char* WhyNoPack(const sFile& file) {
  if (file.Size() == 0) return "the file is empty";
  if (file.PastEnd()) return "the file is cut short";
  return "it is not a pack file (it does not start with \"PACK\")";
}

void Fold(char* name) {
  for (; *name; name++) {
    if (*name >= 'A' && *name <= 'Z') *name = char(*name - 'A' + 'a');
    if (*name == '\\') *name = '/';
  }
}

}  // namespace

void OpenPackFile(const char* name) {
  PackFile.Open(name, 1);
  if (!ReadTag(PackFile, "PACK")) {
    PackFile.ReportFault(WhyNoPack(PackFile));
    Fatal("Illegal Packfile");
  }
  int64_t fileSize = PackFile.Size();
  // A header cut short would read as a pack of no entries.
  if (fileSize < kHeaderBytes) {
    PackFile.ReportFault("the file is cut short");
    Fatal("Illegal Packfile");
  }
  ReadWord(PackFile);
  ReadWord(PackFile);
  int32_t count = int32_t(ReadWord(PackFile));
  if (count < 0) {
    PackFile.ReportFault("damaged");
    Fatal("Illegal Packfile");
  }
  PackEntryCount = count;
  if (count == 0) return;

  // A directory that cannot fit in the file runs into its end, and then the trailer is never
  // "pack": say so now instead of reading (and allocating) for entries that are not there. A
  // count beyond even a byte per entry is no cut directory but a damaged one.
  if (count > (fileSize - kHeaderBytes - kTrailerBytes) / kSmallestEntry) {
    PackEntryCount = 0;
    PackFile.ReportFault(count > fileSize ? "damaged" : "the file is cut short");
    Fatal("Illegal Fastfile");
  }

  PackDirectory = new sPackEntry[count];
  for (int32_t i = 0; i < count; i++) {
    sPackEntry& entry = PackDirectory[i];
    entry.length = ReadWord(PackFile);
    entry.offset = int32_t(ReadWord(PackFile));
    PackFile.ReadString(entry.name, sizeof entry.name);
    Fold(entry.name);
  }
  if (!ReadTag(PackFile, "pack")) {
    PackFile.ReportFault();
    Fatal("Illegal Fastfile");
  }
  PackActive = true;
}

void ResetPackFile() {
  PackActive = false;
  PackFile.Close();
  delete[] PackDirectory;
  PackDirectory = nullptr;
  PackEntryCount = 0;
}
