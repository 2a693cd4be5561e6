// Fuzz target of the animation of loaded ".dts" shapes: an accepted shape gets an instance whose
// threads play every sequence (set, transitions, direct position moves) at hostile times, time
// scales and positions, and animate every detail and the ground after each step. Positions and
// keys stay inside their sequences whatever the file's durations and counts.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "core/memStream.h"
#include "fuzzSupport.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

namespace
{
   constexpr F32 Inf = std::numeric_limits<F32>::infinity();
   constexpr F32 NaN = std::numeric_limits<F32>::quiet_NaN();

   /// Sequences played per input; a file may name many more.
   constexpr U32 MaxSequences = 12;

   // One step is run for each time, and the other tables are indexed by the step count modulo
   // their own lengths. With 10 times, 8 positions, 6 scales and 6 durations, a pairing recurs
   // after 120 steps, which is what 12 sequences give. Scales and durations, being equally long,
   // stay paired entry by entry.
   const F32 hostileTimes[] = { 0.032f, 1.0e-30f, 3.0e28f, -0.5f, 1.0e9f, -3.4e38f, 3.4e38f, Inf, NaN, 1.0e-45f };
   const F32 hostilePositions[] = { 0.0f, 0.25f, 1.0f, -1.0f, 2.0f, 1.0e30f, NaN, -Inf };
   const F32 hostileScales[] = { 1.0f, -1.0f, 1.0e30f, -1.0e-30f, 0.0f, NaN };
   const F32 hostileDurations[] = { 0.25f, 0.0f, 1.0e-30f, -1.0f, 1.0e30f, NaN };

   void checkThread(const TSThread& thread)
   {
      const TSShape::Sequence& s = thread.getSequence();
      // Written as a negated range test so that NaN, which compares false with everything, fails
      // as well.
      if (!(thread.pos >= 0.0f && thread.pos <= 1.0f))
         FuzzSupport::fail("a thread's position left its sequence");
      if (!(thread.keyPos >= 0.0f && thread.keyPos <= 1.0f))
         FuzzSupport::fail("a thread's key position left 0..1");
      const S32 keys = s.keyframeCount;
      // A sequence of no keyframes has no valid key number, so its keys are not checked; with 5
      // keyframes, 0 to 4 pass.
      if (keys > 0 && (thread.keyNum1 < 0 || thread.keyNum1 >= keys || thread.keyNum2 < 0 || thread.keyNum2 >= keys))
         FuzzSupport::fail("a thread's keys left its sequence");
   }

   void animateEverything(TSShapeInstance& inst, const TSShape& shape)
   {
      for (S32 d = 0; d < shape.details.count; d++)
         inst.animate(d);
      inst.animateGround();
      for (U32 n = 1; n <= 32; n++)
         inst.getTriggerState(n);
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   if (size > (1u << 20))
      return 0;
   MemStream stream(U32(size), const_cast<uint8_t*>(data), true, false);
   TSShape* shape = TSShape::constructFromStream(&stream);
   if (!shape)
      return 0;
   if (shape->sequences.empty())
   {
      delete shape;
      return 0;
   }

   {
      // The inner block destroys the instance before the shape it was built on is deleted.
      TSShapeInstance inst(shape, false);
      TSThread* threads[3] = { inst.addThread(), inst.addThread(), inst.addThread() };
      const U32 sequences = std::min<U32>(shape->sequences.size(), MaxSequences);
      // Not reset between sequences: the second starts at step 10, so at position entry 2 and
      // scale entry 4.
      U32 step = 0;
      for (U32 seq = 0; seq < sequences; seq++)
      {
         for (F32 time : hostileTimes)
         {
            const F32 pos = hostilePositions[step % std::size(hostilePositions)];
            const F32 scale = hostileScales[step % std::size(hostileScales)];
            const F32 duration = hostileDurations[step % std::size(hostileDurations)];
            step++;
            inst.setSequence(threads[0], S32(seq), pos);
            threads[0]->setTimeScale(scale);
            inst.transitionToSequence(threads[1], S32(seq), pos, duration, step % 2 == 0);
            threads[1]->setTimeScale(-scale);
            // The step is already counted here, so this thread gets its first transition on the
            // third time. With a single sequence the modulo leads back to that same one.
            if (step % 3 == 0)
               inst.transitionToSequence(threads[2], S32((seq + 1) % sequences), 1.0f - pos, duration, true);
            inst.advanceTime(time);
            inst.advancePos(threads[2], time);
            // Checked before animating, so that a bad key is reported by its own message first.
            for (TSThread* thread : threads)
               checkThread(*thread);
            animateEverything(inst, *shape);
            MatrixF ground;
            // The result is not looked at; the call only has to survive these values.
            inst.deltaGround(threads[0], pos, time, ground);
         }
      }
      // From here threads[1] dangles; the steps below run the instance with the remaining two.
      inst.destroyThread(threads[1]);
      inst.advanceTime(0.032f);
      animateEverything(inst, *shape);
   }
   TSShapeInstance::destroy();
   delete shape;
   return 0;
}
