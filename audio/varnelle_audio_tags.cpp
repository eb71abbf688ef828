// varnelle_audio_tags.cpp: ID3v2 (2.2, 2.3 and 2.4) text frames and the attached picture, and
// the 128-byte ID3v1 tag at a file's end. Every length is checked against what is there: a tag
// is read from files as people have them, damaged ones included.
#include "audio/varnelle_audio_tags.h"

#include <algorithm>
#include <cstring>

#include "audio/mpeg_frame.h"

namespace {

void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | c >> 6), out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | c >> 12), out += char(0x80 | ((c >> 6) & 0x3F)),
        out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | c >> 18), out += char(0x80 | ((c >> 12) & 0x3F)),
        out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
  }
}

std::string Latin1(const uint8_t* b, size_t n) {
  std::string out;
  for (size_t i = 0; i < n && b[i]; i++) AppendUtf8(out, b[i]);
  return out;
}

// UTF-8 as stored, cut at a zero and with invalid sequences replaced, so that callers always
// get valid text.
std::string Utf8(const uint8_t* b, size_t n) {
  std::string out;
  for (size_t i = 0; i < n && b[i];) {
    const uint8_t c = b[i];
    const int more = c < 0x80             ? 0
                     : (c & 0xE0) == 0xC0 ? 1
                     : (c & 0xF0) == 0xE0 ? 2
                     : (c & 0xF8) == 0xF0 ? 3
                                          : -1;
    bool ok = more >= 0 && i + more < n;
    for (int k = 1; ok && k <= more; k++) ok = (b[i + k] & 0xC0) == 0x80;
    if (!ok) {
      AppendUtf8(out, 0xFFFD);
      i++;
      continue;
    }
    out.append(reinterpret_cast<const char*>(b + i), size_t(more) + 1);
    i += size_t(more) + 1;
  }
  return out;
}

std::string Utf16(const uint8_t* b, size_t n, bool bigEndian) {
  if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE)
    bigEndian = false, b += 2, n -= 2;
  else if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF)
    bigEndian = true, b += 2, n -= 2;
  std::string out;
  for (size_t i = 0; i + 1 < n; i += 2) {
    uint32_t c = bigEndian ? b[i] << 8 | b[i + 1] : b[i + 1] << 8 | b[i];
    if (c == 0) break;
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < n) {
      const uint32_t d = bigEndian ? b[i + 2] << 8 | b[i + 3] : b[i + 3] << 8 | b[i + 2];
      if (d >= 0xDC00 && d < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
        i += 2;
      } else {
        c = 0xFFFD;
      }
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

// Text in one of the four ID3v2 encodings.
std::string Decode(int encoding, const uint8_t* b, size_t n) {
  switch (encoding) {
    case 0: return Latin1(b, n);
    case 1: return Utf16(b, n, false);
    case 2: return Utf16(b, n, true);
    default: return Utf8(b, n);
  }
}

// The length of a zero-terminated string in that encoding, terminator included (or n).
size_t TerminatedLength(int encoding, const uint8_t* b, size_t n) {
  if (encoding == 1 || encoding == 2) {
    for (size_t i = 0; i + 1 < n; i += 2)
      if (b[i] == 0 && b[i + 1] == 0) return i + 2;
    return n;
  }
  for (size_t i = 0; i < n; i++)
    if (b[i] == 0) return i + 1;
  return n;
}

// Undoes unsynchronisation: every 0xFF 0x00 was 0xFF.
std::vector<uint8_t> Resync(const uint8_t* b, size_t n) {
  std::vector<uint8_t> out;
  out.reserve(n);
  for (size_t i = 0; i < n; i++) {
    out.push_back(b[i]);
    if (b[i] == 0xFF && i + 1 < n && b[i + 1] == 0) i++;
  }
  return out;
}

uint32_t Be32(const uint8_t* b) { return uint32_t(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3]; }
uint32_t Syncsafe(const uint8_t* b) { return b[0] << 21 | b[1] << 14 | b[2] << 7 | b[3]; }

void TakeText(sVaTagText& t, const char* id, const uint8_t* body, size_t n) {
  if (n < 1) return;
  const int encoding = body[0];
  std::string* field = nullptr;
  if (!std::strcmp(id, "TIT2") || !std::strcmp(id, "TT2"))
    field = &t.title;
  else if (!std::strcmp(id, "TPE1") || !std::strcmp(id, "TP1"))
    field = &t.artist;
  else if (!std::strcmp(id, "TALB") || !std::strcmp(id, "TAL"))
    field = &t.album;
  else if (!std::strcmp(id, "TYER") || !std::strcmp(id, "TYE") || !std::strcmp(id, "TDRC"))
    field = &t.year;
  else if (!std::strcmp(id, "TRCK") || !std::strcmp(id, "TRK"))
    field = &t.track;
  if (field && field->empty()) {
    *field = Decode(encoding, body + 1, n - 1);
    t.any = t.any || !field->empty();
  }
}

// COMM / COM: encoding, language (3), a description and the text. The first one counts.
void TakeComment(sVaTagText& t, const uint8_t* body, size_t n) {
  if (n < 4 || !t.comment.empty()) return;
  const int encoding = body[0];
  const size_t skip = TerminatedLength(encoding, body + 4, n - 4);
  t.comment = Decode(encoding, body + 4 + skip, n - 4 - skip);
  t.any = t.any || !t.comment.empty();
}

// APIC: encoding, MIME type, picture type, description, data. PIC (2.2): encoding, a
// three-letter image format, picture type, description, data.
void TakePicture(sVaTags* tags, bool old, const uint8_t* body, size_t n) {
  if (!tags->picture.empty() || n < 2) return;
  const int encoding = body[0];
  size_t at = 1;
  std::string mime;
  if (old) {
    if (n < 5) return;
    const std::string format = Latin1(body + 1, 3);
    mime = format == "PNG" || format == "png"   ? "image/png"
           : format == "JPG" || format == "jpg" ? "image/jpeg"
                                                : "image/" + format;
    at = 4;
  } else {
    const size_t m = TerminatedLength(0, body + 1, n - 1);
    mime = Latin1(body + 1, m);
    if (mime.find('/') == std::string::npos && !mime.empty()) mime = "image/" + mime;
    at = 1 + m;
  }
  if (at >= n) return;
  const int type = body[at++];
  const size_t d = TerminatedLength(encoding, body + at, n - at);
  std::string description = Decode(encoding, body + at, d);
  at += d;
  if (at >= n) return;
  tags->picture.assign(body + at, body + n);
  tags->pictureMime = mime.empty() ? "image/" : mime;
  tags->pictureDescription = description;
  tags->pictureType = type;
}

}  // namespace

int64_t VaId3v2Size(const uint8_t* head, size_t count) {
  return count >= 10 ? MpegId3v2Size(head) : 0;
}

void VaReadId3v2(const uint8_t* tag, size_t size, sVaTags* tags) {
  if (size < 10 || VaId3v2Size(tag, size) == 0) return;
  const int version = tag[3], headerFlags = tag[5];
  tags->id3v2Version = version;
  size = std::min<size_t>(size, 10 + Syncsafe(tag + 6));
  // Versions 2 and 3 unsynchronise the whole tag; 4 marks it per frame.
  std::vector<uint8_t> whole;
  const uint8_t* b = tag + 10;
  size_t n = size - 10;
  if ((headerFlags & 0x80) && version < 4) {
    whole = Resync(b, n);
    b = whole.data();
    n = whole.size();
  }
  size_t at = 0;
  if ((headerFlags & 0x40) && version >= 3) {  // an extended header, passed over
    if (n < 4) return;
    const size_t ext = version == 3 ? Be32(b) + 4 : Syncsafe(b);
    if (ext > n) return;
    at = ext;
  }
  const size_t headerBytes = version == 2 ? 6 : 10;
  while (at + headerBytes <= n) {
    const uint8_t* h = b + at;
    if (h[0] == 0) break;  // padding
    char id[5] = {};
    std::memcpy(id, h, version == 2 ? 3 : 4);
    size_t bodyBytes;
    int frameFlags = 0;
    if (version == 2) {
      bodyBytes = h[3] << 16 | h[4] << 8 | h[5];
    } else {
      bodyBytes = version == 4 ? Syncsafe(h + 4) : Be32(h + 4);
      frameFlags = h[8] << 8 | h[9];
    }
    at += headerBytes;
    if (bodyBytes > n - at) break;
    const uint8_t* body = b + at;
    at += bodyBytes;
    // Compressed or encrypted frames (2.3: 0x80, 0x40; 2.4: 0x08, 0x04) are not read.
    if (version == 3 && (frameFlags & 0xC0)) continue;
    if (version == 4 && (frameFlags & 0x0C)) continue;
    std::vector<uint8_t> plain;
    size_t length = bodyBytes;
    if (version == 4 && (frameFlags & 0x01)) {  // a data length indicator first
      if (length < 4) continue;
      body += 4, length -= 4;
    }
    if (version == 4 && ((frameFlags & 0x02) || (headerFlags & 0x80))) {
      plain = Resync(body, length);
      body = plain.data();
      length = plain.size();
    }
    if (id[0] == 'T')
      TakeText(tags->id3v2, id, body, length);
    else if (!std::strcmp(id, "COMM") || !std::strcmp(id, "COM"))
      TakeComment(tags->id3v2, body, length);
    else if (!std::strcmp(id, "APIC"))
      TakePicture(tags, false, body, length);
    else if (!std::strcmp(id, "PIC"))
      TakePicture(tags, true, body, length);
  }
}

bool VaReadId3v1(const uint8_t* t, sVaTags* tags) {
  if (std::memcmp(t, "TAG", 3) != 0) return false;
  // Fields are padded with zeros or spaces.
  const auto field = [](const uint8_t* b, size_t n) {
    std::string s = Latin1(b, n);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  sVaTagText& v = tags->id3v1;
  v.title = field(t + 3, 30);
  v.artist = field(t + 33, 30);
  v.album = field(t + 63, 30);
  v.year = field(t + 93, 4);
  // ID3v1.1: a zero before the comment's last byte makes that byte the track number.
  const bool track = t[125] == 0 && t[126] != 0;
  v.comment = field(t + 97, track ? 28 : 30);
  if (track) v.track = std::to_string(t[126]);
  v.any = true;
  tags->hasId3v1 = true;
  return true;
}
