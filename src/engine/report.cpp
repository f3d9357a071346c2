#include "engine/report.h"

#include <algorithm>

#include "console/textfile.h"
#include "engine/runstate.h"
#include "screen/strings.h"

namespace Qrf {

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
