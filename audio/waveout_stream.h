// sWaveOutStream: the sound card as a sequential writer of 8- or 16-bit PCM, through waveOut.
//
//     sWaveOutStream out;
//     if (out.Open(44100, 1, 1, 4608, 32) != 0) { ...no sound... }
//     out.Write(pcm, bytes);      // waits for a free buffer while all are queued
//     out.Close();                // waits until every queued buffer has played
//
// Written bytes fill a ring of equal buffers, allocated once at Open; a buffer goes to the
// device only when it is full, so the bytes of a last, partly filled buffer are not played.
// Finished buffers are found by polling their done flags while writing (every 20 ms) and while
// draining at Close (every 50 ms). kControlSetBlocking and kControlSetDrain (below) set whether
// Write waits and whether Close drains.
#pragma once

#include "audio/stream.h"

struct WAVEHDR;
struct WaveOutObject;

enum : uint32_t {
  kControlSetBlocking = 38,  // 1: Write waits for a free buffer; 0: it takes what fits
  kControlBlocking = 39,
  kControlSetDrain = 40,  // negative: Close waits for the queued buffers; else it stops at once
  kControlDrain = 41,
};

class sWaveOutStream : public sStream {
 public:
  sWaveOutStream() = default;
  ~sWaveOutStream() override;

  // rate in sample frames per second; stereo != 0: 2 channels; sixteenBit != 0: 16-bit
  // samples; frames per buffer; count of buffers. 0, or -1 without memory or without a device.
  int Open(int rate, int stereo, int sixteenBit, int frames, int count);

  using sStream::Control;
  int Control(uint32_t code, void* pointer, int value) override;

 protected:
  int DoClose() override;
  int DoWrite(const void* buffer, int count) override;

 private:
  void ReleaseRing();

  WaveOutObject* device = nullptr;
  int32_t bufferBytes = 0;
  int32_t bufferCount = 0;
  WAVEHDR* headers = nullptr;
  uint8_t* data = nullptr;
  int32_t current = 0;      // the buffer being filled
  int32_t currentFill = 0;  // 0: none is being filled
  int32_t drain = -1;
  int32_t blocking = 1;
};
