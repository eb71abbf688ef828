// libFuzzer target of the pack file reader: the input is a pack file ("PACK", directory, "pack",
// members). On a worker thread it is opened as the demo opens "k19.dat", then every member is
// opened through the directory and read to its end, and members that are pictures are loaded as
// bitmaps. A malformed pack ends the worker through Fatal; pack mode is put back after each
// input.
#include <cstring>

#include "framework/bitmap.h"
#include "framework/file.h"
#include "fuzz/file_fuzz_support.h"

namespace {

constexpr int32_t kMembersRead = 16;  // of a directory that may hold thousands
constexpr int32_t kLargestRead = 1 << 16;

DWORD WINAPI ReadPack(LPVOID) {
  OpenPackFile(fuzz::InputPath().c_str());
  if (!PackActive) return 0;
  static uint8_t bytes[kLargestRead];
  for (int32_t i = 0; i < PackEntryCount && i < kMembersRead; i++) {
    const sPackEntry& entry = PackDirectory[i];
    sFile member;
    member.Open(entry.name, 1);
    const uint32_t length = entry.length < kLargestRead ? entry.length : kLargestRead;
    member.Read(bytes, int32_t(length));
    member.Close();
    const size_t nameLength = std::strlen(entry.name);
    if (nameLength > 4 && std::strcmp(entry.name + nameLength - 4, ".scl") == 0 &&
        fuzz::SmallEnoughPicture(bytes, length)) {
      sBitmap picture;
      picture.Load(entry.name);
    }
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteInput(data, size);
  fuzz::RunOnWorker(ReadPack, nullptr);
  ResetPackFile();
  PendingMessage[0] = 0;
  return 0;
}
