// Threads: position advance with wrap and clamp, key selection, triggers, transitions between
// sequences and the thread order.
#include <algorithm>
#include <cmath>

#include "ts/tsShapeInstance.h"
#include "ts/tsShapeInstanceScratch.h"

namespace
{
   /// The largest position a cyclic sequence is set at (the float 0x3F7FF972).
   constexpr F32 MaxCyclicPos = 0.9999f;
   /// The largest position change one advance makes, in cycles: a sequence lasting next to
   /// nothing (a duration read from a file, a time scale set by a script) would otherwise move
   /// the position past where a float keeps its fraction.
   constexpr F32 MaxDelta = 1.0e6f;

   /// 0..1, and 0 for a position that is not a number.
   F32 clampUnit(F32 value)
   {
      return value >= 0.0f ? (value <= 1.0f ? value : 1.0f) : 0.0f;
   }

   /// A position change bounded to MaxDelta, and 0 for one that is not a number.
   F32 boundDelta(F32 delta)
   {
      // NaN is the one value unequal to itself, and std::clamp would let it through. A zero
      // duration thus gives either an infinity, held to MaxDelta, or 0/0, turned into no movement.
      return delta == delta ? std::clamp(delta, -MaxDelta, MaxDelta) : 0.0f;
   }

   /// A cyclic position less its whole cycles (-1..1) moved into 0..1.
   F32 wrapCycle(F32 pos)
   {
      if (pos < 0.0f)
         pos += 1.0f;
      // Both corrections can apply in turn: -0.25 becomes 0.75, while -1.0e-9 rounds up to 1.0 and
      // then drops to 0.
      if (pos >= 1.0f)
         pos -= 1.0f;
      // A value a hair below 0 rounds to 1 when 1 is added.
      return pos < 1.0f ? clampUnit(pos) : 0.0f;
   }

   /// trunc(x * n) for a position inside 0..1 of n keys: 0..n (the caller keeps it below n).
   S32 keyAt(F32 pos, S32 n)
   {
      // The multiplication is truncated in 64 bits and capped afterwards, since F32(n) may round
      // above a large n. Position 0.5 of 5 gives 2.
      return S32(std::min<S64>(S64(clampUnit(pos) * F32(n)), n));
   }

   bool isBlendSequence(const TSShape::Sequence& s)
   {
      return (s.flags & TSShape::Sequence::SeqBlend) != 0;
   }
}

const TSShape::Sequence& TSThread::getSequence() const
{
   // The index is not checked here; setSequence and transitionToSequence refuse one out of range
   // before it is stored.
   return owner->shape->sequences[U32(sequenceIndex)];
}

bool TSThread::isBlend() const
{
   return isBlendSequence(getSequence());
}

void TSThread::setSequenceOnly(S32 seq, F32 position)
{
   // The low 24 bits choose the sequence, the same mask the callers use in their range check. This
   // method makes no check of its own.
   sequenceIndex = seq & 0xFFFFFF;
   const TSShape::Sequence& s = getSequence();
   priority = s.priority;
   // Held inside 0..1: a position past the ends would select keys outside the sequence.
   pos = clampUnit(position);
   // With 10 keys, 0.9999 still falls in the last interval, on key 9 blending toward key 0, where
   // 1.0 would give key 10.
   if ((s.flags & TSShape::Sequence::SeqCyclic) && pos > MaxCyclicPos)
      pos = MaxCyclicPos;
   tracksPath = (s.flags & TSShape::Sequence::SeqTracksPath) != 0;
   // Has to come last, as the keys depend on both the new sequence and the new position.
   selectKeys();
}

// Turns pos into the two keys to blend and keyPos, the 0..1 weight between them. Anything that
// changes pos or the sequence must call it afterwards, or the keys stay at the old place.
void TSThread::selectKeys()
{
   const TSShape::Sequence& s = getSequence();
   const S32 n = s.keyframeCount;
   if (n <= 0)
   {
      keyNum1 = keyNum2 = 0;
      keyPos = 0.0f;
      return;
   }
   if (s.flags & TSShape::Sequence::SeqCyclic)
   {
      // A cyclic sequence has n intervals for n keys, the last one leading back to key 0. With n =
      // 4 and pos = 0.9, x is 3.6: keys 3 and 0, keyPos 0.6.
      const F32 x = clampUnit(pos) * F32(n);
      keyNum1 = keyAt(pos, n);
      keyPos = clampUnit(x - F32(keyNum1));
      keyNum2 = keyNum1 + 1 >= n ? 0 : keyNum1 + 1;
   }
   else if (pos != 1.0f)
   {
      // A sequence that does not wrap has one interval fewer than it has keys. With n = 5 and pos
      // = 0.6, x is 2.4: keys 2 and 3, keyPos 0.4.
      const F32 x = clampUnit(pos) * F32(n - 1);
      keyNum1 = keyAt(pos, n - 1);
      keyPos = clampUnit(x - F32(keyNum1));
      keyNum2 = keyNum1 + 1;
   }
   else
   {
      // At the very end there is no following key, so both numbers name the last one.
      keyPos = 0.0f;
      keyNum1 = keyNum2 = n - 1;
   }
   // A position rounded onto the end keeps the keys inside the sequence.
   if (keyNum1 >= n)
      keyNum1 = n - 1;
   // Also reached by a non-cyclic sequence of one key, where keyNum2 came out as 1 and returns to
   // 0.
   if (keyNum2 >= n)
      keyNum2 = (s.flags & TSShape::Sequence::SeqCyclic) ? 0 : n - 1;
}

// Moves the thread by delta, a fraction of the transition's duration while in transition and of
// the sequence's duration otherwise, as advanceTime computes it.
void TSThread::advancePos(F32 delta)
{
   TSShapeInstance* inst = owner;
   delta = boundDelta(delta);
   // Smaller steps still move the position but mark nothing dirty. A transition adds
   // TransformDirty because it blends nodes whatever the sequence's own flags say.
   if (std::fabs(delta) > 0.00001f)
      inst->setDirty(getSequence().dirtyFlags | (inTransition ? U32(TSShapeInstance::TransformDirty) : 0u));

   if (inTransition)
   {
      const F32 duration = transitionDuration;
      const F32 targetScale = transitionTargetScale;
      // The direction was taken from the sign of the time scale when the transition began, so it
      // runs forward even in reverse play. If the time scale changes sign midway, the transition
      // runs back toward its start.
      transitionPos += delta * transitionDirection;
      if (transitionPos < 0.0f || transitionPos >= 1.0f)
      {
         const bool backwards = transitionPos < 0.0f;
         inst->clearTransition(this);
         // Backing out past the start restores the sequence and position saved by
         // transitionToSequence. The code below then advances that old sequence.
         if (backwards)
            inst->setSequence(this, oldSequence, oldPos);
      }
      const F32 seqDuration = getSequence().duration;
      // Converts a fraction of the transition into cycles of the sequence. A delta of 0.2 in a 0.5
      // second transition is 0.1 seconds, or 0.05 cycles of a 2 second sequence. A target scale of
      // 0 holds the new sequence still.
      delta = boundDelta(delta * targetScale * duration / seqDuration);
   }

   const bool cyclic = (getSequence().flags & TSShape::Sequence::SeqCyclic) != 0;
   if (tracksPath)
   {
      posBefore = pos;
      pos += delta;
      if (cyclic)
      {
         // Negative positions count one loop more, so the remainder is not negative: -0.2 gives
         // loops = -1 and a position of 0.8. The bound on delta keeps the cast to S32 in range.
         const F32 loops = pos >= 0.0f ? std::trunc(pos) : std::trunc(pos) - 1.0f;
         loopCount = S32(loops);
         pos = wrapCycle(pos - loops);
      }
      else
      {
         loopCount = 0;
         pos = pos < 0.0f ? 0.0f : (pos > 1.0f ? 1.0f : pos);
      }
      posAfter = pos;

      if (getSequence().triggerCount > 0)
      {
         if (loopCount == 0)
            fireTriggers(posBefore, posAfter);
         else if (loopCount == 1)
         {
            // The end was crossed once, so the path is split into the part up to the end and the
            // part from the beginning.
            fireTriggers(posBefore, 1.0f);
            fireTriggers(0.0f, posAfter);
         }
         else if (loopCount > 1)
         {
            // After more than one wrap the two calls together cover a single full cycle ending at
            // posAfter, so a trigger is not repeated for each loop.
            fireTriggers(posAfter, 1.0f);
            fireTriggers(0.0f, posAfter);
         }
         else if (loopCount == -1)
         {
            // Reverse play mirrors the cases above: p0 is greater than p1, which makes
            // fireTriggers walk the list backwards.
            fireTriggers(posBefore, 0.0f);
            fireTriggers(1.0f, posAfter);
         }
         else
         {
            fireTriggers(posAfter, 0.0f);
            fireTriggers(1.0f, posAfter);
         }
      }
   }
   else
   {
      pos += delta;
      if (cyclic)
         pos = wrapCycle(pos - std::trunc(pos));
      else
         pos = pos < 0.0f ? 0.0f : (pos > 1.0f ? 1.0f : pos);
   }
   selectKeys();
}

// Fires the triggers between two positions, relying on their being stored in rising order. The
// lower end is included and the upper end excluded in both directions, so adjoining spans do not
// fire a trigger twice.
void TSThread::fireTriggers(F32 p0, F32 p1)
{
   const TSShape::Sequence& s = getSequence();
   const TSShape& shape = *owner->shape;
   const S32 first = s.firstTrigger;
   const S32 count = s.triggerCount;
   if (first < 0 || count <= 0 || U32(first + count) > shape.triggers.size())
      return;
   const TSShape::Trigger* triggers = &shape.triggers[U32(first)];
   // Each index becomes the first trigger at or after its position, or count if there is none.
   // With triggers at 0.2, 0.5 and 0.8, moving from 0.3 to 0.8 gives start 1 and stop 2, which
   // fires the one at 0.5.
   S32 start = count, stop = count;
   for (S32 i = 0; i < count; i++)
   {
      // The -1 stands before any valid position, so a first trigger at 0 is found when p0 is 0.
      const F32 previous = i == 0 ? -1.0f : triggers[i - 1].position;
      if (start == count && previous < p0 && triggers[i].position >= p0)
         start = i;
      if (stop == count && previous < p1 && triggers[i].position >= p1)
         stop = i;
   }
   if (start <= stop)
   {
      for (S32 i = start; i < stop; i++)
         owner->setTriggerStateBits(triggers[i].state & TSShape::Trigger::StateMask,
                                    (triggers[i].state & TSShape::Trigger::StateOn) != 0);
   }
   else
   {
      // Going back from 0.8 to 0.3 in the same list gives start 2 and stop 1, so again the trigger
      // at 0.5 fires.
      for (S32 i = start - 1; i >= stop; i--)
      {
         bool on = (triggers[i].state & TSShape::Trigger::StateOn) != 0;
         if (triggers[i].state & TSShape::Trigger::InvertOnReverse)
            on = !on;
         owner->setTriggerStateBits(triggers[i].state & TSShape::Trigger::StateMask, on);
      }
   }
}

//------------------------------------------------------------------------------

TSThread* TSShapeInstance::addThread()
{
   // Returns null for a shape without sequences, since a thread must have one to refer to. The
   // instance's thread list holds the new thread until destroyThread deletes it.
   if (shape->sequences.empty())
      return nullptr;
   TSThread* thread = new TSThread(this);
   thread->setSequenceOnly(0, 0.0f);
   threadList.push_back(thread);
   setDirty(AllDirtyMask);
   recomputeScaleAnimated(thread->getSequence(), scaleCurrentlyAnimated);
   return thread;
}

void TSShapeInstance::destroyThread(TSThread* thread)
{
   if (!thread)
      return;
   AssertFatal(thread->owner == this, "TSShapeInstance::destroyThread: a thread of another instance");
   // Takes the thread out of transitionThreads and rebuilds the node sets while it is still alive;
   // otherwise that list would keep a dangling pointer.
   clearTransition(thread);
   threadList.remove(thread);
   if (groundThread == thread)
      groundThread = nullptr;
   delete thread;
   setDirty(AllDirtyMask);
   scaleCurrentlyAnimated = false;
   for (TSThread* t : threadList)
      if (t->getSequence().flags & TSShape::Sequence::AnyScale)
         scaleCurrentlyAnimated = true;
}

// Call it after the thread has its new sequence, because the rescan reads the current sequence of
// each thread. The rescan is needed only when the flag was on and the new sequence has no scale,
// as another thread may still animate it.
void TSShapeInstance::recomputeScaleAnimated(const TSShape::Sequence& newSequence, bool wasAnimated)
{
   const bool animatesScale = (newSequence.flags & TSShape::Sequence::AnyScale) != 0;
   if (wasAnimated && !animatesScale)
   {
      scaleCurrentlyAnimated = false;
      for (TSThread* t : threadList)
         if (t->getSequence().flags & TSShape::Sequence::AnyScale)
            scaleCurrentlyAnimated = true;
   }
   else if (!wasAnimated && animatesScale)
      scaleCurrentlyAnimated = true;
}

void TSShapeInstance::setSequence(TSThread* thread, S32 seq, F32 pos)
{
   // A sequence past the shape's would be read beyond its list.
   if (U32(seq & 0xFFFFFF) >= shape->sequences.size())
      return;
   const U32 transitions = transitionThreads.size();
   // True when some other thread is in transition. The pose is animated before this thread
   // changes, because updateTransitions will copy fresh reference transforms from the shared
   // scratch.
   if ((thread->inTransition && transitions > 1) || (!thread->inTransition && transitions > 0))
      animateSubtrees(true);
   clearTransition(thread);
   thread->setSequenceOnly(seq, pos);
   setDirty(AllDirtyMask);
   groundThread = nullptr;
   recomputeScaleAnimated(thread->getSequence(), scaleCurrentlyAnimated);
   updateTransitions();
}

void TSShapeInstance::transitionToSequence(TSThread* thread, S32 seq, F32 pos, F32 duration, bool continuePlay)
{
   // A sequence past the shape's would be read beyond its list.
   if (U32(seq & 0xFFFFFF) >= shape->sequences.size())
      return;
   animateSubtrees(true);

   const TSShape::Sequence& current = thread->getSequence();
   if (thread->inTransition)
   {
      // A transition interrupted by another keeps the nodes gathered so far. Going from A to B to
      // C, the nodes of A are still blending when C starts, so they must stay in the set.
      thread->transitionRotationNodes.insertAll(current.rotationSet);
      thread->transitionTranslationNodes.insertAll(current.translationSet);
      thread->transitionScaleNodes.insertAll(current.scaleSet);
   }
   else
   {
      thread->transitionRotationNodes = current.rotationSet;
      thread->transitionTranslationNodes = current.translationSet;
      thread->transitionScaleNodes = current.scaleSet;
   }
   thread->transitionDuration = duration;
   // Saved before setSequenceOnly overwrites them; advancePos needs both if the transition runs
   // backwards.
   thread->oldSequence = thread->sequenceIndex;
   thread->oldPos = thread->pos;
   thread->transitionPos = 0.0f;
   thread->transitionDirection = thread->timeScale > 0.0f ? 1.0f : -1.0f;
   thread->inTransition = true;
   thread->transitionTargetScale = continuePlay ? 1.0f : 0.0f;

   thread->setSequenceOnly(seq, pos);
   setDirty(AllDirtyMask);
   groundThread = nullptr;
   const TSShape::Sequence& next = thread->getSequence();
   recomputeScaleAnimated(next, scaleCurrentlyAnimated);

   // The instance's sets cover the nodes of both the old and the new sequence, and they decide
   // which reference transforms updateTransitions records.
   transitionRotationNodes.insertAll(thread->transitionRotationNodes);
   transitionRotationNodes.insertAll(next.rotationSet);
   transitionTranslationNodes.insertAll(thread->transitionTranslationNodes);
   transitionTranslationNodes.insertAll(next.translationSet);
   transitionScaleNodes.insertAll(thread->transitionScaleNodes);
   transitionScaleNodes.insertAll(next.scaleSet);

   // A thread that was already in transition is in the list, and a second entry would have its
   // duration shortened twice.
   if (!transitionThreads.contains(thread))
      transitionThreads.push_back(thread);
   updateTransitions();
}

void TSShapeInstance::clearTransition(TSThread* thread)
{
   if (!thread->inTransition)
      return;
   if (transitionThreads.size() > 1)
      animateSubtrees(true);
   thread->inTransition = false;
   transitionThreads.remove(thread);
   // The sets are rebuilt from the remaining threads rather than reduced, since another transition
   // may use the same nodes.
   transitionRotationNodes.clearAll();
   transitionTranslationNodes.clearAll();
   transitionScaleNodes.clearAll();
   for (TSThread* t : transitionThreads)
   {
      const TSShape::Sequence& s = t->getSequence();
      transitionRotationNodes.insertAll(t->transitionRotationNodes);
      transitionRotationNodes.insertAll(s.rotationSet);
      transitionTranslationNodes.insertAll(t->transitionTranslationNodes);
      transitionTranslationNodes.insertAll(s.translationSet);
      transitionScaleNodes.insertAll(t->transitionScaleNodes);
      transitionScaleNodes.insertAll(s.scaleSet);
   }
   setDirty(ThreadDirty);
   updateTransitions();
}

// Makes the pose in the scratch arrays the new starting point of every running transition. The
// scratch must hold the current pose when this is called.
void TSShapeInstance::updateTransitions()
{
   if (transitionThreads.empty())
      return;
   const S32 n = shape->nodes.count;
   TSShapeScratch::sizeNodes(n);
   nodeReferenceRotations.setSize(U32(n));
   nodeReferenceTranslations.setSize(U32(n));
   nodeReferenceUniformScales.setSize(U32(n));
   nodeReferenceScaleFactors.setSize(U32(n));
   nodeReferenceArbitraryScaleRots.setSize(U32(n));

   for (S32 i = transitionRotationNodes.start(); i < n; transitionRotationNodes.next(i))
      nodeReferenceRotations[i] = toQuaternionS16(TSShapeScratch::rotations[i]);
   for (S32 i = transitionTranslationNodes.start(); i < n; transitionTranslationNodes.next(i))
      nodeReferenceTranslations[i] = TSShapeScratch::translations[i];

   const U32 scaleKind = shape->shapeFlags & TSShape::ScaleKindMask;
   if (scaleKind)
   {
      for (S32 i = transitionScaleNodes.start(); i < n; transitionScaleNodes.next(i))
      {
         // The shape's flags choose one scale form for all nodes, the most general first, and only
         // the matching reference arrays are written.
         if (scaleKind & TSShape::Sequence::ScaleArbitrary)
         {
            nodeReferenceScaleFactors[i] = TSShapeScratch::arbitraryScaleFactors[i];
            nodeReferenceArbitraryScaleRots[i] = toQuaternionS16(TSShapeScratch::arbitraryScaleRots[i]);
         }
         else if (scaleKind & TSShape::Sequence::ScaleAligned)
            nodeReferenceScaleFactors[i] = TSShapeScratch::alignedScales[i];
         else
            nodeReferenceUniformScales[i] = TSShapeScratch::uniformScales[i];
      }
   }

   for (TSThread* t : transitionThreads)
   {
      // The blend restarts from the pose just recorded, so only the remaining time is kept: 2
      // seconds at position 0.25 become 1.5 seconds from position 0.
      t->transitionDuration *= 1.0f - t->transitionPos;
      t->transitionPos = 0.0f;
   }
}

void TSShapeInstance::advanceTime(F32 seconds)
{
   for (U32 i = 0; i < threadList.size(); i++)
   {
      TSThread* t = threadList[i];
      // Read inside the loop because an earlier thread ending its transition shortens the
      // durations of the others. With 0.1 seconds, a time scale of 2 and a duration of 4, the
      // thread advances 0.05.
      const F32 d = t->inTransition ? t->transitionDuration : t->getSequence().duration;
      t->advancePos(seconds * t->timeScale / d);
   }
}

bool TSShapeInstance::getTriggerState(U32 n, bool clear)
{
   // Triggers are numbered from 1, number 1 being bit 0. The check also keeps the shift below 32
   // bits, beyond which it is undefined.
   if (n < 1 || n > 32)
      return false;
   const U32 mask = 1u << (n - 1);
   const bool on = (triggerStates & mask) != 0;
   if (clear)
      triggerStates &= ~mask;
   return on;
}

void TSShapeInstance::sortThreads()
{
   // Non-blend threads first, then by priority, higher first (stable insertion sort: lists are short).
   auto before = [](TSThread* a, TSThread* b)
   {
      const bool ab = a->isBlend(), bb = b->isBlend();
      if (ab != bb)
         return !ab;
      return a->priority > b->priority;
   };
   // Both lists get the same order, each sorted in place.
   for (Vector<TSThread*>* list : { &threadList, &transitionThreads })
   {
      Vector<TSThread*>& v = *list;
      for (U32 i = 1; i < v.size(); i++)
      {
         TSThread* t = v[i];
         U32 j = i;
         // The comparison is strict, so threads of equal rank keep the order in which they were
         // added.
         while (j > 0 && before(t, v[j - 1]))
         {
            v[j] = v[j - 1];
            j--;
         }
         v[j] = t;
      }
   }
}
