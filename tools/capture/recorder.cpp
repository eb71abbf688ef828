#include "tools/capture/recorder.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "platform/host/quit_signals.h"
#include "tools/capture/frame_rgb.h"
#include "tools/capture/wav_file.h"
#include "tools/mkpictures/png_file.h"

sRecorder::sRecorder(const sCaptureOptions& options, sRecorderHost& host, FILE* rawOut,
                     std::string rawName, int pngThreads)
    : options_(options),
      host_(host),
      rawOut_(rawOut),
      rawName_(std::move(rawName)),
      pngThreads_(pngThreads) {}

sRecorder::~sRecorder() = default;

int64_t sRecorder::FrameTime(int64_t k) const {
  // Rounded from the frame count each time, so that the steps never drift.
  return std::llround(double(k) * 1e6 / options_.fps);
}

std::vector<std::string> sRecorder::Names(int64_t time) {
  std::vector<std::string> names;
  char text[32];
  if (!options_.at.empty()) {
    for (; nextStill_ < options_.at.size(); nextStill_++) {
      const int64_t still = options_.at[nextStill_];
      if (still * 1000 > time) break;
      std::snprintf(text, sizeof text, "%06lld.png", static_cast<long long>(still));
      names.push_back(text);
    }
  } else if (time >= options_.from * 1000 && time < options_.to * 1000) {
    std::snprintf(text, sizeof text, "frame-%05lld.png", static_cast<long long>(written_));
    names.push_back(text);
  }
  return names;
}

void sRecorder::Write(const sNullFrame& frame, const std::vector<std::string>& names) {
  // Much of the show stands still for seconds: a frame like the one written before is neither
  // converted nor compressed again.
  const bool again = anyWritten_ && SameFrame(frame, lastWritten_);
  if (options_.raw && !again) {
    // Most frames change only some rows: the others keep their colours from the last one.
    if (anyWritten_)
      FrameToRgb(frame, lastWritten_, rgb_);
    else
      FrameToRgb(frame, rgb_);
  }
  if (!again) lastWritten_ = frame;
  anyWritten_ = true;
  if (options_.raw) {
    for (size_t i = 0; i < names.size(); i++)
      if (std::fwrite(rgb_.data(), 1, rgb_.size(), rawOut_) != rgb_.size())
        throw std::runtime_error("cannot write the frames to " + rawName_ + ": " +
                                 std::strerror(errno));
    return;
  }
  if (!png_) png_ = std::make_unique<sPngWriters>(pngThreads_);
  if (!again) picture_ = std::make_shared<sPngWriters::sPicture>(FrameToPicture(frame));
  for (const std::string& name : names) png_->Write(options_.out + "/" + name, picture_);
}

void sRecorder::Frame(const sNullFrame& frame) {
  const int64_t k = seen_++;
  const int64_t time = FrameTime(k);
  // Asked to end: nothing more is written, and the show ends as after the last frame.
  if (!ended_ && QuitSignal()) {
    failure_ = kInterrupted;
    ended_ = true;
    host_.EndShow();
  }
  if (!ended_) {
    try {
      const std::vector<std::string> names = Names(time);
      if (!names.empty()) {
        Write(frame, names);
        if (firstFrame_ < 0) firstFrame_ = k;
        lastFrame_ = k;
        written_ += int64_t(names.size());
      }
      if (png_ && failure_.empty()) failure_ = png_->Failure();
    } catch (const std::exception& e) { failure_ = e.what(); }
    const bool last = options_.at.empty() ? FrameTime(k + 1) >= options_.to * 1000
                                          : nextStill_ >= options_.at.size();
    if (last || !failure_.empty()) {
      ended_ = true;
      host_.EndShow();
    }
    if (progress_) progress_->Update(written_, seen_, FrameTime(k + 1), EndTime());
  }
  host_.AdvanceClock(FrameTime(k + 1) - time);
  host_.PumpAudio();
}

void sRecorder::Audio(HostVoice voice, const sHostAudioFormat& format, const uint8_t* bytes,
                      int32_t count) {
  std::lock_guard<std::mutex> hold(soundLock_);
  if (!voice_) {
    voice_ = voice;
    format_ = format;
  }
  if (voice == voice_) sound_.insert(sound_.end(), bytes, bytes + count);
}

int64_t sRecorder::EndTime() const {
  return (options_.at.empty() ? options_.to : options_.at.back()) * 1000;
}

bool sRecorder::Finish(std::string& error) {
  if (png_) {
    png_->Drain();
    if (failure_.empty()) failure_ = png_->Failure();
  }
  if (progress_) progress_->Done();
  if (!failure_.empty()) {
    error = failure_;
    return false;
  }
  if (!ended_) {
    error =
        "the show ended after " + std::to_string(seen_) + " frames, before the last frame wanted";
    return false;
  }
  std::lock_guard<std::mutex> hold(soundLock_);
  if (options_.out.empty() || written_ == 0) return true;
  // A show that played no sound (no music file, no sound device) was silent: its sound.wav is
  // silence, as long as the recording, in the music's own format, when the program asks.
  if (!voice_ && !silenceWhenUnheard_) return true;
  if (!voice_) {
    format_ = kSilentFormat;
    const int64_t frameBytes = format_.channels * format_.bits / 8;
    const int64_t from = options_.at.empty() ? FrameTime(firstFrame_) : 0;
    const int64_t frames = int64_t(double(FrameTime(lastFrame_ + 1)) * format_.rate / 1e6) -
                           int64_t(double(from) * format_.rate / 1e6);
    sound_.assign(size_t(std::max<int64_t>(frames, 0) * frameBytes), 0);
    silent_ = true;
  }
  // The sound over the frames written: from the first one (from show time 0 for stills) to the
  // end of the last. It started with the first frame, at show time 0.
  const int64_t frameBytes = format_.channels * format_.bits / 8;
  auto offset = [&](int64_t time) {
    int64_t frames = int64_t(double(time) * format_.rate / 1e6);
    return std::min<int64_t>(frames * frameBytes, int64_t(sound_.size()));
  };
  const int64_t begin = silent_ ? 0 : offset(options_.at.empty() ? FrameTime(firstFrame_) : 0);
  const int64_t end = silent_ ? int64_t(sound_.size()) : offset(FrameTime(lastFrame_ + 1));
  try {
    WriteWav(options_.out + "/sound.wav", format_, sound_.data() + begin, size_t(end - begin));
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  return true;
}
