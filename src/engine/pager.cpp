/*
 * Cuts a listing into pages with headers as it streams through a buffer. Writers fill the buffer
 * behind Out(), and each flush passes its bytes to Take, which splits them at line feeds and
 * counts lines. FileLines and OtherLines record stream offsets at which the kind of line changes,
 * so they must be called before the lines they describe are written. Finish comes last, since it
 * empties the buffer and closes a page still in progress.
 */
#include "engine/pager.h"

#include <cstdio>
#include <cstring>

#include "console/textfile.h"
#include "engine/runstate.h"

namespace Qrf {
namespace {

constexpr size_t PagerBufferSize = 64 * 1024;
constexpr size_t HeaderWidth = 80;

std::string TwoPlaces(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02u", value % 100);
  return text;
}

}  // namespace

std::string CountryStamp(const QWdos::DateTimeRec& stamp, const QWdos::CountryInfo& country) {
  // A separator of zero falls back to a default, so no NUL gets into the header.
  const char dateSep = country.DateSep ? country.DateSep : '-';
  const char timeSep = country.TimeSep ? country.TimeSep : ':';
  const std::string day = TwoPlaces(stamp.Day), month = TwoPlaces(stamp.Month);
  const std::string year = std::to_string(stamp.Year);
  std::string date;
  switch (country.DateFormat) {
    case 1:
      date = day + dateSep + month + dateSep + year;
      break;
    case 2:
      date = year + dateSep + month + dateSep + day;
      break;
    default:
      date = month + dateSep + day + dateSep + year;
      break;
  }
  std::string time;
  if (country.TimeFormat & 1) {
    time = TwoPlaces(stamp.Hour) + timeSep + TwoPlaces(stamp.Minute);
  } else {
    // Hours 0 and 12 both show as 12: 0:05 gives "12:05 am", 12:05 "12:05 pm" and 13:05 "1:05 pm".
    const unsigned hour = stamp.Hour % 12 == 0 ? 12 : stamp.Hour % 12;
    time = std::to_string(hour) + timeSep + TwoPlaces(stamp.Minute) +
           (stamp.Hour < 12 ? " am" : " pm");
  }
  return date + "  " + time;
}

std::string RunStamp() {
  QWdos::DateTimeRec now;
  QWdos::StampNow(now);
  return CountryStamp(now, QWdos::Country);
}

std::string PageHeader(std::string_view mainName, std::string_view fileName, uint32_t page,
                       std::string_view stamp) {
  std::string left(mainName);
  if (!fileName.empty() && fileName != mainName) {
    left += " - ";
    left += fileName;
  }
  const std::string right = "Page " + std::to_string(page) + "  " + std::string(stamp);
  // With 30 characters left and 25 right the gap is 25; with 60 and 25 it is 2, and the line grows
  // to 87 columns rather than losing text.
  const size_t gap =
      left.size() + 2 + right.size() <= HeaderWidth ? HeaderWidth - left.size() - right.size() : 2;
  return left + std::string(gap, ' ') + right;
}

Pager::Pager(ListingOut& to, std::string mainName, std::string stamp)
    : to_(to),
      mainName_(std::move(mainName)),
      stamp_(std::move(stamp)),
      buffer_(new unsigned char[PagerBufferSize + OutSlack]) {
  out_.start = out_.pos = buffer_.get();
  out_.limit = buffer_.get() + PagerBufferSize;
  out_.flush = Flush;
  out_.target = this;
}

void Pager::Flush(ListingOut& out) {
  Pager& pager = *static_cast<Pager*>(out.target);
  const size_t count = static_cast<size_t>(out.pos - out.start);
  // Resetting the cursor leaves the bytes in place; Take reads them from the start and writes to
  // to_, never into this buffer.
  out.pos = out.start;
  pager.Take(out.start, count);
}

void Pager::Mark(int file) {
  // The offset counts from the start of the whole stream: bytes already taken plus those still
  // waiting in the buffer.
  marks_.emplace_back(taken_ + static_cast<uint64_t>(out_.pos - out_.start), file);
}

void Pager::FileLines(std::string_view shown) {
  if (files_.empty() || files_.back() != shown) files_.emplace_back(shown);
  Mark(static_cast<int>(files_.size()) - 1);
}

void Pager::OtherLines() {
  Mark(-1);
}

// The listing's lines all end with CR LF, and no line holds a LF before
// its end: the LFs cut the bytes into lines. A page's lines go straight on
// once its header is written, which is when its first numbered line
// begins; the lines before that (marks, the report) wait in `page_`.
void Pager::Take(const unsigned char* p, size_t count) {
  const unsigned char* const end = p + count;
  while (p < end) {
    if (atLineStart_) {
      // Of several marks at or before this offset the last one wins, so a run without lines leaves
      // no trace.
      while (!marks_.empty() && marks_.front().first <= taken_) {
        current_ = marks_.front().second;
        marks_.pop_front();
      }
      if (!pageOpen_ && current_ >= 0) OpenPage(current_);
    }
    // A line cut by the end of the buffer has no LF here; the next call continues it without
    // looking at the marks or counting it twice.
    const void* found = std::memchr(p, 10, static_cast<size_t>(end - p));
    const unsigned char* stop = found ? static_cast<const unsigned char*>(found) + 1 : end;
    if (pageOpen_)
      WriteBytes(to_, p, static_cast<size_t>(stop - p));
    else
      page_.append(reinterpret_cast<const char*>(p), static_cast<size_t>(stop - p));
    taken_ += static_cast<uint64_t>(stop - p);
    p = stop;
    atLineStart_ = found != nullptr;
    if (atLineStart_ && ++pageLines_ == LinesPerPage) ClosePage();
  }
}

void Pager::OpenPage(int file) {
  ++pages_;
  std::string head = pages_ > 1 ? "\f" : "";
  head += PageHeader(mainName_, file >= 0 ? std::string_view(files_[file]) : "", pages_, stamp_);
  head += "\r\n\r\n";
  WriteBytes(to_, reinterpret_cast<const unsigned char*>(head.data()), head.size());
  WriteBytes(to_, reinterpret_cast<const unsigned char*>(page_.data()), page_.size());
  page_.clear();
  pageOpen_ = true;
}

// The page is full: one without a numbered line gets its header now.
void Pager::ClosePage() {
  if (!pageOpen_) OpenPage(-1);
  pageOpen_ = false;
  pageLines_ = 0;
}

uint32_t Pager::Finish() {
  Flush(out_);
  // A last line without its end (none is written so) still counts.
  if (!atLineStart_) ++pageLines_;
  // A listing that ends exactly with a full page gets no further one, while an empty listing still
  // gets a header.
  if (pageLines_ > 0 || pages_ == 0) ClosePage();
  return pages_;
}

}  // namespace Qrf
