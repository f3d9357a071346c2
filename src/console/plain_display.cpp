// The plain stream form of the console.
#include "console/display.h"
#include "pc/codepage.h"

namespace Console {
namespace {

class PlainDisplay final : public Display {
 public:
  explicit PlainDisplay(void (*write)(std::string_view)) : write_(write) {}

  void Chars(std::string_view pcText) override {
    if (pcText.empty()) return;
    heldCr_ = lineStart_ = false;
    pending_ += Pc::PcToHost(pcText);
  }
  // At the start of a line a carriage return is held: a line feed makes it
  // an empty line's end, anything else shows it moved nothing.
  void CarriageReturn() override {
    if (lineStart_)
      heldCr_ = true;
    else
      pending_ += '\r';
  }
  void LineFeed(bool) override {
    if (heldCr_) pending_ += '\r';
    pending_ += '\n';
    heldCr_ = false;
    lineStart_ = true;
  }
  void Backspace() override {
    heldCr_ = lineStart_ = false;
    pending_ += '\b';
  }
  void PlainLineEnd(std::string_view pcText) override {
    heldCr_ = false;
    pending_ += Pc::PcToHost(pcText);
    pending_ += "\r\n";
    lineStart_ = true;
  }
  void ClearToEol() override {}
  void Bell() override {}
  bool SoundsBell() const override { return false; }
  void Sync() override {}
  void Flush() override {
    if (pending_.empty()) return;
    write_(pending_);
    pending_.clear();
  }
  void Restore() override {}
  void Resume() override {}

 private:
  void (*write_)(std::string_view);
  std::string pending_;
  bool lineStart_ = false;  // right behind a line feed
  bool heldCr_ = false;     // a carriage return there, not yet written
};

}  // namespace

std::unique_ptr<Display> NewPlainDisplay(void (*write)(std::string_view bytes)) {
  return std::make_unique<PlainDisplay>(write);
}

}  // namespace Console
