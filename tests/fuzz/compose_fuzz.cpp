// Name composition on arbitrary bytes: the name that comes back is the
// directory prefix and base name upper-cased, the extension a full stop and
// what followed the last full stop of the file part, or the default.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "filesel/compose.h"
#include "fuzz_support.h"

namespace {

using FuzzSupport::Check;

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte splits the input into the typed name and the default
  // extension.
  if (size == 0) return 0;
  const size_t split = data[0] % size;
  const std::string typed(reinterpret_cast<const char*>(data + 1), split ? split - 1 : 0);
  // A default extension is a full stop and a few characters that hold no
  // further full stop or separator.
  std::string ext = ".";
  for (size_t i = split + 1; i < size && ext.size() < 4; ++i)
    if (data[i] != '.' && data[i] != '/' && data[i] != '\\') ext += static_cast<char>(data[i]);
  const std::string defaultExt = ext;
  std::string name = typed;
  Qrf::ComposeName(name, ext);

  const std::string upper = Upper(typed);
  const size_t slash = upper.find_last_of("\\/");
  const size_t fileStart = slash == std::string::npos ? 0 : slash + 1;
  const std::string filePart = upper.substr(fileStart);
  const size_t dot = filePart.rfind('.');
  Check(ext[0] == '.');
  if (dot == std::string::npos) {
    Check(name == upper);
    Check(ext == defaultExt);
  } else {
    // The name and its extension give back the whole name as typed, upper-cased.
    Check(name + ext == upper);
    Check(name.size() == fileStart + dot);
  }
  return 0;
}
