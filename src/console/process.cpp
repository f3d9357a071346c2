// The command line: the words as the shell split them, in the PC's code
// page where they have a form.
#include "console/process.h"

#include <string>
#include <vector>

#include "pc/codepage.h"

namespace Console {
namespace {

struct CommandLine {
  std::vector<std::string> words;        // in the code page where they have a form
  std::vector<std::string> unconverted;  // the words that entered as they came
};

CommandLine& State() {
  static CommandLine commandLine;
  return commandLine;
}

}  // namespace

void SetArguments(int argc, const char* const* argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.push_back(argv[i]);
  SetArguments(words);
}

void SetArguments(const std::vector<std::string>& words) {
  State() = {};
  for (const std::string& word : words) {
    State().words.push_back(Pc::HostToPc(word));
    if (State().words.back() == word && Pc::PcToUtf8(word) != word)
      State().unconverted.push_back(word);
  }
}

int ArgCount() {
  return static_cast<int>(State().words.size());
}

std::string ArgText(int index) {
  if (index < 1 || index > ArgCount()) return {};
  return State().words[index - 1];
}

const std::vector<std::string>& UnconvertedArguments() {
  return State().unconverted;
}

}  // namespace Console
