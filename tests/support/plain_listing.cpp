/*
 * Builds the expected listing in one pass over the source lines and one over the finished index.
 * Each line is numbered and copied, then fed character by character through PlainStep, with the
 * state kept from line to line. Leaving PlainIdent hands the gathered word to endIdent, which
 * drops reserved words and files the rest. The report has to wait for the whole source, since its
 * columns depend on the longest key and the last line number.
 */
#include "support/plain_listing.h"

#include <cstdio>
#include <set>

namespace QrfTest {
namespace {

bool IsStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsChar(unsigned char c) {
  return IsStart(c) || (c >= '0' && c <= '9');
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return upper;
}

// `text` right-aligned in `width` behind what `out` holds.
void AppendRightAligned(std::string& out, std::string_view text, size_t width) {
  if (text.size() < width) out.append(width - text.size(), ' ');
  out += text;
}

}  // namespace

std::vector<std::string> PlainSourceLines(std::string_view source) {
  const size_t eof = source.find('\x1a');
  if (eof != std::string_view::npos) source = source.substr(0, eof);
  std::vector<std::string> lines;
  size_t i = 0;
  const size_t n = source.size();
  while (i < n) {
    size_t j = i;
    while (j < n && source[j] != '\n' && source[j] != '\r') ++j;
    lines.emplace_back(source.substr(i, j - i));
    // Steps onto the line feed of a pair, so that the next start lies behind both: "a\r\n\nb"
    // gives "a", "" and "b".
    if (j < n && source[j] == '\r' && j + 1 < n && source[j + 1] == '\n') ++j;
    i = j + 1;
  }
  return lines;
}

bool PlainIsReserved(std::string_view identifier) {
  static const std::set<std::string> reserved = {
      "ABSOLUTE",   "AND",    "ARRAY",     "BEGIN",     "CASE",   "CONST",     "CONSTRUCTOR",
      "DESTRUCTOR", "DIV",    "DO",        "DOWNTO",    "ELSE",   "END",       "EXTERNAL",
      "FILE",       "FOR",    "FORWARD",   "FUNCTION",  "GOTO",   "IF",        "IMPLEMENTATION",
      "IN",         "INLINE", "INTERFACE", "INTERRUPT", "LABEL",  "MOD",       "NIL",
      "NOT",        "OBJECT", "OF",        "OR",        "PACKED", "PROCEDURE", "PROGRAM",
      "RECORD",     "REPEAT", "SET",       "SHL",       "SHR",    "STRING",    "THEN",
      "TO",         "TYPE",   "UNIT",      "UNTIL",     "USES",   "VAR",       "VIRTUAL",
      "WHILE",      "WITH",   "XOR"};
  // The cut cannot change the answer, as the longest word in the set has 14 letters.
  return reserved.count(Upper(identifier.substr(0, 127))) != 0;
}

PlainState PlainStep(PlainState state, unsigned char c) {
  if (state == PlainIdent) {
    if (IsChar(c)) return PlainIdent;
    // The character that ends an identifier is still judged itself, as if read in plain text: in
    // "a{" the brace opens a comment at once.
    state = PlainText;
  }
  switch (state) {
    case PlainText:
    case PlainAfterParen:
      // Anything but a '*' falls through to the rules for plain text. In "((*" the second
      // parenthesis keeps the state at PlainAfterParen, and the comment still opens.
      if (state == PlainAfterParen && c == '*') return PlainParen;
      if (IsStart(c)) return PlainIdent;
      return c == '\''  ? PlainString
             : c == '{' ? PlainBrace
             : c == '(' ? PlainAfterParen
                        : PlainText;
    case PlainString:
      // A doubled quote leaves the string and enters it again at the next character, so it needs
      // no case of its own.
      return c == '\'' ? PlainText : PlainString;
    case PlainBrace:
      return c == '}' ? PlainText : PlainBrace;
    case PlainParen:
      return c == '*' ? PlainParenStar : PlainParen;
    default:  // PlainParenStar
      // A run of stars stays in this state, so "**)" closes the comment too.
      return c == ')' ? PlainText : c == '*' ? PlainParenStar : PlainParen;
  }
}

PlainListing ListPlainly(std::string_view source) {
  PlainListing model;
  model.lines = PlainSourceLines(source);
  uint32_t lineNo = 0;
  auto endIdent = [&](const std::string& word) {
    if (PlainIsReserved(word)) return;
    const std::string key = Upper(word.substr(0, 20));
    if (key.size() > model.longestKey) model.longestKey = key.size();
    auto [entry, added] = model.index.try_emplace(key);
    if (added) entry->second.spelling = word.substr(0, 20);
    entry->second.lines.push_back(lineNo);
    ++model.occurrences;
  };

  PlainState state = PlainText;
  std::string ident;
  for (const std::string& line : model.lines) {
    ++lineNo;
    char number[16];
    std::snprintf(number, sizeof number, "%6u ", static_cast<unsigned>(lineNo));
    model.text += number;
    model.text += line;
    model.text += "\r\n";
    for (const char ch : line) {
      const PlainState next = PlainStep(state, static_cast<unsigned char>(ch));
      if (state == PlainIdent && next != PlainIdent) endIdent(ident);
      if (next == PlainIdent) {
        if (state != PlainIdent) ident.clear();
        ident += ch;
      }
      state = next;
    }
    // A word that reaches the end of its line has no next character to end it, so it is filed
    // here, while lineNo is still its own.
    if (state == PlainIdent) {
      endIdent(ident);
      state = PlainText;
    }
  }

  const size_t width = std::to_string(lineNo).size() + 1;
  // With 120 lines and a longest key of 10, width is 4 and 69 / 4 gives 17 numbers to a row. Keys
  // stop at 20 characters and line numbers at 10 digits, so the result is at least 59 / 11 = 5,
  // and the remainder below never divides by zero.
  const size_t perLine = (79 - model.longestKey) / width;
  model.text += "\r\n\r\n --- Cross Reference listing\r\n\r\n";
  for (const auto& [key, entry] : model.index) {
    std::string text = " ";
    AppendRightAligned(text, entry.spelling, model.longestKey);
    for (size_t k = 0; k < entry.lines.size(); ++k) {
      if (k != 0 && k % perLine == 0) {
        model.text += text;
        model.text += "\r\n";
        // Blanks as wide as the name and the blank before it keep the numbers of a further row in
        // their columns.
        text.assign(model.longestKey + 1, ' ');
      }
      AppendRightAligned(text, std::to_string(entry.lines[k]), width);
    }
    model.text += text;
    model.text += "\r\n";
  }
  model.text += "\r\n --- Produced by QRF v.1.0 Ivo Quenbar\r\n";
  return model;
}

}  // namespace QrfTest
