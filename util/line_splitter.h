#pragma once
// Splits a text into lines at CR, LF or CR LF, in any mix, as documents
// written on any system end them. A line end after the last line is optional
// and does not open another line.
//
// The next CR and the next LF are each found with memchr and remembered until
// the reading passes them, so a text with only one kind of line end is still
// read in one pass.
#include <algorithm>
#include <cstring>
#include <string_view>

namespace zavik::util {

class LineSplitter {
 public:
  explicit LineSplitter(std::string_view text)
      : pos_(text.data()), end_(text.data() + text.size()), nextCr_(find(pos_, '\r')), nextLf_(find(pos_, '\n')) {}

  // The next line, without its line end, in line; false when none is left.
  bool next(std::string_view& line) {
    if (pos_ == end_) return false;
    if (nextCr_ < pos_) nextCr_ = find(pos_, '\r');
    if (nextLf_ < pos_) nextLf_ = find(pos_, '\n');
    const char* stop = std::min(nextCr_, nextLf_);
    line = std::string_view(pos_, static_cast<std::size_t>(stop - pos_));
    pos_ = stop;
    if (pos_ != end_) {
      if (*pos_ == '\r' && end_ - pos_ >= 2 && pos_[1] == '\n') ++pos_;
      ++pos_;
    }
    return true;
  }

 private:
  // First c in [from, end_), or end_. memchr is never given an empty range:
  // the text may be a null view.
  const char* find(const char* from, char c) const {
    if (from >= end_) return end_;
    const void* hit = std::memchr(from, c, static_cast<std::size_t>(end_ - from));
    return hit != nullptr ? static_cast<const char*>(hit) : end_;
  }

  const char* pos_;
  const char* end_;
  const char* nextCr_;
  const char* nextLf_;
};

}  // namespace zavik::util
