#include "catalogue/line_record.h"

#include <gtest/gtest.h>

#include <string>

#include "util/convert.h"

namespace zavik::catalogue {
namespace {

// Field 1 of a catalogue entry scrambled as the service does for 127.0.0.1.
constexpr const char* kLoopbackScrambled = "k5RelVVNUTRHcEJkVTFSNA==";

TEST(MakeLineRecord, FieldsAfterTheFiveWaySplit) {
  struct Case {
    std::string value;
    std::string onlinerate, l2tpstatus, marknum;
  };
  const std::string ip = kLoopbackScrambled;
  const Case cases[] = {
      {ip + ",98%,1,1", "98%", "支持", "1"},
      // An empty piece is dropped: the later fields move forward.
      {ip + ",,1,1", "1", "支持", ""},
      // Only five fields count; the fifth is not used.
      {ip + ",98%,1,1,extra,more", "98%", "支持", "1"},
      {ip + ",98%,0,3", "98%", "不支持", "3"},
      {ip + ",98%,2,3", "98%", "不支持", "3"},
      {ip + ",98%,-1,7", "98%", "不支持", "7"},
      // Equal to 1 is what counts, not the spelling.
      {ip + ",98%,01,4", "98%", "支持", "4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    auto rec = makelinerecord("华东1", c.value, 1);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->name, "华东1");
    EXPECT_EQ(rec->ip, "127.0.0.1");
    EXPECT_EQ(rec->delay, "NA");
    EXPECT_EQ(rec->onlinerate, c.onlinerate);
    EXPECT_EQ(rec->l2tpstatus, c.l2tpstatus);
    EXPECT_EQ(rec->marknum, c.marknum);
    EXPECT_EQ(rec->losttimes, 0);
    EXPECT_EQ(rec->lostpacket, "");
    EXPECT_EQ(rec->sendtimes, "");
  }
}

TEST(MakeLineRecord, EmptyValueMakesNoRecord) { EXPECT_FALSE(makelinerecord("a", "", 1)); }

TEST(MakeLineRecord, ModeTwoTextsFollowTheLanguage) {
  struct Case {
    int langmode;
    std::string yes, no;
  };
  const Case cases[] = {{0, "支持", "不支持"},
                        {1, "支持", "不支持"},
                        {2, "yes", "-"},
                        {3, "支持", "不支持"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.langmode);
    EXPECT_EQ(makelinerecord("x", "a,b,1,1", c.langmode)->l2tpstatus, c.yes);
    EXPECT_EQ(makelinerecord("x", "a,b,0,1", c.langmode)->l2tpstatus, c.no);
  }
}

TEST(MakeLineRecord, FieldThreeThatIsNoIntegerIsAConversionError) {
  for (const char* value : {"a,98%,yes,1", "a,98%,1.5,1", "a", "a,98%", "a,98%,99999999999,1"}) {
    SCOPED_TRACE(value);
    EXPECT_THROW(makelinerecord("x", value, 1), util::ConvertError);
  }
}

TEST(MakeLineRecord, UndecodableAddressStillGivesARecord) {
  // The failure shows only when the address is pinged or dialled.
  auto rec = makelinerecord("x", "%%%%,1%,1,1", 1);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->onlinerate, "1%");
}

}  // namespace
}  // namespace zavik::catalogue
