// Window ids as screen saver hosts write them: hex with 0x, or decimal.
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "Host.h"

namespace {

struct IdCase {
  std::string_view text;
  std::optional<TWindowId> id;
};

TEST(ParseWindowId, TakesHexWithPrefixOrDecimalAndNothingElse) {
  const IdCase cases[] = {
      {"0x400008", 0x400008},
      {"0X1A00007", 0x1A00007},
      {"0x1a00007", 0x1A00007},
      {"4194312", 4194312},
      {"0x0000400008", 0x400008},  // leading zeros are still the same window
      {"ffffff", std::nullopt},    // hex needs its prefix
      {"", std::nullopt},
      {"0x", std::nullopt},
      {"0", std::nullopt},  // no window has id 0 (None)
      {"0x0", std::nullopt},
      {"-1", std::nullopt},
      {"+5", std::nullopt},
      {"0x-5", std::nullopt},
      {" 42", std::nullopt},
      {"42 ", std::nullopt},
      {"42abc", std::nullopt},
      {"0x12z", std::nullopt},
      {"0xffffffff", 0xFFFFFFFF},  // the largest an X request carries
      {"4294967295", 0xFFFFFFFF},
      {"0x100200001", std::nullopt},  // beyond 32 bits: cut short it would be 0x200001
      {"4294967296", std::nullopt},
      {"0x1ffffffffffffffff", std::nullopt},  // beyond any id
      {"99999999999999999999999", std::nullopt},
  };
  for (const IdCase& c : cases) {
    EXPECT_EQ(ParseWindowId(c.text), c.id) << "'" << c.text << "'";
  }
}

}  // namespace
