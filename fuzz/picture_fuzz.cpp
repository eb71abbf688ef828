// libFuzzer target of the bitmap file reader: the input is a bitmap file ("BMAP" ... "bmap"),
// loaded by name on a worker thread the way the demo loads its pictures. A malformed file ends
// the worker through an assertion; every read of the result must stay inside the bitmap.
#include "framework/bitmap.h"
#include "fuzz/file_fuzz_support.h"

namespace {

DWORD WINAPI LoadPicture(LPVOID) {
  sBitmap picture;
  picture.Load(fuzz::InputPath().c_str());
  // Touch every pixel of every level: a size the reader got wrong shows up here.
  uint32_t sum = 0;
  for (int32_t level = 0; level < picture.levels; level++)
    for (int32_t y = 0; y < (picture.height >> level); y++)
      for (int32_t x = 0; x < (picture.width >> level); x++) sum += picture.GetPixel(x, y, level);
  return sum == 0xFFFFFFFFu;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz::SmallEnoughPicture(data, size)) return -1;  // not kept in the corpus
  fuzz::WriteInput(data, size);
  fuzz::RunOnWorker(LoadPicture, nullptr);
  PendingMessage[0] = 0;
  return 0;
}
