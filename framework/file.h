// Files and the pack file.
//
// sFile is a thin, blocking wrapper round a file handle with a byte position. Normally Open
// opens a named file on the disk. Once OpenPackFile has loaded a pack, the whole system is in
// pack mode for good: every Open looks the name up in the pack's directory (ASCII letters
// without regard to case, '/' as the separator) and the object then reads a window of the pack
// file through the pack's one shared handle and file pointer. Open members one at a time, or
// Seek before switching between two.
//
// Errors are never returned: a failed open, read or seek ends the thread through Fatal, a read
// or seek on a closed object through AssertFailed (file "file"). A read past the end of the
// file (or of a pack member) is no error: the bytes that are not there leave the buffer as it
// was, and the position still moves by the count asked for.
//
// A fatal error about a file also says, in a line on standard error (FatalDetail), which file
// it was, in which folder or pack, and what is wrong with it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32.h"

class sFile {
 public:
  HANDLE handle = INVALID_HANDLE_VALUE;  // in pack mode a copy of the pack file's handle
  uint32_t length = 0;                   // a pack member's length word; nothing reads it
  uint8_t inPack = 0;
  int32_t position = 0;  // relative to the start of the file or member
  int32_t base = 0;      // where byte 0 lies in the underlying file
  std::string name;      // as opened; for messages only

  sFile() = default;
  ~sFile() { Close(); }
  sFile(const sFile&) = delete;
  sFile& operator=(const sFile&) = delete;

  // locking 1 opens an existing file for reading (others may read it too); 2 creates or
  // truncates one for writing, which nothing in the framework then writes. Close first.
  void Open(const char* name, int32_t locking);
  void Read(void* buffer, int32_t count);
  void Seek(int32_t offset);
  // A zero-terminated string of at most size bytes, terminator included; a longer one is cut
  // and the file still left just behind its terminator.
  void ReadString(char* buffer, int32_t size);
  // May be called on a closed object. Never closes the pack's shared handle.
  void Close();

  // For messages: "kv/k19_back.scl in the pack file k19.dat in /home/me", or for a file on the
  // disk "k19.dat in /home/me".
  std::string Place() const;
  // Bytes in the underlying file (the pack file, for a member); 0 when closed.
  int64_t Size() const;
  // Whether the reads so far ran past the end of the file (of the pack file, for a member).
  bool PastEnd() const;
  // Tells the next Fatal what is wrong with the file: problem, or when null "the file is cut
  // short" if the reads ran past its end and "damaged" if not. For the reader that refuses it.
  void ReportFault(const char* problem = nullptr) const;
};

// For messages about a file of this name on the disk: where it is looked for ("k19.dat in
// /home/me"), and why it cannot be opened for reading ("there is no such file").
std::string FilePlace(const char* name);
const char* FileMissingReason(const char* name);

// ---- the pack file ---------------------------------------------------------------------------
// "PACK", two reserved words, a signed entry count, the directory (length, offset, name with
// its terminator, per entry), "pack"; the members' bytes anywhere after. Offsets are from the
// start of the pack file; all numbers 32-bit little-endian.

struct sPackEntry {
  char name[64];  // folded: letters in lower case, '\' turned into '/'; at most 63 characters
  int32_t offset;
  uint32_t length;
};

extern sFile PackFile;  // the open pack; its handle is shared by every member
extern bool PackActive;
extern int32_t PackEntryCount;
extern sPackEntry* PackDirectory;  // PackEntryCount entries in file order; lives for good

// Loads the pack's directory and switches pack mode on. A pack of 0 entries leaves it off (and
// the pack file open). Fails through Fatal: "Illegal Packfile", "Illegal Fastfile".
void OpenPackFile(const char* name);

// Puts pack mode back as at program start; for tests only.
void ResetPackFile();
