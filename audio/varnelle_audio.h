/* varnelle_audio.h: the MPEG audio decoder for other programs and languages, in C.
 *
 * WHAT IT DOES
 *   Decodes MPEG-1, MPEG-2 and MPEG-2.5 audio, Layers I, II and III (.mp3, .mp2, .mp1), from a
 *   file, from memory, through read/seek callbacks, or from bytes pushed in as they arrive, to
 *   interleaved 16-bit integers or floats in +-1.0. It tells the stream's format, its exact
 *   length when it is known, the encoder's delay and padding, CRC counts, and the ID3v2 and
 *   ID3v1 tags' text and picture. Usable from C99 and C++; every name starts with va_ or VA_.
 *
 * HOW TO USE IT
 *     va_decoder *d = va_new();
 *     if (!d || va_open_file(d, "song.mp3") != VA_OK) { ...no memory, no file, no audio... }
 *     va_format f;
 *     va_get_format(d, &f);                        // f.rate, f.channels
 *     int16_t pcm[1152 * 2];
 *     size_t got;
 *     int r;
 *     while ((r = va_read(d, pcm, 1152, &got)) == VA_OK || r == VA_NEW_FORMAT) {
 *       if (r == VA_OK) ...play got sample frames (got * f.channels values)...
 *       else va_get_format(d, &f);                 // the stream changed its rate or channels
 *     }
 *     va_delete(d);                                // r is VA_END, or an error (va_strerror)
 *
 *   Push mode, for bytes that arrive from a network or a demuxer:
 *     va_open_feed(d);
 *     for each piece that arrives: {
 *       va_feed(d, bytes, size);
 *       while ((r = va_read(d, pcm, 1152, &got)) == VA_OK || r == VA_NEW_FORMAT) ...;
 *       // r == VA_NEED_MORE: everything the bytes so far complete has been delivered
 *     }
 *     va_feed_end(d);                              // then read the rest, up to VA_END
 *
 * DEFAULTS AND CHOICES
 *   va_set_flags (before an open; it applies to every later open) takes VA_* flags; VA_DEFAULTS
 *   is what a new decoder has: junk before the first frame is skipped (VA_RESYNC), the Xing/Info
 *   frame gives the exact length and is not output (VA_XING_TAG), the LAME tag's encoder delay
 *   and padding are cut off (VA_GAPLESS), no flushed block follows the last frame (VA_NO_TAIL),
 *   free-format streams are decoded (VA_FREE_FORMAT), frames of another channel mode are
 *   decoded (VA_MODE_CHANGES), CRCs are checked and counted (VA_CHECK_CRC), 16-bit output is
 *   rounded to nearest (VA_ROUND), and a new sampling rate or layer mid-stream is reported as
 *   VA_NEW_FORMAT and decoded (VA_FORMAT_EVENTS; without it the output ends there).
 *   VA_DROP_BAD_FRAMES (not a default) turns a frame whose CRC fails into silence;
 *   VA_KEEP_CHANNELS (not a default) keeps the output's channels across a format change.
 *   va_set_output (before an open) chooses the sample format, the rate (full, half, quarter)
 *   and the channels. va_set_gain, va_set_mix, va_set_band_gains and va_set_line_gains shape
 *   the output at any time, from the next decoded blocks on; set before an open they shape it
 *   from the first sample on (on input that cannot seek, from the second block on).
 *
 * LIMITS
 *   - Positions and lengths are 64-bit sample frames of the output. Seeks are sample-exact;
 *     past 2^31 bytes of decoded output a seek decodes its way forward from there.
 *   - An input is read up to its first 2 GiB - 1 bytes: a file or memory block that is larger
 *     is refused (VA_ERR_TOO_LARGE); a stream without a size ends there.
 *   - Nothing is printed, nothing is thrown (a C++ caller sees none of the library's
 *     exceptions), nothing aborts on any input; failures are the negative VA_ERR_* codes.
 *   - No global state: one decoder per thread at a time; different decoders run in parallel.
 *   - Push mode decodes a block only with the bytes in hand that it can need (the largest
 *     frames of two blocks and the decoder's read-ahead: 8 to 12 KiB, up to 30 for free format),
 *     so that no frame is decoded from part of its bytes; until va_feed_end that much stays
 *     held back. Garbage longer than that between frames makes the decoder start afresh
 *     behind it.
 *   - After a change of format seeks reach back to the change, no further.
 */
#ifndef VARNELLE_AUDIO_H
#define VARNELLE_AUDIO_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define VA_API
#elif defined(__GNUC__)
#define VA_API __attribute__((visibility("default")))
#else
#define VA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct va_decoder va_decoder;

/* Results: 0 and the positive events; failures are negative. */
enum {
  VA_OK = 0,                /* done; a read delivered at least one sample frame */
  VA_END = 1,               /* a read: the stream has ended, nothing was delivered */
  VA_NEED_MORE = 2,         /* a read in push mode: nothing more until more bytes or va_feed_end */
  VA_NEW_FORMAT = 3,        /* a read: the output goes on at a new rate or channel count, which
                               va_get_format now tells; nothing was delivered in this call */
  VA_ERR_ARGUMENT = -1,     /* a null pointer or a value out of range */
  VA_ERR_MEMORY = -2,       /* out of memory */
  VA_ERR_OPEN = -3,         /* the file cannot be opened (errno says why) */
  VA_ERR_READ = -4,         /* the input failed to read (a callback returned -1) */
  VA_ERR_NO_AUDIO = -5,     /* no MPEG audio frame that can be decoded */
  VA_ERR_NOT_OPEN = -6,     /* the decoder has no input */
  VA_ERR_NOT_SEEKABLE = -7, /* a seek on input that cannot seek (a pipe, push mode) */
  VA_ERR_NOT_PUSH = -8,     /* va_feed or va_feed_end without va_open_feed */
  VA_ERR_TOO_LARGE = -9,    /* an input of 2 GiB or more */
  VA_ERR_FED_END = -10,     /* va_feed after va_feed_end */
  VA_ERR_INTERNAL = -11     /* the library failed itself; the decoder is closed */
};

/* va_set_flags: choices, each on in a new decoder but the last two. */
#define VA_RESYNC 0x0001u
#define VA_XING_TAG 0x0002u
#define VA_GAPLESS 0x0004u
#define VA_NO_TAIL 0x0008u
#define VA_FREE_FORMAT 0x0010u
#define VA_MODE_CHANGES 0x0020u
#define VA_CHECK_CRC 0x0040u
#define VA_ROUND 0x0080u
#define VA_FORMAT_EVENTS 0x0100u
#define VA_DROP_BAD_FRAMES 0x0200u
#define VA_KEEP_CHANNELS 0x0400u /* after a format change the output keeps its channels */
#define VA_DEFAULTS 0x01FFu      /* all of the above but the last two */

/* va_set_output. */
enum { VA_INT16 = 0, VA_FLOAT = 1 };
enum { VA_FULL_RATE = 0, VA_HALF_RATE = 1, VA_QUARTER_RATE = 2 };
enum {
  VA_CHANNELS_AS_STREAM = 0,
  VA_MONO = 1,        /* stereo is mixed down */
  VA_STEREO = 2,      /* mono goes to both channels */
  VA_MONO_IN_BOTH = 3 /* two channels that both carry the mono mix */
};

/* The output as it is now; it changes only at VA_NEW_FORMAT. */
typedef struct va_format {
  int rate;     /* Hz */
  int channels; /* 1 or 2 */
  int encoding; /* VA_INT16 or VA_FLOAT */
  int bytes_per_frame;
} va_format;

typedef struct va_info {
  int layer;       /* 1, 2 or 3 */
  int version;     /* 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5 */
  int stream_rate; /* Hz, before down-sampling */
  int stream_channels;
  int bitrate; /* bits per second; the average of a variable-bitrate stream when known */
  int vbr;     /* 1 when a Xing tag calls the stream variable-bitrate */
  int free_format;
  int64_t length;          /* sample frames of output, exact; -1 when not known (yet) */
  int64_t length_estimate; /* the same from the bitrate, when length is -1; -1 for a pipe */
  int delay;               /* the LAME tag's encoder delay and padding in samples; -1: none */
  int padding;
  char tag_name[8];   /* "Xing", "Info" or empty */
  int tag_frames;     /* the frame count the tag gives; -1 without one */
  char encoder[16];   /* the LAME tag's encoder, such as "LAME3.100", or empty */
  int64_t data_start; /* input bytes in front of the first audio frame */
  int crc_frames;     /* frames whose CRC was checked since the open */
  int crc_failures;   /* of them, frames whose CRC failed */
  int format_changes; /* VA_NEW_FORMAT events since the open */
  int seekable;       /* 1 when va_seek can move: the input seeks and has a size */
} va_info;

/* A change of format met in the stream (va_get_change). */
typedef struct va_change {
  int64_t frame;        /* the changed frame's index among the input's frames; -1: not known */
  int64_t output_frame; /* sample frames of output before it */
  int64_t input_offset; /* input byte position of its header; -1: not known */
  int rate;             /* Hz, before down-sampling */
  int channels;
  int layer;
  int version;
  int ended; /* 1 when the output ended there (without VA_FORMAT_EVENTS, or past 2^31 bytes) */
} va_change;

/* Text of a tag in UTF-8; null where the tag has no such field. */
typedef struct va_text {
  const char *title, *artist, *album, *year, *track, *comment;
} va_text;

/* What the tags hold; every pointer stays valid until the next open, va_close or va_delete.
   In push mode the ID3v2 tag is known once the first samples are, the ID3v1 tag after
   va_feed_end and the last read. */
typedef struct va_tags {
  int has_id3v2; /* its version, 2 to 4, or 0 */
  int has_id3v1;
  va_text id3v2;
  va_text id3v1;
  const uint8_t* picture; /* the first attached picture's bytes, or null */
  size_t picture_size;
  const char* picture_mime; /* "image/jpeg", "image/png", ... */
  int picture_type;         /* 3 front cover, ...; -1 without a picture */
  const char* picture_description;
} va_tags;

/* Read and seek callbacks. read returns the bytes it stored (0 at the end) or -1 on failure;
   seek (null when the input cannot seek) moves to offset from the start (whence SEEK_SET) or
   from the end (SEEK_END) and returns the new position or -1. */
typedef int64_t (*va_read_fn)(void* user, void* buffer, size_t size);
typedef int64_t (*va_seek_fn)(void* user, int64_t offset, int whence);

/* ---- the decoder ---- */
VA_API va_decoder* va_new(void);            /* null without memory */
VA_API void va_delete(va_decoder* d);       /* closes; null is fine */
VA_API const char* va_strerror(int result); /* a text for every result, known or not */
VA_API const char* va_version(void);        /* "1.0.0" */

/* ---- settings, before an open ---- */
VA_API int va_set_flags(va_decoder* d, unsigned flags);
VA_API unsigned va_get_flags(const va_decoder* d);
VA_API int va_set_output(va_decoder* d, int encoding, int rate, int channels);

/* ---- shaping, at any time; null switches each one off ---- */
VA_API int va_set_gain(va_decoder* d, float gain);
VA_API int va_set_mix(va_decoder* d, const float matrix[9]); /* rows: left, right, mono out;
                                                                columns: left, right, mono in */
VA_API int va_set_band_gains(va_decoder* d, const float gains[32]);
VA_API int va_set_line_gains(va_decoder* d, const float gains[576]);

/* ---- input ---- */
VA_API int va_open_file(va_decoder* d, const char* path);
VA_API int va_open_memory(va_decoder* d, const void* bytes, size_t size); /* bytes are copied
                                                                           not; keep them */
/* size: the input's bytes, or -1 to ask seek (or to read without a length). */
VA_API int va_open_callbacks(va_decoder* d, va_read_fn read, va_seek_fn seek, int64_t size,
                             void* user);
VA_API int va_open_feed(va_decoder* d);
VA_API int va_feed(va_decoder* d, const void* bytes, size_t size); /* copies the bytes */
VA_API int va_feed_end(va_decoder* d);
VA_API int va_close(va_decoder* d); /* the input; settings stay */

/* ---- output ---- */
/* Up to frames sample frames into samples (int16_t or float, interleaved); *done receives how
   many. VA_OK when *done > 0, else VA_END, VA_NEED_MORE, VA_NEW_FORMAT or an error. */
VA_API int va_read(va_decoder* d, void* samples, size_t frames, size_t* done);
VA_API int va_seek(va_decoder* d, int64_t frame); /* sample frame from the start */
VA_API int64_t va_tell(const va_decoder* d);      /* the next sample frame; -1 without input */

VA_API int va_get_format(const va_decoder* d, va_format* format);
VA_API int va_get_info(const va_decoder* d, va_info* info);
VA_API int va_get_tags(const va_decoder* d, va_tags* tags);
/* 1 and the last change of format the output met, or 0 when it met none. After VA_NEW_FORMAT
   the next read goes on at the new format; a seek instead stays in the old one. After a change,
   seeks reach back to the change, no further. */
VA_API int va_get_change(const va_decoder* d, va_change* change);

#ifdef __cplusplus
}
#endif

#endif
