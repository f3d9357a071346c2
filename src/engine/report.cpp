#include "engine/report.h"

#include <algorithm>
#include <cstring>

#include "console/textfile.h"
#include "engine/runstate.h"
#include "screen/strings.h"

namespace Qrf {
namespace {

// Writes `line` right-aligned in RefColWidth characters. No line number has
// as many digits as the column is wide, so the digits go in from the right
// behind blanks, with no counting.
inline void WriteRefNumber(Console::TextFile& out, uint32_t line) {
  unsigned char* field = Console::TextReserve(out, 32);
  std::memset(field, ' ', 16);
  Console::PutDigitsBefore(field + RefColWidth, line);
  Console::TextCommit(out, RefColWidth);
}

}  // namespace

void WriteEntry(const IdentNode& node) {
  Console::TextFile& out = Listing;
  Console::TextWrite(out, ' ');
  Console::TextWrite(out, node.IdentText(), MaxIdentLen);
  uint32_t counter = 0;
  for (const RefEntry* ref = node.FirstRef; ref; ref = ref->Next) {
    if (counter == RefsPerLine) {
      Console::TextEndLine(out);
      Console::TextWrite(out, std::string_view(), MaxIdentLen + 1);
      counter = 0;
    }
    ++counter;
    if (RefColWidth <= 16)
      WriteRefNumber(out, ref->Line);
    else
      Console::TextWrite(out, ref->Line, RefColWidth);
  }
  Console::TextEndLine(out);
}

void WriteTree(const IdentNode* root) {
  // The tree is balanced, so its depth stays far below this.
  const IdentNode* stack[128];
  int depth = 0;
  const IdentNode* node = root;
  while (node || depth > 0) {
    while (node) {
      stack[depth++] = node;
      node = node->Lower;
    }
    node = stack[--depth];
    RefsPerLine = (79 - MaxIdentLen) / RefColWidth;
    WriteEntry(*node);
    node = node->Higher;
  }
}

void WriteReport() {
  Console::TextFile& out = Listing;
  RefColWidth = static_cast<uint32_t>(QWcrt::NumText(TotalLines, 0).size()) + 1;
  Console::TextEndLine(out);
  Console::TextEndLine(out);
  Console::TextWrite(out, " --- Cross Reference listing");
  Console::TextEndLine(out);
  Console::TextEndLine(out);
  WriteTree(IndexRoot);
  Console::TextEndLine(out);
  Console::TextWrite(
      out, std::string(" --- Produced by ") + ProgramName + " " + VersionNotice + " " + AuthorName);
  Console::TextEndLine(out);
}

}  // namespace Qrf
