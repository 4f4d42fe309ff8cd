// The monitor list syntax of the settings and the command line.
#include "base/MonitorList.h"

#include <gtest/gtest.h>

using namespace orvenda;

TEST(MonitorList, Syntax) {
    auto m = parse_monitor_tgs("2,34,567,87+,26298++");
    EXPECT_EQ(m.tgs, (std::vector<std::uint32_t>{2, 34, 567, 87, 26298}));
    EXPECT_EQ(m.prio.at(2), 0);
    EXPECT_EQ(m.prio.at(87), 1);
    EXPECT_EQ(m.prio.at(26298), 2);
    m = parse_monitor_tgs(" 9 , ,abc, 262+ ,-5,1.5,4294967296,+,7+++");
    EXPECT_EQ(m.tgs, (std::vector<std::uint32_t>{9, 262, 7}));
    EXPECT_EQ(m.prio.at(262), 1);
    EXPECT_EQ(m.prio.at(7), 3);
    EXPECT_TRUE(parse_monitor_tgs("").tgs.empty());
    m = parse_monitor_tgs("5++,5");
    EXPECT_EQ(m.tgs.size(), 2u);
    EXPECT_EQ(m.prio.at(5), 0);  // the last one wins
}
