// mpeg.h: MPEG audio decoding as a stream: MPEG-1, MPEG-2 and MPEG-2.5, Layers I, II and III.
//
// WHAT IT DOES
//   sMpegStream reads an MPEG audio elementary stream (an .mp3, .mp2 or .mp1 file, optionally
//   behind an ID3v2 tag; with the choices below also behind junk or in a RIFF/WAVE file) from
//   any readable sStream and delivers the decoded PCM through the ordinary stream operations:
//   Read, Peek, Seek, Close. Output is interleaved 16-bit signed little-endian PCM or 32-bit
//   floats of the same scale (full scale +-32768, or +-1.0 with kMpegSetUnitFloats; not
//   clipped), in one or two channels, at the stream's rate or at one half or one quarter of it.
//
// HOW TO USE IT
//     sFileStream file;                                    // audio/file_stream.h
//     if (file.Open("song.mp3", sFileStream::kRandomRead) != 0) { ...no such file... }
//     sMpegStream mp3;
//     int rate, stereo;
//     if (mp3.Open(&file, &rate, &stereo, kMpegPcm16, kMpegFullRate, kMpegChannelsAsStream) != 0) {
//       ...not MPEG audio...
//     }
//     uint8_t pcm[4608];                                   // one block of 16-bit stereo
//     while (int got = mp3.Read(pcm, sizeof pcm)) { ...play got bytes... }
//     mp3.Close();                                         // the input stays open
//     file.Close();
//
//   Open (input, &rate, &stereo, pcm16, downsample, channels), each a value named below:
//     pcm16       kMpegPcm16: 16-bit samples; kMpegFloat32: 32-bit floats.
//     downsample  kMpegFullRate, kMpegHalfRate or kMpegQuarterRate: the output rate is the
//                 stream's rate divided by 1, 2 or 4; the decoder then does only the work the
//                 lower rate needs.
//     channels    kMpegChannelsAsStream; kMpegChannelsMono (stereo is mixed down);
//                 kMpegChannelsStereo (mono goes to both channels); kMpegChannelsMonoInBoth:
//                 two channels that both carry the mono mix.
//   It decodes the first block before it returns: 0 on success, -1 when the input holds no
//   frame it can decode. rate and stereo (either may be null) receive the output format.
//
//   Positions are byte positions in the decoded PCM. On a random-access input the stream is
//   random-access too: Control(kControlLength) is the estimated PCM length (exact with a
//   Xing/Info tag, see below) and Seek lands on the exact sample, decoding a few blocks ahead
//   of it. On a sequential input (a pipe) it only reads forwards and its length is 0.
//   Control(kControlInputDone) turns 1 after the last sample.
//
//   Between reads the output can be shaped; changes apply from the next decoded block:
//     float gain = 0.5f;     mp3.Control(kMpegSetGain, &gain, 0);
//     float m[9] = {...};    mp3.Control(kMpegSetMixMatrix, m, 0);  // rows: left, right, mono
//                                                                  // out; columns: left,
//                                                                  // right, mono in
//     float b[32] = {...};   mp3.Control(kMpegSetBandGains, b, 0);  // per subband
//     float g[576] = {...};  mp3.Control(kMpegSetLineGains, g, 0);  // per spectral line
//   A null pointer (or the neutral values) switches each one off.
//
// CHOICES FOR FILES AS PEOPLE HAVE THEM
//   By default the decoder does what the LIMITS below say; each of these lifts one of them.
//   Set them before Open (mp3.Control(kMpegSetResync, nullptr, 1)); they stay set for later
//   Opens. mp3dec turns all of them on but dropping.
//     kMpegSetResync       bytes that are no frame before the first are skipped: the first
//                          frame is one that the next frame's header confirms where its length
//                          says, within 64 KiB behind an ID3v2 tag; a RIFF/WAVE file of MPEG
//                          audio (format 0x55) opens at its data chunk. After a seek the first
//                          frame is confirmed the same way.
//     kMpegSetXingTag      a Xing/Info frame is not output; its frame count makes the length
//                          exact; seeks find frames by their positions (walked once), else by
//                          the tag's table of contents. Files joined end to end decode as
//                          each does alone, one after another: a later Xing/Info frame starts
//                          a new part, as does a frame past the tag's count that begins a bit
//                          reservoir of its own (a joined file without a tag); each part starts
//                          from silent filter banks and has its own trims. The count is a hint
//                          about the first part only: frames of the same encoding behind it
//                          are decoded too. The length counts every part the tags chain to (a
//                          part without a tag by its bytes), and seeks reach every part.
//     kMpegSetGapless      (with kMpegSetXingTag, whose frame holds the LAME tag) the LAME
//                          tag's encoder delay and padding (and the decoder's 529 samples) are
//                          cut off, so the output is as long as the encoder's input.
//     kMpegSetNoTail       no flushed block after the last frame: frames x samples per frame.
//     kMpegSetFreeFormat   free-format streams: the frame length is measured at the first
//                          frames and used for every frame.
//     kMpegSetModeChanges  frames whose mono/stereo class differs from the first's are decoded;
//                          the output keeps its channels (a mono frame feeds both, a stereo
//                          frame in a mono stream is mixed by the matrix's mono row, 0.5 and 0.5
//                          without one). Opened with kMpegChannelsStereo or
//                          kMpegChannelsMonoInBoth, such a stream is decoded in stereo
//                          throughout.
//     kMpegSetCheckCrc     frames that carry a CRC are checked; Control(kMpegCrcFrames) and
//                          Control(kMpegCrcMismatches) count them since Open.
//     kMpegSetDropBadFrames  (with kMpegSetCheckCrc) a frame whose CRC fails gives a block of
//                          silence.
//     kMpegSetRounding     16-bit samples are rounded to nearest (and saturated) instead of
//                          truncated toward zero: the standard's full accuracy.
//   With kMpegSetResync a frame that follows bytes which are no frame must be confirmed by the
//   next header too, as the first is, so that a false sync in junk between frames is skipped.
//   Tag() tells what the first Xing/Info and LAME tags said.
//
// FORMAT CHANGES
//   A frame of another sampling rate, version or layer than the stream's, followed by another
//   of its kind, ends the output there (a lone one is taken for damage and skipped): the rest of
//   the input is never decoded with the wrong tables. Control(kMpegFormatChange, &change) then
//   returns 1 and says which frame, at which output sample, and the new format;
//   Control(kMpegContinueFormat, nullptr, keep) goes on at the new format, as a new Open of the
//   rest would (keep != 0: the output keeps its channels, mixing or duplicating as needed), and
//   OutputRate() and OutputChannels() give the new output format. Positions go on from where
//   the output ended; seeks then reach back no further than the change. Going on also resets
//   what the stream base keeps for the caller (a buffer size, a tee, the bit reader), as an
//   Open does.
//
// LIMITS (of the defaults; the choices above lift most of them)
//   - The input must start with a frame, or with an ID3v2 tag (skipped by its size) and then a
//     frame; anything else fails to open.
//   - Free-format streams (bitrate index 0) are not decoded. Frames whose mono/stereo class
//     differs from the first frame's are skipped, as are lone frames of another version, layer
//     or rate, CRC words (never checked) and anything between frames.
//   - Layer III frames whose main data lies before the start of the input (a stream cut out of
//     a longer one) decode as silence.
//   - The decoder produces one block (1152 sample frames, or 576 or 288 when down-sampling)
//     more than the stream's frames hold: the tail of its filter state.
//   - The length of a variable-bitrate stream is estimated from the mean bitrate of its first
//     frames, and seeks land by that estimate; a Xing/Info frame's exact count is not read.
//   - A Xing/Info frame (written first by encoders such as lame, unless told not to) is an
//     ordinary frame without audio here: it decodes as one block of silence, and its encoder
//     delay and padding are not taken off; so is one of a joined file later in the stream.
//   - Positions are signed 32-bit, as in every sStream: a little over 3 hours of 16-bit stereo.
//   - Nothing is thrown and nothing is printed. One thread at a time per stream; different
//     streams may decode on different threads.
#pragma once

#include <cstdint>
#include <memory>

#include "audio/mpeg_tags.h"
#include "audio/stream.h"

// The most bytes one decoded block holds: 1152 sample frames x 2 channels x 4 bytes (floats).
// Reads of this size or more decode straight into the caller's buffer.
constexpr int kMpegLargestBlockBytes = 9216;

// The values of Open's last three arguments.
enum : int {
  kMpegFloat32 = 0,
  kMpegPcm16 = 1,
};
enum : int {
  kMpegFullRate = 0,
  kMpegHalfRate = 1,
  kMpegQuarterRate = 2,
};
enum : int {
  kMpegChannelsAsStream = 0,
  kMpegChannelsMono = 1,
  kMpegChannelsStereo = 2,
  kMpegChannelsMonoInBoth = -2,
};

enum : uint32_t {
  kMpegSetGain = 0x1000,       // pointer: one float, or null for 1.0
  kMpegSetMixMatrix = 0x1001,  // pointer: nine floats, or null
  kMpegSetBandGains = 0x1002,  // pointer: 32 floats, or null; Layer III: also ends line gains
  kMpegSetLineGains = 0x1003,  // pointer: 576 floats; Layers I and II average them per subband
  // Choices, off unless value != 0; each returns the old setting and applies from the next Open.
  kMpegSetResync = 0x1004,   // skip what is no frame before the first; open RIFF/WAVE at its data
  kMpegSetXingTag = 0x1005,  // the Xing/Info frame: not output; exact length; seeks by its table
  kMpegSetGapless = 0x1006,  // the LAME tag's delay and padding are cut off (needs kMpegSetXingTag)
  kMpegSetNoTail = 0x1007,   // no flushed block after the last frame
  kMpegSetFreeFormat = 0x1008,     // decode free-format streams (bitrate index 0)
  kMpegSetModeChanges = 0x1009,    // decode frames whose mono/stereo class differs from the first's
  kMpegSetCheckCrc = 0x100A,       // check the CRC of frames that carry one
  kMpegCrcMismatches = 0x100B,     // returns the frames whose CRC failed since Open
  kMpegSetDropBadFrames = 0x100C,  // a frame whose CRC fails gives silence (needs kMpegSetCheckCrc)
  kMpegCrcFrames = 0x100D,         // returns the frames whose CRC was checked since Open
  // A choice like those above: 16-bit output rounded to nearest and saturated, not truncated.
  kMpegSetRounding = 0x100E,
  // Read-out; pointer: an sMpegFormatChange. Returns 1 and fills it when the output ended at
  // a frame of another sampling rate, version or layer (one that the next header confirms);
  // else 0 and the struct is left alone.
  kMpegFormatChange = 0x100F,
  // After such an end: decoding goes on at the new format from that frame, as a new Open
  // would, with the same output choices; positions go on from where the output ended. value
  // != 0 keeps the output's channels (mixed down or duplicated), 0 takes them as Open did.
  // StreamRate(), StreamChannels(), Layer(), Version(), OutputRate() and OutputChannels() then
  // describe the new format. Returns 0, or -1 when the output did not end at a format change.
  kMpegContinueFormat = 0x1010,
  // A choice like kMpegSetRounding: float output in +-1.0 instead of 16-bit units (+-32768),
  // the scale taken by the synthesis window, so it costs nothing per sample; the samples are
  // the +-32768 ones times 1/32768. 16-bit output is not affected.
  kMpegSetUnitFloats = 0x1011,
  // 0x1012 to 0x101F: kept for later choices of the decoder.
};

// Where the output ended and what the input changed to, for kMpegFormatChange.
struct sMpegFormatChange {
  int64_t frame;        // the changed frame's index among the input's frames (tag frames count)
  int64_t outputEnd;    // sample frames of output delivered before the end
  int64_t inputOffset;  // input byte position of the changed frame's header
  int32_t rate;         // Hz, before down-sampling
  int32_t channels;     // 1 or 2
  int32_t layer;        // 1, 2 or 3
  int32_t version;      // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5
};

// The decoder's state: the frame reader, the layer decoders, the synthesis and the block being
// read out. It lives behind one pointer, allocated with the stream, so that this header shows
// nothing of the layers.
class sMpegDecoder;

class sMpegStream : public sStream {
 public:
  sMpegStream();
  ~sMpegStream() override;

  int Open(sStream* input, int* rate, int* stereo, int pcm16, int downsample, int channels);

  using sStream::Control;
  int Control(uint32_t code, void* pointer, int value) override;

  // What the first frame said, once open.
  int Layer() const;       // 1, 2 or 3
  int Version() const;     // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5
  int StreamRate() const;  // Hz
  int StreamChannels() const;
  // The output's format: what Open gave in rate and stereo, or the new one after
  // kMpegContinueFormat.
  int OutputRate() const;  // Hz
  int OutputChannels() const;
  // Bits per second: of the first frame, or (Layer III) the mean of the first frames, or with a
  // Xing/Info tag the stream's mean.
  int Bitrate() const;
  bool FreeFormat() const;
  int32_t DataStart() const;  // input bytes in front of the first audio frame
  // The Xing/Info tag, when kMpegSetXingTag found one (its name is empty otherwise).
  const sMpegXingTag& Tag() const;

 protected:
  int DoRead(void* buffer, int count) override;
  int DoPeek(void* buffer, int count) override;
  int32_t DoSeek(int32_t position) override;

 private:
  std::unique_ptr<sMpegDecoder> decoder;
};
