// The detail manager: per frame, the detail level each shape or part instance chose, the polygon budget and cheaper candidates.
#pragma once

#include "core/tVector.h"
#include "platform/types.h"

struct DetailRecord;

/// What the detail manager asks of a shape instance or a part instance; the shape library
/// implements it for both.
class DetailInstance
{
public:
   /// Lets go of its record, which the manager then recycles at the end of a frame.
   virtual ~DetailInstance();
   /// The level drawn at that adjusted distance; -1 when too far to draw.
   virtual S32 selectDetailByDistance(F32 adjustedDistance) = 0;
   virtual F32 getCurrentIntraDetail() const = 0;
   virtual void setCurrentDetail(S32 level, F32 intraDetail) = 0;
   virtual S32 getDetailPolyCount(S32 level) const = 0;
   virtual F32 getDetailSize(S32 level) const = 0;
   /// The coarsest level still drawn (a part instance's last level).
   virtual S32 getSmallestVisibleDetail() const = 0;

   /// The instance's current record, owned by the detail manager.
   DetailRecord* mDetailRecord = nullptr;
};

struct DetailRecord
{
   static constexpr U32 NumCandidates = 4;
   U32 frameKey = 0;
   DetailInstance* instance = nullptr;
   S32 savedPolys[NumCandidates] = {}; ///< polygons saved by each candidate step
   S32 candidates[NumCandidates] = {}; ///< cheaper levels, -1 for not drawn
   S32 detail = -1;
   F32 intraDetail = 0.0f;
   S32 previousDetail = -2; ///< -2 for a new record
   F32 priority = 0.0f;     ///< minus the adjusted distance
   F32 score = 0.0f;
};

class DetailManager
{
public:
   static constexpr S32 MaxPolyBudget = 20000;
   static constexpr S32 MinPolyBudget = 2000;

   DetailManager() = default;
   ~DetailManager();
   DetailManager(const DetailManager&) = delete;
   DetailManager& operator=(const DetailManager&) = delete;

   void beginPreRender();
   /// Records the instance's level for this frame; policy is {extra candidates at level 0,
   /// steps to stay at a level, extra candidates at the smallest visible level}.
   void selectPotentialDetails(DetailInstance* instance, F32 dist, F32 scale, const S32* policy);
   /// Sets the instance's detail from its record of this frame; false when it has none.
   bool selectCurrentDetail(DetailInstance* instance);
   /// Detaches the records not filled this frame; the budget, at least 1.
   S32 endPreRender();
   /// Every record takes its candidate of that step.
   void applyCandidate(U32 step);
   void computeScore(DetailRecord* record, U32 step);
   static bool compareScore(const DetailRecord* a, const DetailRecord* b) { return a->score < b->score; }

   U32 getFrameKey() const { return mFrameKey; }
   S32 getPolyBudget() const { return mPolyBudget; }
   S32 getPolyCount() const { return mPolyCount; }
   S32 getSavedPolys(U32 step) const { return mSavedPolys[step]; }
   bool isInPreRender() const { return mInPreRender; }
   const Vector<DetailRecord*>& getRecords() const { return mRecords; }
   U32 getFreeRecordCount() const { return mFreeRecords.size(); }

   /// "$pref::TS::autoDetail": scales the polygon budget.
   static F32 smAutoDetail;
   /// The policy every caller passes.
   static const S32 smStaticPolicy[3];

private:
   U32 mFrameKey = 0;
   S32 mPolyBudget = 0;
   bool mInPreRender = false;
   S32 mPolyCount = 0;
   S32 mSavedPolys[DetailRecord::NumCandidates] = {};
   Vector<DetailRecord*> mRecords;
   Vector<DetailRecord*> mFreeRecords;
};

extern DetailManager* gDetailManager;
