// The CD player's state: requests recorded, the silent flag's re-request,
// the play time, and the drive chosen by its display name.
#include "audio/cd_player.h"

#include <gtest/gtest.h>

#include "platform/system/drives.h"

namespace {

class CDPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override { CDPlayerReset(); }
  void TearDown() override {
    CDPlayerReset();
    DriveListSet(std::nullopt);
  }
};

TEST_F(CDPlayerTest, RequestsAreRecorded) {
  EXPECT_TRUE(CDPlayerPlay(3, 1));
  EXPECT_EQ(gCDPlayer.track, 3u);
  EXPECT_EQ(CDPlayModeGet(), 1u);
  // The same track again changes nothing, not even the mode.
  EXPECT_TRUE(CDPlayerPlay(3, 0));
  EXPECT_EQ(CDPlayModeGet(), 1u);
  EXPECT_TRUE(CDPlayerStop());
  EXPECT_EQ(gCDPlayer.track, 0u);
  CDPlayerPlay(4, 0);
  CDPlayerStopReset();
  EXPECT_EQ(gCDPlayer.track, 0u);
  for (uint32_t mode : {0u, 1u, 2u, 3u}) EXPECT_EQ(CDPlayTimeGet(mode), 0u);
}

TEST_F(CDPlayerTest, ClearingSilenceKeepsOnlyALoopedTrack) {
  struct Case {
    uint32_t mode;
    uint32_t track;
    uint32_t after;
  } cases[] = {{1, 3, 3}, {0, 3, 0}, {2, 3, 0}, {1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    CDPlayerReset();
    CDPlayerPlay(c.track, c.mode);
    CDPlayerSilentSet(1);
    EXPECT_EQ(gCDPlayer.silent, 1);
    EXPECT_EQ(gCDPlayer.track, c.track);
    CDPlayerSilentSet(0);
    EXPECT_EQ(gCDPlayer.silent, 0);
    EXPECT_EQ(gCDPlayer.track, c.after);
  }
}

TEST_F(CDPlayerTest, DriveFoundByTheStartOfItsName) {
  DriveListSet(std::vector<Drive>{{DriveKind::Removable, "/media/stick", "FERNMOOR"},
                                  {DriveKind::CdRom, "/media/other", "OTHERDISC"},
                                  {DriveKind::CdRom, "/media/disc", "FERNMOOR_DISC1"}});
  EXPECT_FALSE(CDDriveFindByName("MOOR"));
  EXPECT_EQ(gCDDriveRoot, "");
  EXPECT_TRUE(CDDriveFindByName("FERNMOOR"));
  EXPECT_EQ(gCDDriveRoot, "/media/disc");
  // Only the first CDNameSet of a run looks.
  CDPlayerReset();
  CDNameSet("NONE");
  CDNameSet("OTHER");
  EXPECT_EQ(gCDDriveRoot, "");
}

}  // namespace
