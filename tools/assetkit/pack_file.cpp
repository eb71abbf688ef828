// Writing the framework's pack file.
#include <cstring>
#include <limits>
#include <set>
#include <string>

#include "tools/assetkit/assetkit.h"
#include "tools/bytekit/bytekit.h"

namespace assetkit {

namespace {

// The reader keeps only the first 63 bytes of a name.
constexpr size_t kMaxName = 63;

using bytekit::PutLe32;
using bytekit::PutTag;

void Set32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) out[at + i] = uint8_t(v >> (8 * i));
}

// The name as the reader stores it; the lookup then ignores the case of the letters.
std::string Folded(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c == '\\') c = '/';
  }
  return folded;
}

}  // namespace

std::vector<uint8_t> EncodePack(const std::vector<sPackMember>& members) {
  std::set<std::string> seen;
  for (const sPackMember& m : members) {
    if (m.name.empty() || m.name.size() > kMaxName)
      throw sError("pack member name \"" + m.name + "\" is not 1 to 63 bytes long");
    if (m.name.find('\0') != std::string::npos) throw sError("pack member name holds a zero byte");
    // A second member of the same folded name could never be opened.
    if (!seen.insert(Folded(m.name)).second)
      throw sError("pack member \"" + m.name + "\" is named twice");
  }

  std::vector<uint8_t> out;
  PutTag(out, "PACK");
  PutLe32(out, 0);  // the two reserved words
  PutLe32(out, 0);
  PutLe32(out, uint32_t(members.size()));
  std::vector<size_t> offsetFields;
  for (const sPackMember& m : members) {
    PutLe32(out, uint32_t(m.bytes.size()));
    offsetFields.push_back(out.size());
    PutLe32(out, 0);
    out.insert(out.end(), m.name.begin(), m.name.end());
    out.push_back(0);
  }
  PutTag(out, "pack");

  for (size_t i = 0; i < members.size(); i++) {
    // Offsets are signed 32-bit in the reader.
    if (out.size() + members[i].bytes.size() > size_t(std::numeric_limits<int32_t>::max()))
      throw sError("pack file would exceed 2 GiB");
    Set32(out, offsetFields[i], uint32_t(out.size()));
    out.insert(out.end(), members[i].bytes.begin(), members[i].bytes.end());
  }
  return out;
}

void WritePackFile(const std::string& path, const std::vector<sPackMember>& members) {
  WriteFileBytes(path, EncodePack(members));
}

}  // namespace assetkit
