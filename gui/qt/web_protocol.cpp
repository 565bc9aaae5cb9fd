/*
 * Turns Message values into length-prefixed little-endian frames and back. encode writes every
 * field in one fixed order. Reader buffers stream bytes, cuts whole frames off the front and
 * checks each one against the limits below before handing it out. A frame that fails any check
 * sets broken_ for good, so a reader never resyncs past bad input.
 */
#include "gui/qt/web_protocol.h"

#include <cstring>

namespace zavik::gui::web {
namespace {

// The eleven numbers are type, x, y, width, height, deltaX, deltaY, button, buttons, modifiers and
// key, so 1 + 4 + 44 + 1 = 50 bytes.
constexpr qsizetype kFixed = 1 + 4 + 11 * 4 + 1;  // kind, view, numbers, flag
constexpr qsizetype kMaxPixels = qsizetype{kMaxSide} * kMaxSide * 4;
// The largest body is 50 + 12 for three string lengths + 2 x 2 MiB of text + a 4096 x 4096 picture
// = 71,303,230 bytes.
constexpr qsizetype kMaxBody = kFixed + 3 * 4 + 2 * kMaxText + kMaxPixels;

void putU32(QByteArray& out, std::uint32_t v) {
  const char bytes[4] = {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff),
                         static_cast<char>((v >> 16) & 0xff), static_cast<char>((v >> 24) & 0xff)};
  out.append(bytes, 4);
}

std::uint32_t getU32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  // Read through unsigned char, so bytes above 0x7f are not sign-extended into the high bits.
  return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
}

bool known(std::uint8_t kind) { return (kind >= 1 && kind <= 11) || (kind >= 64 && kind <= 67); }

bool sideOk(std::int32_t side, std::int32_t least) { return side >= least && side <= kMaxSide; }

// What a kind allows beyond the common limits.
bool valid(const Message& m) {
  if (m.text.size() > kMaxText || m.text2.size() > kMaxText) return false;
  if (m.kind == Kind::Frame)
    return sideOk(m.width, 1) && sideOk(m.height, 1) &&
           m.pixels.size() == qsizetype{m.width} * m.height * 4;
  if (!m.pixels.isEmpty()) return false;
  if (m.kind == Kind::Open || m.kind == Kind::Resize) return sideOk(m.width, 0) && sideOk(m.height, 0);
  return true;
}

}  // namespace

QByteArray encode(const Message& m) {
  QByteArray out;
  out.reserve(4 + kFixed + 12 + m.text.size() + m.text2.size() + m.pixels.size());
  putU32(out, 0);  // the length, written last
  out.append(static_cast<char>(m.kind));
  putU32(out, m.view);
  for (std::int32_t v : {m.type, m.x, m.y, m.width, m.height, m.deltaX, m.deltaY})
    putU32(out, static_cast<std::uint32_t>(v));
  for (std::uint32_t v : {m.button, m.buttons, m.modifiers}) putU32(out, v);
  putU32(out, static_cast<std::uint32_t>(m.key));
  out.append(static_cast<char>(m.flag ? 1 : 0));
  for (const QByteArray* bytes : {&m.text, &m.text2, &m.pixels}) {
    putU32(out, static_cast<std::uint32_t>(bytes->size()));
    out.append(*bytes);
  }
  // The prefix counts only what follows it: a message with three empty strings encodes to 66
  // bytes, with length 62.
  const std::uint32_t length = static_cast<std::uint32_t>(out.size() - 4);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((length >> (8 * i)) & 0xff);
  return out;
}

void Reader::append(const QByteArray& bytes) {
  if (broken_) return;
  // Consumed bytes are dropped only once they make up at least half the buffer, so the copy
  // happens rarely rather than on every append.
  if (offset_ > 0 && offset_ >= buffer_.size() / 2) {  // drop what was read
    buffer_.remove(0, offset_);
    offset_ = 0;
  }
  buffer_.append(bytes);
}

std::optional<Message> Reader::next() {
  if (broken_ || buffer_.size() - offset_ < 4) return std::nullopt;
  const char* start = buffer_.constData() + offset_;
  const qsizetype length = getU32(start);
  // The length is checked before waiting for the body, so a bad prefix breaks the stream at once
  // instead of buffering toward it. The least body, 62, is three empty strings; it also lets the
  // 50 fixed bytes below be read without further bounds checks.
  if (length < kFixed + 12 || length > kMaxBody) {
    broken_ = true;
    return std::nullopt;
  }
  if (buffer_.size() - offset_ - 4 < length) return std::nullopt;
  const char* p = start + 4;
  const char* const end = p + length;
  Message m;
  const auto kind = static_cast<std::uint8_t>(*p++);
  auto number = [&p] {
    const std::uint32_t v = getU32(p);
    p += 4;
    return v;
  };
  m.view = number();
  for (std::int32_t* v : {&m.type, &m.x, &m.y, &m.width, &m.height, &m.deltaX, &m.deltaY})
    *v = static_cast<std::int32_t>(number());
  m.button = number();
  m.buttons = number();
  m.modifiers = number();
  m.key = static_cast<std::int32_t>(number());
  const auto flag = static_cast<std::uint8_t>(*p++);
  bool ok = known(kind) && flag <= 1;
  m.flag = flag == 1;
  for (QByteArray* bytes : {&m.text, &m.text2, &m.pixels}) {
    if (!ok || end - p < 4) {
      ok = false;
      break;
    }
    const qsizetype size = getU32(p);
    p += 4;
    if (size > end - p) {
      ok = false;
      break;
    }
    *bytes = QByteArray(p, size);
    p += size;
  }
  if (!ok || p != end) {
    broken_ = true;
    return std::nullopt;
  }
  m.kind = static_cast<Kind>(kind);
  if (!valid(m)) {
    broken_ = true;
    return std::nullopt;
  }
  // Only a message that passed every check moves the offset; an incomplete one is read again from
  // its prefix when more bytes arrive.
  offset_ += 4 + length;
  return m;
}

}  // namespace zavik::gui::web
