/* va_decode: a C99 program on the C interface alone. Decodes IN to raw 16-bit samples in OUT,
 * reading IN one of four ways, to be compared with mp3dec --raw:
 *   va_decode file|memory|callbacks|push IN OUT [SEED]
 * push feeds the file in pieces of 1 to 5000 bytes, their sizes drawn from SEED. OUT gets the
 * samples up to the first change of format; the rest is decoded and counted, and the number
 * of format changes is printed. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "audio/varnelle_audio.h"

static int64_t read_file(void* user, void* buffer, size_t size) {
  size_t got = fread(buffer, 1, size, (FILE*)user);
  return got == 0 && ferror((FILE*)user) ? -1 : (int64_t)got;
}

static int64_t seek_file(void* user, int64_t offset, int whence) {
  if (fseek((FILE*)user, (long)offset, whence) != 0) return -1;
  return (int64_t)ftell((FILE*)user);
}

static int changes;

/* Writes what va_read gives until it asks for more input or the stream ends. */
static int drain(va_decoder* d, FILE* out) {
  static int16_t pcm[4096 * 2];
  size_t got;
  int r;
  while ((r = va_read(d, pcm, 4096, &got)) == VA_OK || r == VA_NEW_FORMAT) {
    va_format f;
    if (r == VA_NEW_FORMAT) {
      changes++;
      continue;
    }
    if (va_get_format(d, &f) != VA_OK) return VA_ERR_INTERNAL;
    if (changes == 0 && fwrite(pcm, (size_t)f.bytes_per_frame, got, out) != got)
      return VA_ERR_INTERNAL;
  }
  return r;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: va_decode file|memory|callbacks|push IN OUT [SEED]\n");
    return 2;
  }
  const char* mode = argv[1];
  FILE *in = fopen(argv[2], "rb"), *out = fopen(argv[3], "wb");
  va_decoder* d = va_new();
  if (!in || !out || !d) return fprintf(stderr, "va_decode: cannot start\n"), 1;
  fseek(in, 0, SEEK_END);
  long size = ftell(in);
  fseek(in, 0, SEEK_SET);
  unsigned char* bytes = malloc((size_t)size + 1);
  if (!bytes || fread(bytes, 1, (size_t)size, in) != (size_t)size) return 1;
  int r;
  if (strcmp(mode, "file") == 0) {
    r = va_open_file(d, argv[2]);
  } else if (strcmp(mode, "memory") == 0) {
    r = va_open_memory(d, bytes, (size_t)size);
  } else if (strcmp(mode, "callbacks") == 0) {
    fseek(in, 0, SEEK_SET);
    r = va_open_callbacks(d, read_file, seek_file, -1, in);
  } else if (strcmp(mode, "push") == 0) {
    srand(argc > 4 ? (unsigned)atoi(argv[4]) : 1u);
    r = va_open_feed(d);
    for (long at = 0; r == VA_OK && at < size;) {
      long piece = 1 + rand() % 5000;
      if (piece > size - at) piece = size - at;
      r = va_feed(d, bytes + at, (size_t)piece);
      at += piece;
      if (r == VA_OK) r = drain(d, out);
      if (r == VA_NEED_MORE) r = VA_OK;
    }
    if (r == VA_OK) r = va_feed_end(d);
  } else {
    return fprintf(stderr, "va_decode: unknown mode %s\n", mode), 2;
  }
  if (r == VA_OK) r = drain(d, out);
  if (r != VA_END) {
    fprintf(stderr, "va_decode: %s: %s\n", argv[2], va_strerror(r));
    return 1;
  }
  printf("format changes: %d\n", changes);
  va_delete(d);
  free(bytes);
  fclose(in);
  return fclose(out) == 0 ? 0 : 1;
}
