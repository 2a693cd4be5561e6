// InteriorMaskAssigner: the key at position p takes bit firstBit + p mod (lastBit - firstBit + 1).
#include "interior/interiorMaskAssigner.h"

#include "platform/platformAssert.h"

// Keeps the keys in one flat list and derives a key's bit from its position, so lookup and
// iteration agree without a stored assignment. Iteration starts past the last bit, so it counts as
// done until beginBits.
InteriorMaskAssigner::InteriorMaskAssigner(U32 firstBit, U32 lastBit)
   : mFirstBit(S32(firstBit)), mLastBit(S32(lastBit)), mCurrentBit(S32(lastBit) + 1)
{
   AssertFatal(firstBit <= lastBit && lastBit < 32, "InteriorMaskAssigner: bad bit range");
}

InteriorMaskAssigner::~InteriorMaskAssigner()
{
   mFirstBit = mLastBit = -1;
}

U32 InteriorMaskAssigner::getMaskBit(U32 key) const
{
   const U32 span = U32(mLastBit - mFirstBit + 1);
   for (U32 p = 0; p < mKeys.size(); p++)
      if (mKeys[p] == key)
         return 1u << (U32(mFirstBit) + p % span);
   return 0;
}

void InteriorMaskAssigner::beginBits()
{
   mCurrentBit = mFirstBit;
   fillCurrent();
}

void InteriorMaskAssigner::nextBit()
{
   mCurrentBit++;
   fillCurrent();
}

void InteriorMaskAssigner::fillCurrent()
{
   mCurrentKeys.clear();
   if (mCurrentBit > mLastBit)
      return;
   const U32 span = U32(mLastBit - mFirstBit + 1);
   // Stepping by the span visits the positions that share this bit: for bits 4 to 6 and eight
   // keys, bit 5 takes positions 1, 4 and 7.
   for (U32 p = U32(mCurrentBit - mFirstBit); p < mKeys.size(); p += span)
      mCurrentKeys.push_back(mKeys[p]);
}
