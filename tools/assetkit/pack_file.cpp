// Writing the framework's pack file.
#include <cstring>
#include <limits>
#include <set>
#include <string>

#include "tools/assetkit/assetkit.h"
#include "tools/bytekit/bytekit.h"
#include "tools/filekit/file_out.h"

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

// The directory of the members of these names and sizes, their bytes to follow it in order.
std::vector<uint8_t> EncodeDirectory(const std::vector<std::string>& names,
                                     const std::vector<uint64_t>& sizes) {
  std::set<std::string> seen;
  for (const std::string& name : names) {
    if (name.empty() || name.size() > kMaxName)
      throw sError("pack member name \"" + name + "\" is not 1 to 63 bytes long");
    if (name.find('\0') != std::string::npos) throw sError("pack member name holds a zero byte");
    // A second member of the same folded name could never be opened.
    if (!seen.insert(Folded(name)).second)
      throw sError("pack member \"" + name + "\" is named twice");
  }

  std::vector<uint8_t> out;
  PutTag(out, "PACK");
  PutLe32(out, 0);  // the two reserved words
  PutLe32(out, 0);
  PutLe32(out, uint32_t(names.size()));
  std::vector<size_t> offsetFields;
  for (size_t i = 0; i < names.size(); i++) {
    // Checked below: a size that does not fit is refused with the offsets.
    PutLe32(out, uint32_t(sizes[i]));
    offsetFields.push_back(out.size());
    PutLe32(out, 0);
    out.insert(out.end(), names[i].begin(), names[i].end());
    out.push_back(0);
  }
  PutTag(out, "pack");

  uint64_t at = out.size();
  for (size_t i = 0; i < names.size(); i++) {
    // Offsets are signed 32-bit in the reader.
    if (sizes[i] > uint64_t(std::numeric_limits<int32_t>::max()) - at)
      throw sError("pack file would exceed 2 GiB with member \"" + names[i] + "\" (" +
                   std::to_string(sizes[i]) + " bytes)");
    Set32(out, offsetFields[i], uint32_t(at));
    at += sizes[i];
  }
  return out;
}

}  // namespace

std::vector<uint8_t> EncodePack(const std::vector<sPackMember>& members) {
  std::vector<std::string> names;
  std::vector<uint64_t> sizes;
  for (const sPackMember& m : members) {
    names.push_back(m.name);
    sizes.push_back(m.bytes.size());
  }
  std::vector<uint8_t> out = EncodeDirectory(names, sizes);
  for (const sPackMember& m : members) out.insert(out.end(), m.bytes.begin(), m.bytes.end());
  return out;
}

void WritePackFile(const std::string& path, const std::vector<sPackMember>& members) {
  WriteFileBytes(path, EncodePack(members));
}

void WritePackFromFiles(const std::string& path, const std::vector<sPackSource>& members) {
  // Every member is looked at before anything is read or written.
  std::vector<sInputFile> inputs;
  std::vector<std::string> names;
  std::vector<uint64_t> sizes;
  for (const sPackSource& m : members) {
    inputs.emplace_back(m.file);
    names.push_back(m.name);
    sizes.push_back(inputs.back().Size());
  }
  const std::vector<uint8_t> directory = EncodeDirectory(names, sizes);

  filekit::sFileOut out(path);
  if (!out.Open() || !out.Write(directory.data(), directory.size())) throw sError(out.Error());
  for (sInputFile& input : inputs) input.CopyTo(out);
  if (!out.Commit()) throw sError(out.Error());
}

}  // namespace assetkit
