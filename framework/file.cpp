// sFile: blocking reads from a file on the disk or from a member of the pack file.
#include "framework/file.h"

#include <filesystem>

#include "framework/helpers.h"
#include "framework/system.h"

namespace {

const char kSourceFile[] = "file";

// Signed overflow is undefined in C++, so the sum is made unsigned and wraps: 2147483647 + 1 gives
// -2147483648.
int32_t Wrapped(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

void Detail(const std::string& text) { FatalDetail(text.c_str()); }

}  // namespace

std::string FilePlace(const char* name) {
  std::error_code error;
  // Normalising works on the text alone: opened from /home/me, "data/../k19.dat" gives "k19.dat in
  // /home/me". The error code keeps a failure from throwing, and the name is then returned as
  // given.
  const std::filesystem::path path = std::filesystem::absolute(name, error).lexically_normal();
  if (error || !path.has_filename()) return name;
  return path.filename().string() + " in " + path.parent_path().string();
}

const char* FileMissingReason(const char* name) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(name, error);
  if (!std::filesystem::exists(status)) return "there is no such file";
  if (std::filesystem::is_directory(status)) return "it is a folder, not a file";
  return "it cannot be read";
}

void sFile::Open(const char* name, int32_t locking) {
  // Stays invalid until a branch below finds the file; the check at the end relies on that.
  handle = INVALID_HANDLE_VALUE;
  position = 0;
  base = 0;
  inPack = 0;
  this->name = name;

  if (PackActive) {
    if (locking != 1) Fatal("sFile::Open() packfile can only be read");
    // The first matching entry wins. Directory names hold '/', so a name spelt with '\' finds
    // nothing.
    for (int32_t i = 0; i < PackEntryCount; i++) {
      const sPackEntry& entry = PackDirectory[i];
      if (CompareNoCase(name, entry.name) == 0) {
        handle = PackFile.handle;
        inPack = 1;
        length = entry.length;
        base = entry.offset;
        // Needs base set first: for a member at offset 4096 this moves the shared file pointer to
        // 4096.
        Seek(0);
        break;
      }
    }
  } else if (locking == 1) {
    handle = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  } else if (locking == 2) {
    handle =
        CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  } else {
    Fatal("sFile::Open() Illegal file locking");
  }

  if (handle == INVALID_HANDLE_VALUE) {
    // The detail has to be given before Fatal, which ends the thread.
    if (PackActive)
      Detail(this->name + " is not in the pack file " + PackFile.Place());
    else if (locking == 2)
      Detail(FilePlace(name) + ": it cannot be created");
    else
      Detail(FilePlace(name) + ": " + FileMissingReason(name));
    DebugPrintf("sFile::Open() filename %s", name);
    Fatal("sFile::Open() could not open file");
  }
}

void sFile::Read(void* buffer, int32_t count) {
  if (handle == INVALID_HANDLE_VALUE) AssertFailed(168, kSourceFile);
  DWORD delivered = 0;
  // A negative count reads nothing rather than a huge unsigned one.
  if (count > 0 && !ReadFile(handle, buffer, DWORD(count), &delivered, nullptr)) {
    ReportFault("it cannot be read");
    Fatal("sFile::Read() read error");
  }
  // Counts the bytes asked for, not those delivered, which is how PastEnd notices a short read: 16
  // bytes asked of a 10-byte file leave position at 16.
  position = Wrapped(position, count);
}

void sFile::Seek(int32_t offset) {
  if (handle == INVALID_HANDLE_VALUE) AssertFailed(186, kSourceFile);
  position = offset;
  if (SetFilePointer(handle, Wrapped(base, offset), nullptr, FILE_BEGIN) ==
      INVALID_SET_FILE_POINTER) {
    // Offsets are signed: one of 2 GiB and more lies beyond any pack file.
    ReportFault(inPack && base < 0
                    ? "damaged (the pack's directory puts it beyond the end of the pack file)"
                    : "it cannot be read");
    Fatal("sFile::Seek() failed");
  }
}

void sFile::ReadString(char* buffer, int32_t size) {
  // Each byte starts as zero, so the end of the file ends the string like a terminator.
  for (int32_t i = 0; i < size - 1; i++) {
    char c = 0;
    Read(&c, 1);
    buffer[i] = c;
    if (c == 0) return;
  }
  if (size > 0) buffer[size - 1] = 0;
  // Skips the rest of a string that was too long, up to its terminator, so the next read starts at
  // the following field. With size 4 and "abcdef", the buffer gets "abc" and this loop consumes d,
  // e, f and the zero.
  char c;
  do {
    c = 0;
    Read(&c, 1);
  } while (c != 0);
}

void sFile::Close() {
  // In pack mode the handle is a copy of the one all members share, and closing it would cut them
  // all off. ResetPackFile therefore clears PackActive before it closes PackFile.
  if (handle != INVALID_HANDLE_VALUE && !PackActive) CloseHandle(handle);
  handle = INVALID_HANDLE_VALUE;
  inPack = 0;
  position = 0;
  name.clear();
}

std::string sFile::Place() const {
  if (inPack) return name + " in the pack file " + PackFile.Place();
  return FilePlace(name.c_str());
}

int64_t sFile::Size() const {
  if (handle == INVALID_HANDLE_VALUE) return 0;
  DWORD high = 0;
  const DWORD low = GetFileSize(handle, &high);
  return int64_t(uint64_t(high) << 32 | low);
}

bool sFile::PastEnd() const {
  // base is widened before the addition so the sum cannot overflow. Ending exactly at the last
  // byte is not past the end.
  return handle != INVALID_HANDLE_VALUE && int64_t(base) + position > Size();
}

// Only leaves the message; the caller still has to call Fatal.
void sFile::ReportFault(const char* problem) const {
  if (!problem) problem = PastEnd() ? "the file is cut short" : "damaged";
  Detail(Place() + ": " + problem);
}
