// varnelle_audio.cpp: the C interface over sMpegStream: the handle, its inputs, reading with
// the events of push mode and format changes, 64-bit positions, and what the stream knows.
#include "audio/varnelle_audio.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "audio/memory_stream.h"
#include "audio/mpeg.h"
#include "audio/mpeg_frame.h"
#include "audio/varnelle_audio_input.h"
#include "audio/varnelle_audio_tags.h"

namespace {

// The decoder stream, read and sought through the base while its 32-bit byte position holds,
// and past that straight through the device operations (the decoder counts in 64 bits): the
// handle's positions are 64-bit sample frames. Seeks reach back within the base's positions.
class sVaMpegStream final : public sMpegStream {
 public:
  int ReadPcm(void* buffer, int count) {
    if (!beyond && int64_t(Control(kControlPosition)) + count <= INT32_MAX)
      return Read(buffer, count);
    beyond = true;
    return DoRead(buffer, count);
  }
  int32_t SeekPcm(int32_t target) {
    beyond = false;
    return Seek(target);
  }
  // Past the base's positions: a format change there ends the output, since going on needs
  // the position it happened at.
  bool Beyond() const { return beyond; }
  void Opened() { beyond = false; }

 private:
  bool beyond = false;
};

// An ID3v2 tag larger than this is passed over unread (the decoder skips it all the same).
constexpr int64_t kLargestTag = 64 << 20;
// Push mode opens the decoder once this much follows the ID3v2 tag (or the input has ended),
// doubling up to kLargestOpenMargin while the decoder finds too little to open on.
constexpr size_t kOpenMargin = 16384;
constexpr size_t kLargestOpenMargin = 1 << 20;
// A LAME tag's delay is 12 bits, and the decoder's own 529 samples come on top.
constexpr int kLongestLeadIn = 4095 + 529;

enum class eInput { kNone, kMemory, kCallbacks, kPush };

}  // namespace

struct va_decoder {
  // Settings.
  unsigned flags = VA_DEFAULTS;
  int encoding = VA_INT16;
  int downsample = VA_FULL_RATE;
  int channels = VA_CHANNELS_AS_STREAM;
  float gain = 1.0f;
  bool mixOn = false, bandsOn = false, linesOn = false;
  float mix[9] = {};
  float bands[32] = {};
  float lines[576] = {};

  // The input.
  eInput input = eInput::kNone;
  sMemoryStream memory;
  sVaCallbackStream callbacks;
  sVaPushStream push;
  sVaFile* file = nullptr;
  sVaMpegStream mpeg;

  // The decoding.
  bool decoding = false;  // mpeg is open
  int failure = 0;        // an error that every later read reports
  bool random = false;
  int64_t position = 0;    // the next sample frame
  int64_t endFrames = -1;  // the length, once a read met the end
  int rate = 0, outChannels = 0, frameBytes = 0, blockBytes = 0;
  int formatChanges = 0;
  bool pendingChange = false;  // VA_NEW_FORMAT was returned; the next read goes on
  bool changed = false;        // change holds the last format change met
  va_change change = {};
  // Where the current format began: byte positions of the decoder mix the formats' sizes.
  int64_t formatStartFrame = 0;
  int64_t formatStartByte = 0;
  sVaTags tags;

  // Push mode.
  bool tagChecked = false;
  int64_t tagBytes = 0;
  size_t openMargin = kOpenMargin;
  size_t margin = 0;      // queued bytes that one block can need
  size_t leadMargin = 0;  // the same for the first read, which may skip an encoder delay
  bool firstRead = true;
  bool pushGaveUp = false;  // no audio in what followed a false end: the output has ended
  bool reopening = false;   // opening again behind garbage; the format the output had then:
  int reopenRate = 0, reopenChannels = 0;
};

namespace {

void ApplyShaping(va_decoder* d) {
  d->mpeg.Control(kMpegSetGain, &d->gain, 0);
  d->mpeg.Control(kMpegSetMixMatrix, d->mixOn ? d->mix : nullptr, 0);
  d->mpeg.Control(kMpegSetBandGains, d->bandsOn ? d->bands : nullptr, 0);
  if (d->linesOn) d->mpeg.Control(kMpegSetLineGains, d->lines, 0);
}

bool Shaped(const va_decoder* d) { return d->gain != 1.0f || d->mixOn || d->bandsOn || d->linesOn; }

sStream* InputStream(va_decoder* d) {
  switch (d->input) {
    case eInput::kMemory: return &d->memory;
    case eInput::kCallbacks: return &d->callbacks;
    case eInput::kPush: return &d->push;
    default: return nullptr;
  }
}

void TakeFormat(va_decoder* d, int rate, int channels) {
  d->rate = rate;
  d->outChannels = channels;
  d->frameBytes = (d->encoding == VA_INT16 ? 2 : 4) * channels;
  d->blockBytes = d->frameBytes * (1152 >> d->downsample);
}

// The largest frame the stream's layer, version and rate allow, free format included.
size_t LargestFrame(const sMpegStream& m) {
  const int layer = m.Layer() - 1, version = m.Version(), rate = m.StreamRate();
  if (m.FreeFormat()) return 4096 + 4;
  return size_t(MpegFrameBytes(version, layer, MpegKbps(version, layer, 14), rate, 1));
}

// What push mode holds back: the frames of two blocks and the decoder's own read-ahead.
void SetPushMargins(va_decoder* d) {
  const int samples = d->mpeg.Layer() == 1                        ? 384
                      : d->mpeg.Layer() == 3 && d->mpeg.Version() ? 576
                                                                  : 1152;
  const size_t block = (1152 / samples) * LargestFrame(d->mpeg);
  d->margin = 2 * block + 2 * 2048 + 2048;
  const int delay = std::max(d->mpeg.Tag().delay, 0) + 529;
  d->leadMargin = d->margin + size_t(std::min(delay, kLongestLeadIn) / 1152 + 1) * block;
  d->firstRead = true;
}

int OpenDecoder(va_decoder* d) {
  sVaMpegStream& m = d->mpeg;
  const unsigned f = d->flags;
  m.Control(kMpegSetResync, nullptr, (f & VA_RESYNC) != 0);
  m.Control(kMpegSetXingTag, nullptr, (f & VA_XING_TAG) != 0);
  m.Control(kMpegSetGapless, nullptr, (f & VA_GAPLESS) != 0);
  m.Control(kMpegSetNoTail, nullptr, (f & VA_NO_TAIL) != 0);
  m.Control(kMpegSetFreeFormat, nullptr, (f & VA_FREE_FORMAT) != 0);
  m.Control(kMpegSetModeChanges, nullptr, (f & VA_MODE_CHANGES) != 0);
  m.Control(kMpegSetCheckCrc, nullptr, (f & (VA_CHECK_CRC | VA_DROP_BAD_FRAMES)) != 0);
  m.Control(kMpegSetDropBadFrames, nullptr, (f & VA_DROP_BAD_FRAMES) != 0);
  m.Control(kMpegSetRounding, nullptr, (f & VA_ROUND) != 0);
  // Floats in +-1.0 from the synthesis window itself, not a pass over every sample.
  m.Control(kMpegSetUnitFloats, nullptr, 1);
  static const int kChannels[4] = {kMpegChannelsAsStream, kMpegChannelsMono, kMpegChannelsStereo,
                                   kMpegChannelsMonoInBoth};
  int rate = 0, stereo = 0;
  if (m.Open(InputStream(d), &rate, &stereo, d->encoding == VA_INT16 ? kMpegPcm16 : kMpegFloat32,
             d->downsample, kChannels[d->channels]) != 0)
    return d->callbacks.Failed() ? VA_ERR_READ : VA_ERR_NO_AUDIO;
  m.Opened();
  TakeFormat(d, rate, stereo ? 2 : 1);
  d->random = (m.Flags() & kStreamRandomAccess) != 0;
  d->decoding = true;
  // The open decoded the first block unshaped; decoding it again from the start shapes it too
  // (a seek to another block first: one into the block in hand only moves within it).
  if (Shaped(d)) {
    ApplyShaping(d);
    if (d->random && m.Control(kControlLength) > 2 * d->blockBytes) {
      m.SeekPcm(2 * d->blockBytes);
      m.SeekPcm(0);
    }
  }
  return VA_OK;
}

void ResetState(va_decoder* d) {
  d->decoding = false;
  d->failure = 0;
  d->random = false;
  d->position = 0;
  d->endFrames = -1;
  d->rate = d->outChannels = d->frameBytes = d->blockBytes = 0;
  d->formatChanges = 0;
  d->pendingChange = d->changed = false;
  d->change = va_change{};
  d->formatStartFrame = d->formatStartByte = 0;
  d->tags = sVaTags{};
  d->tagChecked = false;
  d->tagBytes = 0;
  d->openMargin = kOpenMargin;
  d->margin = d->leadMargin = 0;
  d->firstRead = true;
  d->pushGaveUp = false;
  d->reopening = false;
}

void CloseInput(va_decoder* d) {
  d->mpeg.Close();
  d->memory.Close();
  d->callbacks.Close();
  d->push.Close();
  VaCloseFile(d->file);
  d->file = nullptr;
  d->input = eInput::kNone;
  ResetState(d);
}

// Reads count bytes through the callback, as many calls as a pipe needs.
int64_t ReadFully(va_read_fn read, void* user, uint8_t* out, int64_t count) {
  int64_t got = 0;
  while (got < count) {
    const int64_t n = read(user, out + got, size_t(count - got));
    if (n <= 0) break;
    got += std::min(n, count - got);
  }
  return got;
}

// The tags of a callback input. A seekable one is put back at its start; from one that cannot
// seek, what was read is replayed to the decoder.
void ReadCallbackTags(va_decoder* d, va_read_fn read, va_seek_fn seek, int64_t size, void* user) {
  std::vector<uint8_t> head(10);
  head.resize(size_t(ReadFully(read, user, head.data(), 10)));
  const int64_t tagSize = VaId3v2Size(head.data(), head.size());
  if (tagSize > 0 && tagSize <= kLargestTag) {
    head.resize(size_t(tagSize));
    head.resize(size_t(10 + ReadFully(read, user, head.data() + 10, tagSize - 10)));
    VaReadId3v2(head.data(), head.size(), &d->tags);
  }
  if (!seek) {
    d->callbacks.Replay(head.data(), head.size());
    return;
  }
  uint8_t tail[128];
  if (size >= 128 + int64_t(head.size()) && seek(user, size - 128, SEEK_SET) == size - 128 &&
      ReadFully(read, user, tail, 128) == 128)
    VaReadId3v1(tail, &d->tags);
  seek(user, 0, SEEK_SET);
}

int OpenCallbacks(va_decoder* d, va_read_fn read, va_seek_fn seek, int64_t size, void* user) {
  if (seek && size < 0) {
    size = seek(user, 0, SEEK_END);
    if (size < 0 || seek(user, 0, SEEK_SET) != 0) seek = nullptr, size = -1;
  }
  if (seek && size > kVaLargestInput) return VA_ERR_TOO_LARGE;
  if (!seek) size = -1;
  d->input = eInput::kCallbacks;
  d->callbacks.Open(read, seek, size, user);
  ReadCallbackTags(d, read, seek, size, user);
  return OpenDecoder(d);
}

// ---- push mode ----

// Opens the decoder once enough is queued; VA_NEED_MORE until then.
int OpenPush(va_decoder* d) {
  sVaPushStream& p = d->push;
  if (!d->tagChecked) {
    if (p.Queued() < 10 && !p.Ended()) return VA_NEED_MORE;
    d->tagBytes = VaId3v2Size(p.QueuedBytes(), p.Queued());
    if (d->tagBytes > 0 && int64_t(p.Queued()) < d->tagBytes && !p.Ended()) return VA_NEED_MORE;
    if (d->tagBytes > 0 && d->tagBytes <= kLargestTag)
      VaReadId3v2(p.QueuedBytes(), std::min<size_t>(p.Queued(), size_t(d->tagBytes)), &d->tags);
    d->tagChecked = true;
  }
  if (int64_t(p.Queued()) < d->tagBytes + int64_t(d->openMargin) && !p.Ended()) return VA_NEED_MORE;
  p.Mark();
  p.ClearStarved();
  const int opened = OpenDecoder(d);
  const bool starved = p.Starved() && !p.Ended();
  if (opened == VA_OK && !starved) {
    p.Unmark();
    d->tagBytes = 0;  // a later open (after a false end) starts behind it
    SetPushMargins(d);
    return VA_OK;
  }
  if (opened == VA_OK) d->mpeg.Close(), d->decoding = false;
  p.Rewind();
  // Found nothing with everything it wanted in hand: no more input will change that.
  if (!starved || d->openMargin >= kLargestOpenMargin) return VA_ERR_NO_AUDIO;
  d->openMargin *= 2;
  return VA_NEED_MORE;
}

// ---- reading ----

// Internal to the reading loop: the output goes on (a decoder opened again in push mode).
constexpr int kGoOn = 100;

// Push mode opened the decoder again behind garbage: the output goes on, or goes on at a new
// format (an event, as a change in the stream is), or ends there without the events.
int AfterReopen(va_decoder* d) {
  d->reopening = false;
  if (d->rate == d->reopenRate && d->outChannels == d->reopenChannels) return kGoOn;
  if (d->flags & VA_FORMAT_EVENTS) {
    d->change = {-1,
                 d->position,
                 -1,
                 d->mpeg.StreamRate(),
                 d->mpeg.StreamChannels(),
                 d->mpeg.Layer(),
                 d->mpeg.Version(),
                 0};
    d->changed = true;
    d->formatChanges++;
    return VA_NEW_FORMAT;
  }
  d->mpeg.Close();
  d->decoding = false;
  d->pushGaveUp = true;
  d->endFrames = d->position;
  return VA_END;
}

// Output that ended: a format change, a false end in push mode (the decoder met the end of
// what was fed), or the end.
int AtOutputEnd(va_decoder* d) {
  sMpegFormatChange change{};
  if (d->mpeg.Control(kMpegFormatChange, &change, 0) == 1) {
    const bool goOn = (d->flags & VA_FORMAT_EVENTS) && !d->mpeg.Beyond();
    d->change = {change.frame,    d->position,  change.inputOffset, change.rate,
                 change.channels, change.layer, change.version,     !goOn};
    d->changed = true;
    if (goOn) {
      // Told now, gone on at the next read: a seek in between stays in this format.
      const int channels = d->channels == VA_CHANNELS_AS_STREAM
                               ? ((d->flags & VA_KEEP_CHANNELS) ? d->outChannels : change.channels)
                           : d->channels == VA_MONO ? 1
                                                    : 2;
      TakeFormat(d, change.rate >> d->downsample, channels);
      d->pendingChange = true;
      d->formatChanges++;
      return VA_NEW_FORMAT;
    }
  } else if (d->input == eInput::kPush && !d->push.Ended() && !d->pushGaveUp) {
    // The decoder met garbage longer than what was held back and took the end of what was fed
    // for the stream's end: it starts again on what comes next.
    d->reopening = true;
    d->reopenRate = d->rate;
    d->reopenChannels = d->outChannels;
    d->mpeg.Close();
    d->decoding = false;
    d->openMargin = kOpenMargin;
    const int opened = OpenPush(d);
    if (opened == VA_NEED_MORE) return VA_NEED_MORE;
    if (opened == VA_OK) return AfterReopen(d);
    d->reopening = false;
    d->pushGaveUp = true;
  }
  d->endFrames = d->position;
  return VA_END;
}

// One pass: samples until the request is met, the output ends or push mode runs short.
int ReadSamples(va_decoder* d, uint8_t* out, size_t frames, size_t* done) {
  sVaPushStream& p = d->push;
  const bool push = d->input == eInput::kPush;
  const int64_t want =
      int64_t(std::min<size_t>(frames, size_t(INT_MAX / d->frameBytes))) * d->frameBytes;
  int64_t delivered = 0;
  bool ended = false, more = false;
  while (delivered < want) {
    int chunk = int(want - delivered);
    if (push) {
      // Only with the bytes in hand that a block can need, so that no frame is decoded from
      // part of its bytes and no end is taken for the stream's.
      if (!p.Ended() && p.Queued() < (d->firstRead ? d->leadMargin : d->margin)) {
        more = true;
        break;
      }
      chunk = std::min(chunk, d->blockBytes);
    }
    const int got = d->mpeg.ReadPcm(out + delivered, chunk);
    d->firstRead = false;
    if (got > 0) delivered += got;
    if (got < chunk) {
      ended = true;
      break;
    }
  }
  if (d->callbacks.Failed()) d->failure = VA_ERR_READ;
  *done = size_t(delivered / d->frameBytes);
  d->position += int64_t(*done);
  if (*done > 0) return VA_OK;
  if (d->failure) return d->failure;
  if (more) return VA_NEED_MORE;
  return ended ? AtOutputEnd(d) : VA_OK;
}

struct sReadArgs {
  void* samples;
  size_t frames;
  size_t* done;
};

int Read(va_decoder* d, void* argument) {
  const sReadArgs& a = *static_cast<sReadArgs*>(argument);
  if (!a.done) return VA_ERR_ARGUMENT;
  *a.done = 0;
  if (!a.samples && a.frames) return VA_ERR_ARGUMENT;
  if (d->failure) return d->failure;
  if (d->input == eInput::kNone) return VA_ERR_NOT_OPEN;
  if (a.frames == 0) return VA_OK;
  if (d->pendingChange) {
    d->pendingChange = false;
    if (d->mpeg.Control(kMpegContinueFormat, nullptr, (d->flags & VA_KEEP_CHANNELS) != 0) != 0) {
      d->endFrames = d->position;
      return VA_END;
    }
    TakeFormat(d, d->mpeg.OutputRate(), d->mpeg.OutputChannels());  // the shaping stays
    d->formatStartFrame = d->position;
    d->formatStartByte = d->mpeg.Control(kControlPosition);
    if (d->input == eInput::kPush) SetPushMargins(d);
  }
  for (;;) {
    if (!d->decoding) {
      if (d->pushGaveUp) return VA_END;
      const int opened = OpenPush(d);
      if (opened < 0 && d->reopening) {  // nothing more behind the garbage: the output ended
        d->reopening = false;
        d->pushGaveUp = true;
        d->endFrames = d->position;
        return VA_END;
      }
      if (opened < 0) d->failure = opened;
      if (opened != VA_OK) return opened;
      if (d->reopening) {
        const int r = AfterReopen(d);
        if (r != kGoOn) return r;
      }
    }
    const int r = ReadSamples(d, static_cast<uint8_t*>(a.samples), a.frames, a.done);
    if (r != kGoOn) return r;
  }
}

// ---- seeking ----

int Seek(va_decoder* d, void* argument) {
  const int64_t target = *static_cast<int64_t*>(argument);
  if (d->failure) return d->failure;
  if (d->input == eInput::kNone || !d->decoding) return VA_ERR_NOT_OPEN;
  if (target < 0) return VA_ERR_ARGUMENT;
  if (!d->random) return VA_ERR_NOT_SEEKABLE;
  if (d->pendingChange) {  // told, not gone on: the seek stays in this format
    d->pendingChange = false;
    TakeFormat(d, d->mpeg.OutputRate(), d->mpeg.OutputChannels());
  }
  // The decoder seeks within 2^31 bytes of output and, after a change of format, no further
  // back than the change; beyond, and where its length estimate stops short, decoding goes
  // forward from where it lands.
  const int64_t from = std::max(target, d->formatStartFrame) - d->formatStartFrame;
  const int64_t reachable = (INT32_MAX - d->formatStartByte) / d->frameBytes;
  const int64_t reached =
      d->mpeg.SeekPcm(int32_t(d->formatStartByte + std::min(from, reachable) * d->frameBytes));
  d->position = d->formatStartFrame + (reached - d->formatStartByte) / d->frameBytes;
  d->pushGaveUp = false;
  if (d->callbacks.Failed()) return d->failure = VA_ERR_READ;
  std::vector<uint8_t> scratch;
  while (d->position < target) {
    if (scratch.empty()) scratch.resize(size_t(d->blockBytes) * 16);
    const int64_t frames = std::min<int64_t>(target - d->position, 16 * (1152 >> d->downsample));
    const int got = d->mpeg.ReadPcm(scratch.data(), int(frames * d->frameBytes));
    if (got <= 0) break;
    d->position += got / d->frameBytes;
  }
  if (d->callbacks.Failed()) return d->failure = VA_ERR_READ;
  return VA_OK;
}

// ---- what is known ----

// The output length a Xing/Info frame gives, as the decoder cuts it (for input that cannot
// seek, where the decoder has no length to tell).
int64_t TagLength(const va_decoder* d) {
  const sMpegXingTag& tag = d->mpeg.Tag();
  if (!(d->flags & VA_XING_TAG) || tag.frames <= 0) return -1;
  const int spf = d->mpeg.Layer() == 1                        ? 384
                  : d->mpeg.Layer() == 3 && d->mpeg.Version() ? 576
                                                              : 1152;
  const int64_t samples = int64_t(tag.frames) * spf;
  const int ds = d->downsample;
  if ((d->flags & VA_GAPLESS) && tag.delay >= 0 && tag.delay + tag.padding < samples)
    return std::max<int64_t>(0, ((samples - tag.padding + 529) >> ds) - ((tag.delay + 529) >> ds));
  if (d->flags & VA_NO_TAIL) return samples >> ds;
  return (((samples + 1151) / 1152 + 1) * 1152) >> ds;
}

void Info(const va_decoder* d, va_info* info) {
  *info = va_info{};
  const sMpegStream& m = d->mpeg;
  info->layer = m.Layer();
  info->version = m.Version();
  info->stream_rate = m.StreamRate();
  info->stream_channels = m.StreamChannels();
  info->bitrate = m.Bitrate();
  const sMpegXingTag& tag = m.Tag();
  info->vbr = std::strcmp(tag.name, "Xing") == 0;
  info->free_format = m.FreeFormat();
  const int32_t bytes = const_cast<sVaMpegStream&>(d->mpeg).Control(kControlLength);
  const bool exact = (d->flags & VA_XING_TAG) && tag.frames > 0 && d->formatChanges == 0;
  info->length = d->endFrames >= 0                         ? d->endFrames
                 : exact && d->random && bytes < INT32_MAX ? bytes / d->frameBytes
                 : exact                                   ? TagLength(d)
                                                           : -1;
  info->length_estimate = info->length >= 0 ? info->length : d->random ? bytes / d->frameBytes : -1;
  info->delay = tag.delay;
  info->padding = tag.padding;
  std::snprintf(info->tag_name, sizeof info->tag_name, "%s", tag.name);
  std::snprintf(info->encoder, sizeof info->encoder, "%.9s", tag.encoder);
  info->data_start = m.DataStart();
  info->crc_frames = const_cast<sVaMpegStream&>(d->mpeg).Control(kMpegCrcFrames);
  info->crc_failures = const_cast<sVaMpegStream&>(d->mpeg).Control(kMpegCrcMismatches);
  info->format_changes = d->formatChanges;
  info->tag_frames = tag.frames;
  info->seekable = d->random;
}

const char* OrNull(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

void Text(const sVaTagText& t, va_text* out) {
  *out = {OrNull(t.title), OrNull(t.artist), OrNull(t.album),
          OrNull(t.year),  OrNull(t.track),  OrNull(t.comment)};
}

// Every entry point runs its body here: nothing the C++ underneath throws reaches a C caller.
template <class Body>
int Guard(va_decoder* d, Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) { return VA_ERR_MEMORY; } catch (...) {
    if (d) CloseInput(d);
    return VA_ERR_INTERNAL;
  }
}

bool Finite(float x) { return x == x && x - x == 0; }

}  // namespace

// ---- the entry points ----

extern "C" {

va_decoder* va_new(void) { return new (std::nothrow) va_decoder; }

void va_delete(va_decoder* d) {
  if (!d) return;
  Guard(d, [&]() -> int {
    CloseInput(d);
    return 0;
  });
  delete d;
}

const char* va_strerror(int result) {
  switch (result) {
    case VA_OK: return "success";
    case VA_END: return "end of stream";
    case VA_NEED_MORE: return "more input needed";
    case VA_NEW_FORMAT: return "new output format";
    case VA_ERR_ARGUMENT: return "invalid argument";
    case VA_ERR_MEMORY: return "out of memory";
    case VA_ERR_OPEN: return "cannot open the file";
    case VA_ERR_READ: return "the input failed to read";
    case VA_ERR_NO_AUDIO: return "no MPEG audio frame that can be decoded";
    case VA_ERR_NOT_OPEN: return "no input open";
    case VA_ERR_NOT_SEEKABLE: return "the input cannot seek";
    case VA_ERR_NOT_PUSH: return "not in push mode";
    case VA_ERR_TOO_LARGE: return "input of 2 GiB or more";
    case VA_ERR_FED_END: return "input fed after its end";
    case VA_ERR_INTERNAL: return "internal error";
    default: return "unknown result";
  }
}

const char* va_version(void) { return "1.0.0"; }

int va_set_flags(va_decoder* d, unsigned flags) {
  if (!d || (flags & ~(VA_DEFAULTS | VA_DROP_BAD_FRAMES | VA_KEEP_CHANNELS)))
    return VA_ERR_ARGUMENT;
  d->flags = flags;
  return VA_OK;
}

unsigned va_get_flags(const va_decoder* d) { return d ? d->flags : 0; }

int va_set_output(va_decoder* d, int encoding, int rate, int channels) {
  if (!d || (encoding != VA_INT16 && encoding != VA_FLOAT) || rate < VA_FULL_RATE ||
      rate > VA_QUARTER_RATE || channels < VA_CHANNELS_AS_STREAM || channels > VA_MONO_IN_BOTH)
    return VA_ERR_ARGUMENT;
  d->encoding = encoding;
  d->downsample = rate;
  d->channels = channels;
  return VA_OK;
}

int va_set_gain(va_decoder* d, float gain) {
  if (!d || !Finite(gain)) return VA_ERR_ARGUMENT;
  d->gain = gain;
  if (d->decoding) d->mpeg.Control(kMpegSetGain, &d->gain, 0);
  return VA_OK;
}

int va_set_mix(va_decoder* d, const float matrix[9]) {
  if (!d) return VA_ERR_ARGUMENT;
  for (int i = 0; matrix && i < 9; i++)
    if (!Finite(matrix[i])) return VA_ERR_ARGUMENT;
  d->mixOn = matrix != nullptr;
  if (matrix) std::memcpy(d->mix, matrix, sizeof d->mix);
  if (d->decoding) d->mpeg.Control(kMpegSetMixMatrix, matrix ? d->mix : nullptr, 0);
  return VA_OK;
}

int va_set_band_gains(va_decoder* d, const float gains[32]) {
  if (!d) return VA_ERR_ARGUMENT;
  for (int i = 0; gains && i < 32; i++)
    if (!Finite(gains[i])) return VA_ERR_ARGUMENT;
  d->bandsOn = gains != nullptr;
  d->linesOn = false;  // as in the stream: band gains end line gains
  if (gains) std::memcpy(d->bands, gains, sizeof d->bands);
  if (d->decoding) d->mpeg.Control(kMpegSetBandGains, gains ? d->bands : nullptr, 0);
  return VA_OK;
}

int va_set_line_gains(va_decoder* d, const float gains[576]) {
  if (!d) return VA_ERR_ARGUMENT;
  for (int i = 0; gains && i < 576; i++)
    if (!Finite(gains[i])) return VA_ERR_ARGUMENT;
  d->linesOn = gains != nullptr;
  if (gains) std::memcpy(d->lines, gains, sizeof d->lines);
  if (d->decoding) ApplyShaping(d);
  return VA_OK;
}

int va_open_file(va_decoder* d, const char* path) {
  if (!d || !path) return VA_ERR_ARGUMENT;
  return Guard(d, [&]() -> int {
    CloseInput(d);
    d->file = VaOpenFile(path);
    if (!d->file) return VA_ERR_OPEN;
    const int r = OpenCallbacks(d, VaFileRead, VaFileSeek, -1, d->file);
    if (r != VA_OK) CloseInput(d);
    return r;
  });
}

int va_open_memory(va_decoder* d, const void* bytes, size_t size) {
  if (!d || (!bytes && size)) return VA_ERR_ARGUMENT;
  return Guard(d, [&]() -> int {
    CloseInput(d);
    if (size > size_t(kVaLargestInput)) return VA_ERR_TOO_LARGE;
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    const int64_t tagSize = VaId3v2Size(b, size);
    if (tagSize > 0) VaReadId3v2(b, std::min<size_t>(size, size_t(tagSize)), &d->tags);
    if (size >= 128 + size_t(tagSize)) VaReadId3v1(b + size - 128, &d->tags);
    d->input = eInput::kMemory;
    d->memory.Open(b, int32_t(size), sMemoryStream::kRandomRead);
    const int r = OpenDecoder(d);
    if (r != VA_OK) CloseInput(d);
    return r;
  });
}

int va_open_callbacks(va_decoder* d, va_read_fn read, va_seek_fn seek, int64_t size, void* user) {
  if (!d || !read) return VA_ERR_ARGUMENT;
  return Guard(d, [&]() -> int {
    CloseInput(d);
    const int r = OpenCallbacks(d, read, seek, size, user);
    if (r != VA_OK) CloseInput(d);
    return r;
  });
}

int va_open_feed(va_decoder* d) {
  if (!d) return VA_ERR_ARGUMENT;
  return Guard(d, [&]() -> int {
    CloseInput(d);
    d->input = eInput::kPush;
    d->push.Open();
    return VA_OK;
  });
}

int va_feed(va_decoder* d, const void* bytes, size_t size) {
  if (!d || (!bytes && size)) return VA_ERR_ARGUMENT;
  if (d->input != eInput::kPush) return VA_ERR_NOT_PUSH;
  if (d->push.Ended()) return VA_ERR_FED_END;
  return Guard(d, [&]() -> int {
    d->push.Feed(static_cast<const uint8_t*>(bytes), size);
    return VA_OK;
  });
}

int va_feed_end(va_decoder* d) {
  if (!d) return VA_ERR_ARGUMENT;
  if (d->input != eInput::kPush) return VA_ERR_NOT_PUSH;
  return Guard(d, [&]() -> int {
    d->push.End();
    if (d->push.Tail().size() == 128) VaReadId3v1(d->push.Tail().data(), &d->tags);
    return VA_OK;
  });
}

int va_close(va_decoder* d) {
  if (!d) return VA_ERR_ARGUMENT;
  return Guard(d, [&]() -> int {
    CloseInput(d);
    return VA_OK;
  });
}

int va_read(va_decoder* d, void* samples, size_t frames, size_t* done) {
  if (!d) return VA_ERR_ARGUMENT;
  sReadArgs args{samples, frames, done};
  return Guard(d, [&]() -> int { return Read(d, &args); });
}

int va_seek(va_decoder* d, int64_t frame) {
  if (!d) return VA_ERR_ARGUMENT;
  return Guard(d, [&]() -> int { return Seek(d, &frame); });
}

int64_t va_tell(const va_decoder* d) {
  return d && d->input != eInput::kNone && !d->failure ? d->position : -1;
}

int va_get_format(const va_decoder* d, va_format* format) {
  if (!d || !format) return VA_ERR_ARGUMENT;
  if (d->input == eInput::kNone || d->failure) return d->failure ? d->failure : VA_ERR_NOT_OPEN;
  if (!d->decoding) return d->pushGaveUp ? VA_END : VA_NEED_MORE;
  *format = {d->rate, d->outChannels, d->encoding, d->frameBytes};
  return VA_OK;
}

int va_get_info(const va_decoder* d, va_info* info) {
  if (!d || !info) return VA_ERR_ARGUMENT;
  if (d->input == eInput::kNone || d->failure) return d->failure ? d->failure : VA_ERR_NOT_OPEN;
  if (!d->decoding) return d->pushGaveUp ? VA_END : VA_NEED_MORE;
  return Guard(const_cast<va_decoder*>(d), [&]() -> int {
    Info(d, info);
    return VA_OK;
  });
}

int va_get_change(const va_decoder* d, va_change* change) {
  if (!d || !change) return VA_ERR_ARGUMENT;
  if (!d->changed) return 0;
  *change = d->change;
  return 1;
}

int va_get_tags(const va_decoder* d, va_tags* tags) {
  if (!d || !tags) return VA_ERR_ARGUMENT;
  if (d->input == eInput::kNone) return VA_ERR_NOT_OPEN;
  const sVaTags& t = d->tags;
  *tags = va_tags{};
  tags->has_id3v2 = t.id3v2Version;
  tags->has_id3v1 = t.hasId3v1;
  Text(t.id3v2, &tags->id3v2);
  Text(t.id3v1, &tags->id3v1);
  tags->picture = t.picture.empty() ? nullptr : t.picture.data();
  tags->picture_size = t.picture.size();
  tags->picture_mime = t.picture.empty() ? nullptr : t.pictureMime.c_str();
  tags->picture_type = t.pictureType;
  tags->picture_description = t.picture.empty() ? nullptr : t.pictureDescription.c_str();
  return VA_OK;
}

}  // extern "C"
