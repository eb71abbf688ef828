// varnelle_audio_tags.h: the ID3v2 and ID3v1 tags' text and picture, for the C interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One tag's text fields in UTF-8, empty where absent (the C interface hands out null then).
struct sVaTagText {
  std::string title, artist, album, year, track, comment;
  bool any = false;
};

struct sVaTags {
  int id3v2Version = 0;  // 2 to 4, or 0 without an ID3v2 tag
  bool hasId3v1 = false;
  sVaTagText id3v2, id3v1;
  std::vector<uint8_t> picture;  // the first attached picture
  std::string pictureMime, pictureDescription;
  int pictureType = -1;
};

// The size of an ID3v2 tag from its first ten bytes (footer included), or 0 for none.
int64_t VaId3v2Size(const uint8_t* head, size_t count);
// Reads a whole ID3v2 tag (header first) into tags; damaged frames are passed over.
void VaReadId3v2(const uint8_t* tag, size_t size, sVaTags* tags);
// Reads the 128 bytes of an ID3v1 tag ("TAG" first); false when they are none.
bool VaReadId3v1(const uint8_t* tail, sVaTags* tags);
