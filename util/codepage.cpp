#include "util/codepage.h"

#include "util/utf8.h"

#include <iconv.h>

#include <cerrno>
#include <cstddef>

namespace zavik::util {
namespace {

constexpr std::string_view kUtf8 = "UTF-8";
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
constexpr std::string_view kQuestionMark = "?";

// How many input bytes one undecodable spot covers.
using SkipFn = std::size_t (*)(std::string_view rest);

// In the service code page a bad byte is skipped alone, so a bad lead byte
// does not swallow the ASCII character after it.
std::size_t skipOneByte(std::string_view) { return 1; }

// A well-formed UTF-8 sequence is skipped whole (one character the code page
// lacks gives one "?"); a malformed byte is skipped alone.
std::size_t skipUtf8Character(std::string_view rest) {
  const std::size_t length = decodeUtf8(rest).length;
  return length == 0 ? 1 : length;
}

// iconv descriptors carry shift state and must not be shared between
// threads, so each conversion opens its own.
class Converter {
 public:
  Converter(std::string_view to, std::string_view from)
      : cd_(iconv_open(std::string(to).c_str(), std::string(from).c_str())) {}
  ~Converter() {
    if (isOpen()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool isOpen() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// Used only if the system lacks the converter: ASCII is the one part both
// sides agree on without tables.
std::string asciiOnly(std::string_view input, std::string_view replacement, SkipFn skip) {
  std::string out;
  out.reserve(input.size());
  std::size_t i = 0;
  while (i < input.size()) {
    const auto c = static_cast<unsigned char>(input[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
    } else {
      out.append(replacement);
      i += skip(input.substr(i));
    }
  }
  return out;
}

std::string convert(std::string_view to, std::string_view from, std::string_view input,
                    std::string_view replacement, SkipFn skip) {
  Converter converter(to, from);
  if (!converter.isOpen()) return asciiOnly(input, replacement, skip);

  std::string out;
  out.reserve(input.size() + input.size() / 2);
  char buffer[4096];
  char* in = const_cast<char*>(input.data());  // iconv's signature; the input is not written
  std::size_t inLeft = input.size();
  while (inLeft > 0) {
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t result = iconv(converter.get(), &in, &inLeft, &outPtr, &outLeft);
    const int error = errno;
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    if (result != static_cast<std::size_t>(-1) || error == E2BIG) continue;
    out.append(replacement);
    if (error == EINVAL) break;  // a character cut off at the end of the input
    const std::size_t skipped = skip(std::string_view(in, inLeft));
    in += skipped;
    inLeft -= skipped;
    iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  }
  return out;
}

}  // namespace

std::string fromServiceCodePage(std::string_view bytes) {
  return convert(kUtf8, kServiceCodePage, bytes, kReplacementCharacter, skipOneByte);
}

std::string toServiceCodePage(std::string_view utf8) {
  return convert(kServiceCodePage, kUtf8, utf8, kQuestionMark, skipUtf8Character);
}

}  // namespace zavik::util
