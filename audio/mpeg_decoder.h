// mpeg_decoder.h: the decoder state behind sMpegStream: opening, the block loop, reading,
// peeking and seeking (mpeg_stream.cpp, mpeg_seek.cpp), and the parts a stream falls into when
// files are joined or the format changes (mpeg_parts.cpp).
//
// A part is what one Open would decode: from a first frame (and its Xing/Info frame) to the
// frame that ends it. Each part has its own output blocks, counted from 0 (the raw output),
// its own trims and its own filter state, so that files joined end to end decode as each does
// alone. The output shown is the parts' trimmed outputs one after another; partOutput is where
// the current one starts.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "audio/mpeg.h"
#include "audio/mpeg_frame.h"
#include "audio/mpeg_layer12.h"
#include "audio/mpeg_layer3.h"
#include "audio/mpeg_synthesis.h"

// The samples that the filter banks put before a frame's audio (528, and one more by the
// convention that the LAME tag counts its delay and padding with).
constexpr int64_t kMpegDecoderDelay = 529;

// Everything the stream decodes with. The layers' state is large (the input buffer, the
// filter banks, a block of output), so it is allocated once, with the stream.
class sMpegDecoder {
 public:
  // -1 when the input holds no frame to decode; else the output's length in bytes.
  int64_t Open(sStream* input, int* rate, int* stereo, int pcm16, int downsample, int channels);
  int Read(void* buffer, int count);
  int Peek(void* buffer, int count);
  int32_t Seek(int32_t position);
  // The answer to one of the decoder's own codes; nothing for the base's.
  std::optional<int> Control(uint32_t code, void* pointer, int value);
  int StreamRate() const;
  // After the output ended at a format change: the next part at the new format; its output
  // starts at byte `at`. The output keeps its channels if keepChannels. False when there is
  // none. newLength receives the output's length from there on.
  bool ContinueFormat(int64_t at, bool keepChannels, int64_t* newLength);

  // ---- one part ----
  // Opens the part whose first frame the reader finds next (with probe: at the stream's
  // start, through the probe of the container or the input).
  // channels as Open's; shaped: the output shaping as last set applies (else, as at Open, none).
  bool OpenPart(bool probe, int channels, bool shaped);
  bool ProbeStart();
  bool DecodeFirstBlock(bool probe, bool shaped);
  int OpenFirstFrame(bool probed);
  int SetupReferenceLayer();
  void SetExactLength();
  int DecodeBlock(uint8_t* destination);
  void DecodeFrames();
  void FixUpBlock();
  bool FillBlock();  // decodes the next block into blockBuffer
  void NoteEnd(int framesInBlock);
  void LimitToEnd();
  int64_t RawPosition() const { return int64_t(blocksDecoded - 1) * blockBytes + blockOffset; }
  bool Trimmed() const { return trimStart > 0 || rawLimit >= 0 || active.noTail; }
  int64_t PartLength() const;  // output bytes of the part, as far as they are known
  int64_t PartEnd() const;     // output bytes of the part once its last frame is decoded
  bool PartDone();             // the part's output is all read
  void SkipLeadIn();
  int ReadBlocks(uint8_t* out, int count);
  int ReadPart(uint8_t* out, int count);
  int PeekBlock(void* buffer, int count);
  int PeekPart(void* buffer, int count);
  int32_t SeekPart(int32_t target);
  int32_t SeekBlocks(int32_t target);
  int64_t BlockInputPosition(int32_t block);
  void IndexFrames();

  // ---- the parts ----
  // Where a part starts: in the output, in the input (its first frame, the Xing/Info frame
  // included) and among the input's frames.
  struct sPartStart {
    int64_t output;
    int64_t input;
    int64_t frame;
    int32_t channels;  // as Open's
  };
  // Goes on with the part behind the current one, which ended at a joined stream; false when
  // there is none (or it cannot be opened).
  bool NextPart();
  // Opens part index (of parts) again, for a seek.
  bool ReturnToPart(size_t index);
  // The output bytes of the joined streams behind the first part, as their tags give them.
  int64_t LaterSegmentsLength();
  void ApplyShaping();

  // The kMpegSet choices: as set, and as the last Open took them.
  struct sChoices {
    sMpegFrameChoices frames;
    int32_t xingTag = 0;
    int32_t gapless = 0;
    int32_t noTail = 0;
    int32_t dropBadFrames = 0;
    int32_t rounding = 0;
    int32_t unitFloats = 0;
  };
  sChoices chosen, active;
  // What Open was asked for, and the channels the first part settled (kept by joined parts).
  int32_t askedChannels = 0, askedDownsample = 0, sampleBytes = 2, keptChannels = 0;

  // The output shaping as last set, which a new part takes over.
  struct sShaping {
    int32_t gainSet = 0;
    float gain = 1.0f;
    int32_t matrixSet = 0;
    float matrix[9] = {};
    int32_t spectral = 0;  // 0 off, 1 band gains, 2 line gains
    float gains[576] = {};
  };
  sShaping shaping;

  sMpegFrameReader frames;
  int32_t inputNotSeekable = 0;
  int32_t dataStart = 0;       // input bytes in front of the part's first audio frame
  int32_t firstDataStart = 0;  // the same of the first part
  int32_t streamBitrate = 0;
  int32_t firstBitrate = 0;
  int32_t bitrate = 0;  // what the seek arithmetic and the length use; 0 for sequential input
  sMpegSeekPlan plan;
  sMpegXingTag tag;       // the part's
  sMpegXingTag firstTag;  // the first part's, which Tag() gives
  int64_t tagStart = 0;   // input position of the tag frame, from which its table counts
  // With the tag choice, seeks find blocks by the input position of every frame, walked once
  // at the first seek (the bitrate and the tag's table of contents only come near).
  std::vector<int32_t> frameStarts;
  int32_t framesIndexed = 0;
  // The channels of the part's first frame, which the synthesis settles its output by.
  int32_t synthesisChannels = 2;
  // With mode changes: the channels of each frame of the block, for the synthesis, and of the
  // last frame found.
  int8_t blockCoded[sMpegFrameReader::kMostFramesPerBlock] = {};
  int32_t lastCoded = 2;

  std::vector<sPartStart> parts;
  size_t part = 0;          // the current one
  size_t formatStart = 0;   // the first part of the current format: seeks go no further back
  int64_t partOutput = 0;   // output bytes before the current part
  int32_t finished = 0;     // a part that should follow could not be opened: nothing follows
  int32_t formatEnded = 0;  // the output ended at a format change
  sMpegFormatChange change = {};

  uint8_t blockBuffer[kMpegLargestBlockBytes] = {};
  int32_t blockInBuffer = 0;  // blockBuffer holds block blocksDecoded - 1 (reads may bypass it)
  int32_t blocksDecoded = 0;
  int32_t blockOffset = 0;
  int32_t blockCount = 0;
  int32_t blockBytes = 0;
  int32_t endOfStream = 0;
  int32_t nextBlock = 0;  // the index of the block the next DecodeBlock produces
  // The decoded output that is shown, in bytes of the untrimmed output: from trimStart to
  // rawLimit (-1: the end of the stream).
  int64_t trimStart = 0;
  int64_t rawLimit = -1;
  int32_t trimPadding = -1;     // the LAME tag's padding when it is cut off, else -1
  int64_t framesInStream = -1;  // counted when the input ends
  sMpegSubbands subbandSamples = {};

  sMpegSynthesis synthesis;
  sLayer12Decoder layer12;
  sLayer3Decoder layer3;
};
