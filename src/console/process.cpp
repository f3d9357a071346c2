// The command line: the words as the shell split them, in the PC's code
// page where they have a form.
#include "console/process.h"

#include <string>
#include <vector>

#include "pc/codepage.h"

namespace Console {
namespace {

std::vector<std::string>& Words() {
  static std::vector<std::string> words;
  return words;
}

}  // namespace

void SetArguments(int argc, const char* const* argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.push_back(argv[i]);
  SetArguments(words);
}

void SetArguments(const std::vector<std::string>& words) {
  Words().clear();
  for (const std::string& word : words) Words().push_back(Pc::HostToPc(word));
}

int ArgCount() {
  return static_cast<int>(Words().size());
}

std::string ArgText(int index) {
  if (index < 1 || index > ArgCount()) return {};
  return Words()[index - 1];
}

}  // namespace Console
