// The detail manager: the polygon budget, per-frame records and their reuse, and the cheaper candidates.
#include <gtest/gtest.h>

#include "sceneGraph/detailManager.h"

namespace
{
   /// A shape of four levels: level i is drawn up to distance 10 (i + 1), with 1000 >> i polygons.
   class FakeShape : public DetailInstance
   {
   public:
      // The limits are inclusive: 5 gives level 0, 15 level 1, 30 still level 2, and beyond 40 the
      // result is -1, not drawn.
      S32 selectDetailByDistance(F32 d) override
      {
         for (S32 i = 0; i < 4; i++)
            if (d <= 10.0f * F32(i + 1))
               return i;
         return -1;
      }
      F32 getCurrentIntraDetail() const override { return 0.25f; }
      void setCurrentDetail(S32 level, F32 intra) override
      {
         currentLevel = level;
         currentIntra = intra;
      }
      // 1000, 500, 250 and 125 polygons; the saved counts in the tests are differences between
      // these.
      S32 getDetailPolyCount(S32 level) const override { return 1000 >> level; }
      // Sizes 64, 32, 16 and 8, used by the score test.
      F32 getDetailSize(S32 level) const override { return F32(64 >> level); }
      S32 getSmallestVisibleDetail() const override { return 3; }

      // Start values that no level or intra detail used here can equal, so a call to
      // setCurrentDetail shows.
      S32 currentLevel = -5;
      F32 currentIntra = -1.0f;
   };

   class DetailManagerTest : public ::testing::Test
   {
   protected:
      // The preference is static and would carry over into the next test.
      void TearDown() override { DetailManager::smAutoDetail = 1.0f; }
      DetailManager manager;
      const S32* policy = DetailManager::smStaticPolicy;
   };
}

TEST_F(DetailManagerTest, BudgetFollowsTheAutoDetailPreference)
{
   const struct
   {
      // The budget runs in a straight line from 2000 to 20000: at 0.5 it is 2000 + 0.5 * 18000 =
      // 11000. At -1 the line would give -16000, hence the floor of one below.
      F32 autoDetail;
      S32 budget;
   } cases[] = { { 0.0f, 2000 }, { 1.0f, 20000 }, { 0.5f, 11000 } };
   for (const auto& c : cases)
   {
      DetailManager::smAutoDetail = c.autoDetail;
      manager.beginPreRender();
      EXPECT_EQ(manager.getPolyBudget(), c.budget);
      EXPECT_EQ(manager.endPreRender(), c.budget);
   }
   DetailManager::smAutoDetail = -1.0f;
   manager.beginPreRender();
   EXPECT_EQ(manager.endPreRender(), 1); // never below one
}

TEST_F(DetailManagerTest, CandidatesStepToCheaperLevels)
{
   struct Case
   {
      F32 dist, scale;
      S32 detail;
      S32 candidates[4];
      // Polygons saved against the chosen level, not the previous step: from level 0, candidate 2
      // saves 1000 - 250 = 750. A candidate of -1 saves all the level has, such as 125 at level 3.
      S32 saved[4];
   };
   const Case cases[] = {
      // Level 0: one step down at a time, the smallest level twice, then not drawn.
      { 5.0f, 1.0f, 0, { 1, 2, 3, 3 }, { 500, 750, 875, 875 } },
      { 15.0f, 1.0f, 1, { 2, 3, 3, 3 }, { 250, 375, 375, 375 } },
      // At the smallest visible level: (same, same, -1, -1).
      { 35.0f, 1.0f, 3, { 3, 3, -1, -1 }, { 0, 0, 125, 125 } },
      { 20.0f, 1.5f, 2, { 3, 3, 3, -1 }, { 125, 125, 125, 250 } }, // distance 30 after scaling
   };
   for (const Case& c : cases)
   {
      FakeShape shape;
      manager.beginPreRender();
      manager.selectPotentialDetails(&shape, c.dist, c.scale, policy);
      ASSERT_NE(shape.mDetailRecord, nullptr);
      const DetailRecord& record = *shape.mDetailRecord;
      EXPECT_EQ(record.detail, c.detail);
      EXPECT_EQ(record.intraDetail, 0.25f);
      // The scaled distance negated, so nearer shapes rank higher: 20 at scale 1.5 gives -30.
      EXPECT_EQ(record.priority, -c.dist * c.scale);
      // -2 marks a record without an earlier frame, distinct from -1 for not drawn.
      EXPECT_EQ(record.previousDetail, -2);
      for (U32 k = 0; k < 4; k++)
      {
         EXPECT_EQ(record.candidates[k], c.candidates[k]) << c.dist << " step " << k;
         EXPECT_EQ(record.savedPolys[k], c.saved[k]) << c.dist << " step " << k;
         // With a single shape recorded, the manager's totals equal that shape's own savings.
         EXPECT_EQ(manager.getSavedPolys(k), c.saved[k]);
      }
      EXPECT_EQ(manager.getPolyCount(), 1000 >> c.detail);
      manager.endPreRender();
      shape.mDetailRecord = nullptr; // the shape goes; its record is dropped next frame
      // An empty frame makes the manager let go of the record before the shape leaves scope, as
      // the same manager serves the next case.
      manager.beginPreRender();
      manager.endPreRender();
   }
}

TEST_F(DetailManagerTest, RecordsLiveWhileTheirInstanceIsRecordedAndAreThenReused)
{
   FakeShape near, far, late;
   manager.beginPreRender();
   manager.selectPotentialDetails(&near, 5.0f, 1.0f, policy);
   manager.selectPotentialDetails(&far, 25.0f, 1.0f, policy);
   EXPECT_EQ(manager.getPolyCount(), 1000 + 250);
   manager.endPreRender();
   EXPECT_TRUE(manager.selectCurrentDetail(&near));
   EXPECT_EQ(near.currentLevel, 0);
   EXPECT_EQ(near.currentIntra, 0.25f);
   EXPECT_FALSE(manager.selectCurrentDetail(&late)); // never recorded

   // Next frame: near moves away, far goes out of range and keeps its old record until the end.
   manager.beginPreRender();
   manager.selectPotentialDetails(&near, 15.0f, 1.0f, policy);
   // At 1000 no level applies, so far is not recorded this frame and adds no polygons; the count
   // below is near's 500 alone.
   manager.selectPotentialDetails(&far, 1000.0f, 1.0f, policy);
   EXPECT_EQ(near.mDetailRecord->previousDetail, 0);
   EXPECT_EQ(near.mDetailRecord->detail, 1);
   DetailRecord* farRecord = far.mDetailRecord;
   ASSERT_NE(farRecord, nullptr);
   EXPECT_EQ(manager.getPolyCount(), 500);
   manager.endPreRender();
   // Ending the frame clears the pointer of an instance that was not recorded and moves its record
   // to the free list.
   EXPECT_EQ(far.mDetailRecord, nullptr);
   EXPECT_FALSE(manager.selectCurrentDetail(&far));
   EXPECT_EQ(manager.getRecords().size(), 1u);
   EXPECT_EQ(manager.getFreeRecordCount(), 1u);

   // A new instance takes the freed record.
   manager.beginPreRender();
   manager.selectPotentialDetails(&near, 15.0f, 1.0f, policy);
   manager.selectPotentialDetails(&late, 5.0f, 1.0f, policy);
   EXPECT_EQ(late.mDetailRecord, farRecord);
   // The reused record must not keep the level that far had.
   EXPECT_EQ(late.mDetailRecord->previousDetail, -2);
   EXPECT_EQ(manager.getFreeRecordCount(), 0u);
   manager.endPreRender();
   EXPECT_TRUE(manager.selectCurrentDetail(&late));
   EXPECT_EQ(late.currentLevel, 0);

   // Moves both shapes to their first candidate: near from level 1 to 2 saves 250, late from 0 to
   // 1 saves 500, leaving 750 polygons.
   manager.applyCandidate(0);
   EXPECT_EQ(near.mDetailRecord->detail, 2);
   EXPECT_EQ(near.mDetailRecord->intraDetail, 1.0f);
   EXPECT_EQ(manager.getPolyCount(), 500 + 1000 - 250 - 500);
}

TEST_F(DetailManagerTest, ScoresFavourNearObjectsAndTheirPreviousLevel)
{
   FakeShape shape;
   manager.beginPreRender();
   manager.selectPotentialDetails(&shape, 15.0f, 1.0f, policy); // level 1, candidates 2, 3, 3, 3
   DetailRecord* record = shape.mDetailRecord;
   manager.computeScore(record, 0);
   // a = trunc(priority) = -15, b = size of level 2 = 16: (-15 + 15) * 0.5 + (-15 - 16) = -31.
   EXPECT_FLOAT_EQ(record->score, -31.0f);
   manager.computeScore(record, 1);
   // a = size of level 1 = 32, b = size of level 3 = 8: (-15 - 32) * 0.5 + 24 = 0.5.
   EXPECT_FLOAT_EQ(record->score, 0.5f);
   // Candidate step 1 is level 3. A previous level finer than the present level 1 scales the score
   // by 0.99, a coarser one by 1.01.
   record->previousDetail = 0; // was finer
   manager.computeScore(record, 1);
   EXPECT_FLOAT_EQ(record->score, 0.5f * 0.99f);
   record->previousDetail = 2;
   manager.computeScore(record, 1);
   EXPECT_FLOAT_EQ(record->score, 0.5f * 1.01f);
   manager.endPreRender();

   DetailRecord low, high;
   low.score = -1.0f;
   high.score = 2.0f;
   // Orders by ascending score, so the lowest score comes first.
   EXPECT_TRUE(DetailManager::compareScore(&low, &high));
   EXPECT_FALSE(DetailManager::compareScore(&high, &low));
}
