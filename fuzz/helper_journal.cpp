// The helper's journal reader, which root runs at every start on a file a
// crash may have cut anywhere: whatever the bytes, it reads only whole
// lines, reading the whole part alone gives the same, and every record it
// keeps writes back to a line that reads as that record again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "helper/undo_journal.h"

namespace helper = zavik::helper;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const helper::JournalContents read = helper::readJournal(bytes);
  FUZZ_CHECK(read.wholeBytes <= size);
  FUZZ_CHECK(read.wholeBytes == 0 || bytes[read.wholeBytes - 1] == '\n');
  FUZZ_CHECK(bytes.substr(read.wholeBytes).find('\n') == std::string_view::npos);
  FUZZ_CHECK(read.damaged <= read.lines);
  const helper::JournalContents whole = helper::readJournal(bytes.substr(0, read.wholeBytes));
  FUZZ_CHECK(whole.live == read.live && whole.lastId == read.lastId && whole.lines == read.lines);
  for (const auto& [id, record] : read.live) {
    FUZZ_CHECK(id <= read.lastId);
    const helper::JournalContents again = helper::readJournal(helper::addedLine(id, record));
    FUZZ_CHECK(again.live.size() == 1 && again.live.begin()->second == record);
  }
  return 0;
}
