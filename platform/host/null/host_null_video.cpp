// The null host's video service: no screen; every frame shown is kept as the last one and
// handed to the sink, if there is one.
#include <cstring>
#include <mutex>

#include "platform/host/host.h"
#include "platform/host/null/host_null.h"

namespace {

// Keeps the state of a display that exists only in memory, in one process-wide record whose mutex
// guards each field. HostShowFrame copies the caller's pixels into it under the lock, then calls
// the sink with the lock released. The Null functions read that state by copying it out, set the
// sink, or put everything back to the start.
struct sNullVideo {
  std::mutex mutex;
  sNullFrame last;
  int64_t shown = 0;
  NullFrameSink sink = nullptr;
  void* sinkContext = nullptr;
  int32_t width = 0, height = 0, bitsPerPixel = 0;
};

// Built on the first call, so it is ready even for callers that run during static initialisation.
sNullVideo& Video() {
  static sNullVideo video;
  return video;
}

}  // namespace

void HostSetDisplayMode(int32_t width, int32_t height, int32_t bitsPerPixel) {
  sNullVideo& video = Video();
  std::lock_guard<std::mutex> hold(video.mutex);
  // A depth of 0 means no mode is set: 640 x 480 x 0 reads back as 0, 0, 0.
  video.width = bitsPerPixel ? width : 0;
  video.height = bitsPerPixel ? height : 0;
  video.bitsPerPixel = bitsPerPixel;
}

void HostShowFrame(const sHostFrame& frame) {
  sNullVideo& video = Video();
  NullFrameSink sink;
  void* context;
  {
    std::lock_guard<std::mutex> hold(video.mutex);
    sNullFrame& last = video.last;
    last.width = frame.width;
    last.height = frame.height;
    last.bitsPerPixel = frame.bitsPerPixel;
    last.redMask = frame.redMask;
    last.greenMask = frame.greenMask;
    last.blueMask = frame.blueMask;
    // Rows are stored without padding: 640 pixels at 16 bits take 1280 bytes, even if the source
    // pitch is larger.
    const size_t rowBytes = size_t(frame.width) * size_t(frame.bitsPerPixel / 8);
    last.pitch = int32_t(rowBytes);
    last.pixels.resize(rowBytes * size_t(frame.height));
    for (int32_t y = 0; y < frame.height; y++)
      std::memcpy(last.pixels.data() + y * rowBytes, frame.pixels + size_t(y) * frame.pitch,
                  rowBytes);
    // Cleared otherwise, so that the colours of an earlier 8-bit frame don't linger.
    if (frame.bitsPerPixel == 8 && frame.palette)
      std::memcpy(last.palette, frame.palette, sizeof last.palette);
    else
      std::memset(last.palette, 0, sizeof last.palette);
    last.number = ++video.shown;
    // Taken as a pair under the lock but called after it: a sink that calls NullShownFrame would
    // otherwise deadlock on the mutex.
    sink = video.sink;
    context = video.sinkContext;
  }
  // The frame stays as it is while the sink runs: only this thread shows frames.
  if (sink) sink(video.last, context);
}

bool NullShownFrame(sNullFrame& out) {
  sNullVideo& video = Video();
  std::lock_guard<std::mutex> hold(video.mutex);
  // Before the first frame, out is left untouched.
  if (video.shown == 0) return false;
  out = video.last;
  return true;
}

int64_t NullShownFrameCount() {
  sNullVideo& video = Video();
  std::lock_guard<std::mutex> hold(video.mutex);
  return video.shown;
}

void NullSetFrameSink(NullFrameSink sink, void* context) {
  sNullVideo& video = Video();
  std::lock_guard<std::mutex> hold(video.mutex);
  video.sink = sink;
  video.sinkContext = context;
}

void NullDisplayMode(int32_t& width, int32_t& height, int32_t& bitsPerPixel) {
  sNullVideo& video = Video();
  std::lock_guard<std::mutex> hold(video.mutex);
  width = video.width;
  height = video.height;
  bitsPerPixel = video.bitsPerPixel;
}

// Not to be called while a sink runs, since the sink reads the last frame without the lock.
void NullResetVideo() {
  sNullVideo& video = Video();
  std::lock_guard<std::mutex> hold(video.mutex);
  video.last = sNullFrame{};
  video.shown = 0;
  video.sink = nullptr;
  video.sinkContext = nullptr;
  video.width = video.height = video.bitsPerPixel = 0;
}
