/*
 * Tests SendBacklog, which decides for each send whether a block may join the bytes already
 * waiting, against a byte limit. Refusals form an episode: the first refusal yields a log line,
 * later ones only add to RefusedInEpisode, and the next block admitted ends the episode with a
 * summary line.
 */
#include "engine/send_backlog.h"

#include <gtest/gtest.h>

namespace kestrin {
namespace {

TEST(SendBacklog, RefusesWhatDoesNotFitAndSaysSoOncePerEpisode) {
  SendBacklog b(100);
  EXPECT_TRUE(b.Admit(0, 60).admit);
  EXPECT_TRUE(b.Admit(60, 40).admit);  // exactly the limit

  // 100 bytes waiting plus 10 more would pass the limit of 100.
  auto first = b.Admit(100, 10);
  EXPECT_FALSE(first.admit);
  ASSERT_TRUE(first.logLine);
  EXPECT_EQ(*first.logLine, "Send queue full: 10 bytes not sent, the peer is not reading");

  auto second = b.Admit(100, 25);
  EXPECT_FALSE(second.admit);
  EXPECT_FALSE(second.logLine);  // once per episode
  EXPECT_EQ(b.RefusedInEpisode(), 35);

  // 50 + 20 fits again, so the summary reports the 35 bytes refused in all.
  auto flows = b.Admit(50, 20);
  EXPECT_TRUE(flows.admit);
  ASSERT_TRUE(flows.logLine);
  EXPECT_EQ(*flows.logLine, "Sending again: 35 bytes in all were not sent while the peer was not reading");
  EXPECT_FALSE(b.InEpisode());

  // A new episode is reported again.
  auto again = b.Admit(100, 1);
  EXPECT_FALSE(again.admit);
  EXPECT_TRUE(again.logLine);
}

TEST(SendBacklog, AnEmptyLinkTakesABlockLargerThanTheLimit) {
  SendBacklog b(10);
  // With nothing waiting any block is admitted, even one far past the limit.
  EXPECT_TRUE(b.Admit(0, 65536).admit);
  EXPECT_FALSE(b.Admit(65536, 1).admit);
}

}  // namespace
}  // namespace kestrin
