// List files of --exclude and --only on arbitrary bytes: the keys that come
// back are sorted, each once, each the key of an identifier; reading the
// text again adds nothing; and what fails names a line of the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/keyfilter.h"
#include "fuzz_support.h"

namespace {

using FuzzSupport::Check;

bool IsKeyChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<Qrf::SortedKey> keys;
  std::string error;
  if (!Qrf::AddIdentifierList(text, keys, error)) {
    Check(error.rfind("line ", 0) == 0);
    return 0;
  }
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) Check(keys[i - 1] < keys[i]);
    Check(keys[i].length >= 1 && keys[i].length <= Qrf::MaxKeyLength);
    char chars[Qrf::MaxKeyLength];
    keys[i].Text(chars);
    Check(!(chars[0] >= '0' && chars[0] <= '9'));
    for (uint32_t k = 0; k < keys[i].length; ++k) Check(IsKeyChar(chars[k]));
    // The key of its own text is itself.
    Check(Qrf::KeyOfIdentifier(std::string(chars, keys[i].length)).SameKey(keys[i]));
  }
  const std::vector<Qrf::SortedKey> once = keys;
  Check(Qrf::AddIdentifierList(text, keys, error));
  Check(keys.size() == once.size());
  return 0;
}
