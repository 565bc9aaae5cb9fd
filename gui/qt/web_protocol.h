#pragma once
// The messages between the client and its web view host (zavik-webview), the
// separate process that runs the web engine: the client's window shows the
// pages as pictures the host sends, and sends the user's input back.
//
// Every message has the same layout, little-endian: a 32-bit length of what
// follows, then the kind (a byte), the view it is about, eleven 32-bit
// numbers, a flag (a byte) and three byte strings (each a 32-bit length and
// its bytes). The
// reader takes nothing on trust: a length past the limits, a kind it does not
// know, a picture whose bytes do not match its size or numbers beyond what
// a kind allows break the connection, and nothing of a broken one is read.
#include <QByteArray>
#include <QtGlobal>
#include <cstdint>
#include <optional>

namespace zavik::gui::web {

enum class Kind : std::uint8_t {
  // From the client.
  Open = 1,        // view, width, height: a view of that size
  Load = 2,        // view, text: the address to load
  Resize = 3,      // view, width, height
  Mouse = 4,       // view, type, x, y, button, buttons, modifiers
  Wheel = 5,       // view, x, y, deltaX, deltaY (eighths of a degree), buttons, modifiers
  Key = 6,         // view, type, key, modifiers, flag (auto-repeat), text
  Focus = 7,       // view, flag (in)
  Close = 8,       // view
  EndSession = 9,  // the profile's session cookies go
  ClearCookies = 10,
  ClearHttpCache = 11,
  // From the host.
  Frame = 64,    // view, width, height (device pixels), pixels
  Loaded = 65,   // view, flag (ok), text: address (percent-encoded), text2: charset
  Cursor = 66,   // view, type: the cursor shape (Qt::CursorShape)
  LogLine = 67,  // type: level, text: subsystem, text2: line
};

struct Message {
  Kind kind = Kind::Close;
  std::uint32_t view = 0;
  std::int32_t type = 0;
  std::int32_t x = 0, y = 0;
  std::int32_t width = 0, height = 0;
  std::int32_t deltaX = 0, deltaY = 0;
  std::uint32_t button = 0, buttons = 0, modifiers = 0;
  std::int32_t key = 0;
  bool flag = false;
  QByteArray text, text2;
  QByteArray pixels;  // Frame: width * height * 4 bytes, 32-bit premultiplied ARGB rows
};

// Limits: a picture at most 4096 x 4096 pixels, a text at most 2 MiB (a long
// address), the whole message what those allow.
inline constexpr std::int32_t kMaxSide = 4096;
inline constexpr qsizetype kMaxText = 2 * 1024 * 1024;

QByteArray encode(const Message& message);

// Takes the bytes of a stream as they come and gives back whole messages.
class Reader {
 public:
  void append(const QByteArray& bytes);
  // The next whole message; nothing when more bytes are needed or the
  // stream is broken.
  std::optional<Message> next();
  bool broken() const { return broken_; }

 private:
  QByteArray buffer_;
  qsizetype offset_ = 0;
  bool broken_ = false;
};

}  // namespace zavik::gui::web
