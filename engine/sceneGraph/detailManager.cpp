// The detail manager: per frame, the detail level each shape or part instance chose, the polygon budget and cheaper candidates.
#include "sceneGraph/detailManager.h"

#include "platform/platformAssert.h"

// Chooses how finely shapes are drawn in a frame and prepares cheaper choices against a polygon
// budget. beginPreRender opens the frame with a new key, selectPotentialDetails fills a record for
// each instance it is given, and endPreRender recycles the records that did not get the key;
// selectCurrentDetail then hands a record's level back to its instance for drawing. Record and
// instance point at each other, and whichever goes first clears the other's pointer. Records
// belong to the manager and move between the used and the free list.
DetailManager* gDetailManager = nullptr;
F32 DetailManager::smAutoDetail = 1.0f;
// With {0, 0, 2} the candidates step one level coarser each time and repeat the smallest level
// twice before giving up. From level 2 with 3 as the smallest they are 3, 3, 3, -1.
const S32 DetailManager::smStaticPolicy[3] = { 0, 0, 2 };

DetailInstance::~DetailInstance()
{
   if (mDetailRecord && mDetailRecord->instance == this)
      mDetailRecord->instance = nullptr;
}

DetailManager::~DetailManager()
{
   for (DetailRecord* record : mRecords)
   {
      // The link is cleared only if it still leads back here, as the instance may hold a different
      // record by now.
      if (record->instance && record->instance->mDetailRecord == record)
         record->instance->mDetailRecord = nullptr;
      delete record;
   }
   for (DetailRecord* record : mFreeRecords)
      delete record;
}

void DetailManager::beginPreRender()
{
   mFrameKey++;
   mInPreRender = true;
   mPolyCount = 0;
   // Linear between the two limits: 1.0 gives 20000, 0.5 gives 11000 and 0 gives 2000.
   mPolyBudget = S32(F32(MaxPolyBudget - MinPolyBudget) * smAutoDetail + F32(MinPolyBudget));
   for (S32& saved : mSavedPolys)
      saved = 0;
}

void DetailManager::selectPotentialDetails(DetailInstance* instance, F32 dist, F32 scale, const S32* policy)
{
   AssertFatal(instance && policy, "DetailManager::selectPotentialDetails: no instance or policy");
   const F32 d = dist * scale;
   const S32 level = instance->selectDetailByDistance(d);
   // Too far to draw: an older record keeps its old key, so endPreRender recycles it.
   if (level < 0)
      return;

   DetailRecord* record = instance->mDetailRecord;
   // A record still held from an earlier frame passes its level on as previousDetail; a new or
   // recycled one gets -2 instead, so it does not inherit another instance's history.
   if (record && record->instance == instance)
      record->previousDetail = record->detail;
   else
   {
      if (!mFreeRecords.empty())
      {
         record = mFreeRecords.last();
         mFreeRecords.pop_back();
      }
      else
         record = new DetailRecord;
      mRecords.push_back(record);
      instance->mDetailRecord = record;
      record->previousDetail = -2;
   }
   record->instance = instance;
   // Negated, so nearer instances rank higher.
   record->priority = -d;
   record->frameKey = mFrameKey;
   record->detail = level;
   record->intraDetail = instance->getCurrentIntraDetail();

   const S32 polys = instance->getDetailPolyCount(level);
   mPolyCount += polys;

   const S32 smallest = instance->getSmallestVisibleDetail();
   S32 i = level;
   S32 zeroRepeats = 0, smallestRepeats = 0, stay = 0;
   for (U32 k = 0; k < DetailRecord::NumCandidates; k++)
   {
      // Once a candidate is "not drawn" the later steps stay so, each saving the full count.
      if (i == -1)
      {
         record->candidates[k] = -1;
         record->savedPolys[k] = polys;
         mSavedPolys[k] += polys;
         continue;
      }
      bool allow = false;
      if (i == 0 && zeroRepeats < policy[0])
      {
         allow = true;
         zeroRepeats++;
      }
      if (i == smallest && smallestRepeats < policy[2])
      {
         allow = true;
         smallestRepeats++;
      }
      if (stay < policy[1])
         stay++;
      else
      {
         stay = 0;
         if (!allow)
            i = i == smallest ? -1 : i + 1;
      }
      const S32 saved = polys - (i == -1 ? 0 : instance->getDetailPolyCount(i));
      record->candidates[k] = i;
      record->savedPolys[k] = saved;
      mSavedPolys[k] += saved;
   }
}

bool DetailManager::selectCurrentDetail(DetailInstance* instance)
{
   DetailRecord* record = instance->mDetailRecord;
   // endPreRender cuts the link of stale records, so after it a match means a level chosen this
   // frame.
   if (!record || record->instance != instance)
      return false;
   instance->setCurrentDetail(record->detail, record->intraDetail);
   return true;
}

S32 DetailManager::endPreRender()
{
   mInPreRender = false;
   U32 kept = 0;
   for (U32 i = 0; i < mRecords.size(); i++)
   {
      DetailRecord* record = mRecords[i];
      if (record->frameKey == mFrameKey)
      {
         // Compacts in place: kept never passes i, so no unread record is overwritten.
         mRecords[kept++] = record;
         continue;
      }
      if (record->instance && record->instance->mDetailRecord == record)
         record->instance->mDetailRecord = nullptr;
      record->instance = nullptr;
      mFreeRecords.push_back(record);
   }
   mRecords.setSize(kept);
   return mPolyBudget > 1 ? mPolyBudget : 1;
}

void DetailManager::applyCandidate(U32 step)
{
   AssertFatal(step < DetailRecord::NumCandidates, "DetailManager::applyCandidate: no such step");
   for (DetailRecord* record : mRecords)
   {
      record->detail = record->candidates[step];
      record->intraDetail = 1.0f;
      mPolyCount -= record->savedPolys[step];
      for (S32& saved : mSavedPolys)
         saved -= record->savedPolys[step];
   }
}

void DetailManager::computeScore(DetailRecord* record, U32 step)
{
   AssertFatal(step < DetailRecord::NumCandidates && record->instance, "DetailManager::computeScore: bad record");
   const DetailInstance* instance = record->instance;
   const S32 a = S32(step == 0 ? record->priority : instance->getDetailSize(record->detail));
   const S32 candidate = record->candidates[step];
   const S32 b = S32(candidate == -1 ? 0.0f : instance->getDetailSize(candidate));
   F32 score = (record->priority - F32(a)) * 0.5f + F32(a - b);
   // Nudges the score by one percent according to the last frame's level. A new record's -2 meets
   // neither branch and stays unscaled.
   if (record->previousDetail >= 0)
      score *= record->previousDetail < record->detail ? 0.99f : 1.01f;
   else if (record->previousDetail == -1)
   {
      if (candidate == -1)
         score *= 0.99f;
      else if (record->detail != -1)
         score *= 1.01f;
   }
   record->score = score;
}
