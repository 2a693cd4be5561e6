// InteriorMaskAssigner: spreads keys (an interior's animated lights) over a range of network mask
// bits, round-robin, so that many lights share few bits.
#pragma once

#include "core/tVector.h"
#include "platform/types.h"

class InteriorMaskAssigner
{
public:
   InteriorMaskAssigner(U32 firstBit, U32 lastBit);
   ~InteriorMaskAssigner();

   void addKey(U32 key) { mKeys.push_back(key); }
   /// The bit of the key's first position; 0 when the key was never added.
   U32 getMaskBit(U32 key) const;

   /// Iteration over the bits: begin at firstBit, read the keys of the current bit, advance.
   void beginBits();
   bool bitsDone() const { return mCurrentBit > mLastBit; }
   U32 currentBit() const { return mCurrentBit; }
   /// The keys on the current bit, in position order.
   const Vector<U32>& currentKeys() const { return mCurrentKeys; }
   void nextBit();

private:
   void fillCurrent();

   Vector<U32> mKeys;
   S32 mFirstBit;
   S32 mLastBit;
   S32 mCurrentBit;
   Vector<U32> mCurrentKeys;
};
