// The terminfo database (libtinfo), kept in a file of its own: <term.h>
// defines a macro for every capability name, so it comes last.
#include <unistd.h>

#include <string>

#include "console/terminal.h"
// clang-format off
#include <term.h>
// clang-format on

namespace Console {

std::string TerminfoString(std::string_view termName, const char* capability) {
  if (termName.empty()) return {};
  const std::string name(termName);
  int error = 0;
  if (setupterm(name.c_str(), STDOUT_FILENO, &error) != 0) return {};  // not OK: no such entry
  const char* value = tigetstr(capability);
  // (char*)-1: the capability is not a string one; nullptr: absent.
  std::string text = value && value != reinterpret_cast<const char*>(-1) ? value : "";
  del_curterm(cur_term);
  cur_term = nullptr;
  return text;
}

bool TerminfoKnows(std::string_view termName) {
  if (termName.empty()) return false;
  const std::string name(termName);
  int error = 0;
  if (setupterm(name.c_str(), STDOUT_FILENO, &error) != 0) return false;
  del_curterm(cur_term);
  cur_term = nullptr;
  return true;
}

}  // namespace Console
