// The recording side of varnelle-capture. The null host hands it every frame shown and every
// byte of sound played; it keeps show time by counting frames (frame k is at k / fps, since the
// virtual clock moves on by one frame's time after each frame), writes the frames asked for,
// tells the show to end after the last one and, at the end, writes the sound over the frames.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host/null/host_null.h"
#include "tools/capture/capture_options.h"
#include "tools/capture/png_writers.h"
#include "tools/capture/progress.h"

// What the recorder asks of the machine the show runs on.
class sRecorderHost {
 public:
  virtual ~sRecorderHost() = default;
  virtual void AdvanceClock(int64_t microseconds) = 0;
  virtual void EndShow() = 0;    // the scripted Escape
  virtual void PumpAudio() = 0;  // lets the sound catch up with the clock
};

// What Finish says when a quit signal ended the recording.
constexpr const char* kInterrupted = "interrupted";

// The format of the silence written when the show played no sound: the music's.
constexpr sHostAudioFormat kSilentFormat = {44100, 2, 16};

class sRecorder {
 public:
  // Raw frames go to rawOut when the options ask for raw; rawName says where that is, for the
  // message when it cannot be written. PNG files are written by pngThreads writers.
  sRecorder(const sCaptureOptions& options, sRecorderHost& host, FILE* rawOut,
            std::string rawName = "standard output", int pngThreads = 1);
  ~sRecorder();

  // Keeps the progress line up to date; null for none.
  void ShowProgress(sProgress* progress) { progress_ = progress; }
  // When no sound was heard, Finish writes silence as the sound (kSilentFormat); else none.
  void WriteSilenceWhenUnheard() { silenceWhenUnheard_ = true; }

  // One frame shown; called on the showing thread.
  void Frame(const sNullFrame& frame);
  // Bytes that a voice played; any thread. Only the first voice heard is kept.
  void Audio(HostVoice voice, const sHostAudioFormat& format, const uint8_t* bytes, int32_t count);

  // After the show has ended: waits for the PNG files and, when the options name a folder,
  // writes the sound over the frames written (see WriteSilenceWhenUnheard). False, with the
  // reason, when a frame asked for was not written (kInterrupted after a quit signal).
  bool Finish(std::string& error);

  // Show time of frame k, in microseconds.
  int64_t FrameTime(int64_t k) const;
  int64_t FramesWritten() const { return written_; }

 private:
  // The files the frame at this show time goes to: none, one, or for stills several.
  std::vector<std::string> Names(int64_t time);
  // One frame under each of the names (all of them file names, or as many raw copies).
  void Write(const sNullFrame& frame, const std::vector<std::string>& names);
  // Show time of the last frame wanted, in microseconds.
  int64_t EndTime() const;

  sCaptureOptions options_;
  sRecorderHost& host_;
  FILE* rawOut_;
  std::string rawName_;
  std::unique_ptr<sPngWriters> png_;  // made with the first file
  int pngThreads_;
  sProgress* progress_ = nullptr;
  int64_t seen_ = 0;  // frames shown so far
  int64_t written_ = 0;
  size_t nextStill_ = 0;  // the next of options_.at to write
  bool ended_ = false;
  int64_t firstFrame_ = -1, lastFrame_ = -1;  // of the frames written
  std::string failure_;
  bool anyWritten_ = false;
  sNullFrame lastWritten_;
  std::vector<uint8_t> rgb_;                        // the last frame written, raw
  std::shared_ptr<sPngWriters::sPicture> picture_;  // the same as a picture

  std::mutex soundLock_;
  bool silenceWhenUnheard_ = false;
  bool silent_ = false;  // no voice was heard: the sound written is silence
  HostVoice voice_ = 0;
  sHostAudioFormat format_{};
  std::vector<uint8_t> sound_;  // from show time 0, as played
};
