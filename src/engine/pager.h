// The listing in pages (--pages): every page of 60 lines of text, the
// cross-reference's pages too, begins with a header line (behind a form
// feed, but for the first page) and an empty line. The header names the
// main source, the file the page's first numbered line came from, the page
// number and the date and time of the run in the country's format.
//
// The pager stands between the writers of the listing (the scanner, the
// marks, the report) and the listing file: they write into its buffer, and
// it hands the bytes on a page at a time. The writers say where the lines
// of each file begin (FileLines) and where lines that are no numbered
// source lines begin (OtherLines).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "dosinfo/dos.h"
#include "engine/listing.h"

namespace Qrf {

// The date and time of `stamp` in the country's format: the date in the
// order and with the separator `country` gives (day and month in two
// places, the year in four), the time in hours and minutes with its
// separator, on a 24-hour clock or with "am"/"pm".
std::string CountryStamp(const QWdos::DateTimeRec& stamp, const QWdos::CountryInfo& country);

// The header line of a page (without its line end): the main source's name
// and, when it is another file, " - " and the name of the file the page's
// first numbered line came from; then, right-aligned in 80 columns (at
// least two blanks before it), "Page N" and the stamp.
std::string PageHeader(std::string_view mainName, std::string_view fileName, uint32_t page,
                       std::string_view stamp);

// The date and time of now in the country's format (StampNow, Country).
std::string RunStamp();

class Pager {
 public:
  // The pages go into `to`, headed with `mainName` and `stamp`.
  Pager(ListingOut& to, std::string mainName, std::string stamp);
  Pager(const Pager&) = delete;
  Pager& operator=(const Pager&) = delete;

  // Where the listing's writers write.
  ListingOut& Out() { return out_; }
  // The lines written from here on are numbered lines of the file `shown`.
  void FileLines(std::string_view shown);
  // The lines written from here on are no numbered source lines.
  void OtherLines();
  // Hands on the last page; the number of pages written (at least one).
  uint32_t Finish();

 private:
  static void Flush(ListingOut& out);
  void Take(const unsigned char* p, size_t count);
  void OpenPage(int file);
  void ClosePage();
  void Mark(int file);

  ListingOut& to_;
  std::string mainName_, stamp_;
  std::unique_ptr<unsigned char[]> buffer_;
  ListingOut out_;
  uint64_t taken_ = 0;  // the bytes handed to Take so far
  // Where each run of lines begins: its offset and its file (an index into
  // files_, -1 for lines that are not numbered).
  std::deque<std::pair<uint64_t, int>> marks_;
  std::deque<std::string> files_;
  int current_ = -1;         // the run the line being taken began in
  bool atLineStart_ = true;  // the next byte taken begins a line
  bool pageOpen_ = false;    // the page's header is written, its lines go straight on
  std::string page_;         // the page's lines before its header
  uint32_t pageLines_ = 0;
  uint32_t pages_ = 0;
};

}  // namespace Qrf
