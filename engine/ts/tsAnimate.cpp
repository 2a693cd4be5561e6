// Node and object animation: the pose of the chosen detail's subshape from the threads, lazily by
// dirty flags; per-node controls; visibility, frames, IFL frames and ground motion.
#include <algorithm>
#include <cmath>

#include "ts/tsShapeInstance.h"
#include "ts/tsShapeInstanceScratch.h"

namespace TSShapeScratch
{
   // Working pose, indexed by node number and shared by all instances. Its contents hold for one
   // animateNodes pass, and the next instance or subshape overwrites them.
   Vector<QuaternionF> rotations;
   Vector<Point3F> translations;
   // The thread that set each node's channel, or null where the default pose was used.
   // handleTransitionNodes reads these to choose a transition position.
   Vector<TSThread*> rotationThreads, translationThreads, scaleThreads;
   // One of the three scale forms is in use for a shape, chosen by its scale flags: uniform,
   // aligned, or arbitrary with a rotation and factors.
   Vector<F32> uniformScales;
   Vector<Point3F> alignedScales;
   Vector<QuaternionF> arbitraryScaleRots;
   Vector<Point3F> arbitraryScaleFactors;
   Vector<Point3F> mergeVertices;
   Vector<Point2F> mergeTexCoords;
   Vector<Point3F> skinVertices, skinNormals;
   Vector<MatrixF> boneMatrices;

   void sizeNodes(S32 n)
   {
      // The node arrays are resized together here, so the size of rotations stands for the rest.
      // They grow and are not shrunk, which keeps later passes free of allocation.
      if (n <= S32(rotations.size()))
         return;
      rotations.setSize(U32(n));
      translations.setSize(U32(n));
      rotationThreads.setSize(U32(n));
      translationThreads.setSize(U32(n));
      scaleThreads.setSize(U32(n));
      uniformScales.setSize(U32(n));
      alignedScales.setSize(U32(n));
      arbitraryScaleRots.setSize(U32(n));
      arbitraryScaleFactors.setSize(U32(n));
   }

   void sizeMergeBuffers(S32 n)
   {
      if (n > S32(mergeVertices.size()))
      {
         mergeVertices.setSize(U32(n));
         mergeTexCoords.setSize(U32(n));
      }
   }

   // Clearing alone may keep the memory, so each vector is compacted as well. The sizing functions
   // then see a size of zero and allocate again on next use.
   void release()
   {
      for (auto* v :
           { &translations, &alignedScales, &arbitraryScaleFactors, &mergeVertices, &skinVertices, &skinNormals })
         v->clear(), v->compact();
      rotations.clear(), rotations.compact();
      arbitraryScaleRots.clear(), arbitraryScaleRots.compact();
      for (auto* v : { &rotationThreads, &translationThreads, &scaleThreads })
         v->clear(), v->compact();
      uniformScales.clear(), uniformScales.compact();
      mergeTexCoords.clear(), mergeTexCoords.compact();
      boneMatrices.clear(), boneMatrices.compact();
   }
}

using namespace TSShapeScratch;

namespace
{
   Point3F lerp(const Point3F& a, const Point3F& b, F32 t)
   {
      return Point3F(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
   }

   /// M = M * diag(s).
   void scaleColumns(MatrixF& m, const Point3F& s)
   {
      // Only the three axis columns change, so the matrix keeps its position.
      for (U32 r = 0; r < 3; r++)
      {
         m(r, 0) *= s.x;
         m(r, 1) *= s.y;
         m(r, 2) *= s.z;
      }
   }

   /// M = M * R * diag(f) * R^-1.
   void applyArbitraryScale(MatrixF& m, const QuaternionF& rotation, const Point3F& factors)
   {
      MatrixF r, rInverse;
      rotation.setMatrix(&r);
      // The inverse must be copied before r is scaled. A transpose is enough because r is still a
      // pure rotation at that point.
      rInverse = r;
      rInverse.transpose();
      scaleColumns(r, factors);
      m.mul(r);
      m.mul(rInverse);
   }
}

// Blends linearly and then rescales to about unit length, without trigonometry. t = 0 gives q1,
// possibly negated, and t = 1 gives q2.
QuaternionF TSShapeInstance::blendRotation(const QuaternionF& q1In, const QuaternionF& q2, F32 t)
{
   QuaternionF q1 = q1In;
   // q and -q are the same rotation; flipping one when the dot product is negative makes the blend
   // take the shorter way round.
   if (q1.dot(q2) < 0.0f)
      q1 = -q1;
   QuaternionF r(q1.x + t * (q2.x - q1.x), q1.y + t * (q2.y - q1.y), q1.z + t * (q2.z - q1.z),
                 q1.w + t * (q2.w - q1.w));
   const F32 v = r.dot(r);
   const F32 w =
      v >= 0.857f ? v * (v * 0.454012f - 1.403517f) + 1.949542f : v * (v * 0.699368f - 1.819985f) + 2.126369f;
   r *= w;
   return r;
}

void TSShapeInstance::setDirty(U32 bits)
{
   for (U32& f : dirtyFlags)
      f |= bits;
}

void TSShapeInstance::clearDirty(U32 bits)
{
   for (U32& f : dirtyFlags)
      f &= ~bits;
}

void TSShapeInstance::animate(S32 detail)
{
   if (detail < 0 || detail >= shape->details.count)
      return;
   const S32 ss = shape->details[detail].subshape;
   if (ss < 0 || U32(ss) >= dirtyFlags.size())
      return;
   // The steps test this copy, so animateIfls clearing its own bit does not affect the tests that
   // follow. Sorting must come first, because the later steps let the first thread in the list
   // that holds a node or object decide its value.
   const U32 flags = dirtyFlags[ss];
   if (flags & ThreadDirty)
      sortThreads();
   if (flags & IflDirty)
      animateIfls();
   if (flags & TransformDirty)
      animateNodes(ss);
   if (flags & VisDirty)
      animateVisibility(ss);
   if (flags & FrameDirty)
      animateFrames(ss);
   if (flags & MatFrameDirty)
      animateMatFrames(ss);
   if (flags & DecalDirty)
      animateDecals(ss);
   dirtyFlags[ss] = 0;
}

// Poses the nodes of each dirty subshape without touching visibility, frames or decals. Their
// dirty bits stay set, so a later animate still does that work.
void TSShapeInstance::animateSubtrees(bool forceDirty)
{
   if (forceDirty)
      setDirty(TransformDirty);
   // Transitions capture the pose through here, so the thread order must already hold.
   for (U32 f : dirtyFlags)
      if (f & ThreadDirty)
      {
         sortThreads();
         break;
      }
   for (U32 ss = 0; ss < dirtyFlags.size(); ss++)
      if (dirtyFlags[ss] & TransformDirty)
      {
         animateNodes(S32(ss));
         dirtyFlags[ss] &= ~TransformDirty;
      }
}

void TSShapeInstance::animateAllDetails(bool forceDirty)
{
   if (forceDirty)
      setDirty(AllDirtyMask);
   for (S32 dl = 0; dl < shape->details.count; dl++)
   {
      // Several details can share a subshape. The first one animates it and clears its flags, so
      // the others skip it.
      const S32 ss = shape->details[dl].subshape;
      if (ss >= 0 && U32(ss) < dirtyFlags.size() && (dirtyFlags[ss] & TransformDirty))
      {
         animate(dl);
         dirtyFlags[ss] = 0;
      }
   }
}

void TSShapeInstance::setNodeAnimationState(S32 node, U32 flags)
{
   if (node < 0 || node >= shape->nodes.count || node >= S32(TSIntegerSet::MAX))
      return;
   // Nodes placed by hand or by a callback are also closed to blend sequences. The bit is added
   // before the comparison below so that it matches what an earlier call stored.
   if (flags & NodeHandControlled)
      flags |= NodeNoBlend;
   else if (flags & NodeCallback)
      flags |= NodeNoBlend;
   if (flags == getNodeAnimationState(node))
      return;
   setDirty(AllDirtyMask);
   TSIntegerSet* locks[4] = { &lockedRotationNodes, &lockedPosXNodes, &lockedPosYNodes, &lockedPosZNodes };
   // Lock bits add up: passing just the X lock for a node whose rotation is locked leaves both
   // locked. The four locks are cleared by a call that passes none of them.
   if (flags & 0x0f)
   {
      for (U32 b = 0; b < 4; b++)
         if (flags & (1u << b))
            locks[b]->set(U32(node));
   }
   else
      for (TSIntegerSet* set : locks)
         set->clear(U32(node));
   auto place = [&](TSIntegerSet& set, U32 bit)
   {
      if (flags & bit)
         set.set(U32(node));
      else
         set.clear(U32(node));
   };
   place(noBlendNodes, NodeNoBlend);
   place(handControlledNodes, NodeHandControlled);
   place(callbackNodes, NodeCallback);
}

U32 TSShapeInstance::getNodeAnimationState(S32 node) const
{
   if (node < 0 || node >= S32(TSIntegerSet::MAX))
      return 0;
   const U32 n = U32(node);
   // A set's place in this array is its flag's bit number, so the order must agree with the Node
   // flag constants and with the locks array in setNodeAnimationState.
   const TSIntegerSet* sets[7] = { &lockedRotationNodes, &lockedPosXNodes,     &lockedPosYNodes, &lockedPosZNodes,
                                   &noBlendNodes,        &handControlledNodes, &callbackNodes };
   U32 flags = 0;
   for (U32 b = 0; b < 7; b++)
      if (sets[b]->test(n))
         flags |= 1u << b;
   return flags;
}

//------------------------------------------------------------------------------

void TSShapeInstance::animateNodes(S32 ss)
{
   // Builds the node matrices in stages: default pose, ordinary threads, transitions, matrices,
   // scale, callbacks, blend sequences, and last the parents. Up to that last stage each matrix is
   // relative to its parent.
   const S32 n = shape->nodes.count;
   if (n == 0)
      return;
   const S32 start = shape->subshapeFirstNode[ss];
   const S32 end = start + shape->subshapeNodeCount[ss];
   sizeNodes(n);

   // These sets change meaning on the way. At first they gather the nodes that take the default
   // pose; once the defaults are written they mark the nodes that no later thread may set.
   TSIntegerSet rotDone, tranDone, scaleDone;
   rotDone.setAll(U32(n));
   tranDone.setAll(U32(n));
   scaleDone.setAll(U32(n));

   // Relies on the thread order putting blend sequences last. With no blend thread this stays at
   // the list's size and the blend loop does nothing.
   U32 firstBlend = threadList.size();
   for (U32 i = 0; i < threadList.size(); i++)
      if (threadList[i]->isBlend())
      {
         firstBlend = i;
         break;
      }
   for (U32 i = 0; i < firstBlend; i++)
   {
      const TSShape::Sequence& s = threadList[i]->getSequence();
      rotDone.takeAway(s.rotationSet);
      tranDone.takeAway(s.translationSet);
      scaleDone.takeAway(s.scaleSet);
   }

   // The order matters. Locked nodes are added last, so a locked rotation takes the default even
   // on a callback or hand-controlled node, whereas for translation those two are removed last and
   // get no default.
   rotDone.takeAway(callbackNodes);
   rotDone.takeAway(handControlledNodes);
   rotDone.insertAll(lockedRotationNodes);
   TSIntegerSet lockedTran = lockedPosXNodes;
   lockedTran.insertAll(lockedPosYNodes);
   lockedTran.insertAll(lockedPosZNodes);
   tranDone.insertAll(lockedTran);
   tranDone.takeAway(callbackNodes);
   tranDone.takeAway(handControlledNodes);

   for (S32 i = start; i < end; i++)
   {
      if (rotDone.test(U32(i)))
      {
         rotations[i] = toQuaternion(shape->defaultRotations[i]);
         rotationThreads[i] = nullptr;
      }
      if (tranDone.test(U32(i)))
      {
         translations[i] = shape->defaultTranslations[i];
         translationThreads[i] = nullptr;
      }
   }

   // From here a set bit means settled. Hand-controlled and callback nodes are closed to the
   // threads, while nodes with a locked axis are opened again so that a thread can fill their free
   // axes over the default.
   rotDone.insertAll(handControlledNodes);
   rotDone.insertAll(callbackNodes);
   tranDone.takeAway(lockedTran);
   tranDone.insertAll(handControlledNodes);
   tranDone.insertAll(callbackNodes);

   if (scaleCurrentlyAnimated)
      handleDefaultScale(start, end, scaleDone);

   for (U32 ti = 0; ti < firstBlend; ti++)
   {
      TSThread* thread = threadList[ti];
      const TSShape::Sequence& s = thread->getSequence();
      const S32 kf = s.keyframeCount;
      const S32 k1 = thread->keyNum1, k2 = thread->keyNum2;
      const F32 kp = thread->keyPos;

      // Keys are stored per member of the set, keyframeCount to a node, so j counts members and
      // must advance for skipped nodes too. With the set {2, 5, 9} and 10 keyframes, node 9 has j
      // = 2 and its keys start at baseRotation + 20.
      S32 j = 0;
      for (S32 k = s.rotationSet.start(); k < end; s.rotationSet.next(k), j++)
      {
         // The first thread to reach a node keeps it; threads later in the list fill in what is
         // left.
         if (k < start || rotDone.test(U32(k)))
            continue;
         const S32 base = s.baseRotation + j * kf;
         rotations[k] = blendRotation(toQuaternion(shape->keyRotations[U32(base + k1)]),
                                      toQuaternion(shape->keyRotations[U32(base + k2)]), kp);
         rotationThreads[k] = thread;
         rotDone.set(U32(k));
      }

      j = 0;
      for (S32 k = s.translationSet.start(); k < end; s.translationSet.next(k), j++)
      {
         if (k < start || tranDone.test(U32(k)))
            continue;
         const S32 base = s.baseTranslation + j * kf;
         const Point3F p = lerp(shape->keyTranslations[U32(base + k1)], shape->keyTranslations[U32(base + k2)], kp);
         // Locked axes keep the default written earlier. The thread is not recorded for such a
         // node, so a transition on it searches the transition threads instead.
         if (lockedTran.test(U32(k)))
         {
            if (!lockedPosXNodes.test(U32(k)))
               translations[k].x = p.x;
            if (!lockedPosYNodes.test(U32(k)))
               translations[k].y = p.y;
            if (!lockedPosZNodes.test(U32(k)))
               translations[k].z = p.z;
         }
         else
         {
            translations[k] = p;
            translationThreads[k] = thread;
         }
         tranDone.set(U32(k));
      }

      if (scaleCurrentlyAnimated)
         handleAnimatedScale(thread, start, end, scaleDone);
   }

   // Transitions work on separate rotations and translations, so they must run before these are
   // turned into matrices.
   if (!transitionThreads.empty())
      handleTransitionNodes(start, end);

   for (S32 i = start; i < end; i++)
   {
      if (handControlledNodes.test(U32(i)))
         continue;
      MatrixF& m = nodeTransforms[i];
      rotations[i].setMatrix(&m);
      m.setPosition(translations[i]);
   }

   if (scaleCurrentlyAnimated)
      handleNodeScale(start, end);

   // The callback gets the node's matrix still relative to its parent, and what it writes is
   // carried on to the node's children by the last loop. The loop range is narrowed to the span of
   // the callback set.
   if (nodeCallback)
   {
      const S32 from = std::max(start, callbackNodes.start());
      const S32 to = std::min(end, callbackNodes.end());
      for (S32 i = from; i < to; i++)
         if (callbackNodes.test(U32(i)))
            nodeCallback(this, &nodeTransforms[i], i, nodeCallbackData);
   }

   for (U32 ti = firstBlend; ti < threadList.size(); ti++)
      if (!threadList[ti]->blendDisabled)
         handleBlendSequence(threadList[ti], start, end);

   // A parent must come before its children in the node array, since its matrix has to be final
   // when a child is multiplied by it. Hand-controlled matrices are used as they stand, without
   // their parent, and a root has parent -1.
   for (S32 i = start; i < end; i++)
   {
      const S32 parent = shape->nodes[i].parentIndex;
      if (parent >= 0 && !handControlledNodes.test(U32(i)))
         nodeTransforms[i].mulL(nodeTransforms[parent]);
   }
}

void TSShapeInstance::handleDefaultScale(S32 start, S32 end, TSIntegerSet& scaleDone)
{
   // The shape's flags choose the array to fill, and handleAnimatedScale, handleTransitionNodes
   // and handleNodeScale must test the kinds in the same order to use the same one.
   const U32 kind = shape->shapeFlags & TSShape::ScaleKindMask;
   TSIntegerSet defaults = scaleDone;
   defaults.takeAway(callbackNodes);
   defaults.takeAway(handControlledNodes);
   for (S32 i = start; i < end; i++)
   {
      if (!defaults.test(U32(i)))
         continue;
      if (kind & TSShape::Sequence::ScaleArbitrary)
      {
         arbitraryScaleRots[i].identity();
         arbitraryScaleFactors[i].set(1.0f, 1.0f, 1.0f);
      }
      else if (kind & TSShape::Sequence::ScaleAligned)
         alignedScales[i].set(1.0f, 1.0f, 1.0f);
      else
         uniformScales[i] = 1.0f;
      scaleThreads[i] = nullptr;
   }
   // Added after the defaults are written, so that the threads leave these nodes alone.
   scaleDone.insertAll(handControlledNodes);
   scaleDone.insertAll(callbackNodes);
}

void TSShapeInstance::handleAnimatedScale(TSThread* thread, S32 start, S32 end, TSIntegerSet& scaleDone)
{
   const TSShape::Sequence& s = thread->getSequence();
   const U32 shapeKind = shape->shapeFlags & TSShape::ScaleKindMask;
   const U32 seqKind = s.flags & TSShape::Sequence::AnyScale;
   const S32 kf = s.keyframeCount;
   const S32 k1 = thread->keyNum1, k2 = thread->keyNum2;
   const F32 kp = thread->keyPos;
   S32 j = 0;
   for (S32 k = s.scaleSet.start(); k < end; s.scaleSet.next(k), j++)
   {
      if (k < start || scaleDone.test(U32(k)))
         continue;
      const U32 a = U32(s.baseScale + j * kf + k1), b = U32(s.baseScale + j * kf + k2);
      // A sequence may use a simpler kind of scale than its shape. Its value is first widened to a
      // rotation and three factors, with identity as the rotation, and then stored in the shape's
      // form: a uniform 0.5 in an aligned shape becomes (0.5, 0.5, 0.5).
      QuaternionF rotation(0.0f, 0.0f, 0.0f, 1.0f);
      Point3F factors;
      if (seqKind & TSShape::Sequence::ScaleArbitrary)
      {
         rotation = blendRotation(toQuaternion(shape->keyArbitraryScaleRotations[a]),
                                  toQuaternion(shape->keyArbitraryScaleRotations[b]), kp);
         factors = lerp(shape->keyArbitraryScaleFactors[a], shape->keyArbitraryScaleFactors[b], kp);
      }
      else if (seqKind & TSShape::Sequence::ScaleAligned)
         factors = lerp(shape->keyAlignedScales[a], shape->keyAlignedScales[b], kp);
      else
      {
         const F32 u = shape->keyUniformScales[a] + (shape->keyUniformScales[b] - shape->keyUniformScales[a]) * kp;
         factors.set(u, u, u);
      }
      if (shapeKind & TSShape::Sequence::ScaleArbitrary)
      {
         arbitraryScaleRots[k] = rotation;
         arbitraryScaleFactors[k] = factors;
      }
      else if (shapeKind & TSShape::Sequence::ScaleAligned)
         alignedScales[k] = factors;
      else
         uniformScales[k] = factors.x;
      scaleThreads[k] = thread;
      scaleDone.set(U32(k));
   }
}

void TSShapeInstance::handleTransitionNodes(S32 start, S32 end)
{
   // The transition position of the thread that drives a node's channel.
   auto transitionPosOf = [&](TSThread* source, S32 node, const TSIntegerSet TSThread::*own,
                              const TSIntegerSet TSShape::Sequence::*seqSet) -> F32
   {
      // The driving thread's own transition comes first. Otherwise the first transition thread
      // that holds the node, in its own set or its sequence's, gives the position. The fallback of
      // 1 leaves the current pose unchanged.
      if (source && source->inTransition)
         return source->transitionPos;
      for (TSThread* t : transitionThreads)
         if ((t->*own).test(U32(node)) || (t->getSequence().*seqSet).test(U32(node)))
            return t->transitionPos;
      return 1.0f;
   };

   for (S32 i = start; i < end; i++)
   {
      if (transitionRotationNodes.test(U32(i)))
      {
         const F32 t =
            transitionPosOf(rotationThreads[i], i, &TSThread::transitionRotationNodes, &TSShape::Sequence::rotationSet);
         // The reference pose is the starting end: t = 0 shows it in full and t = 1 shows the
         // threads' pose. For a translation going from 4 to 8, t = 0.25 gives 5.
         rotations[i] = blendRotation(toQuaternion(nodeReferenceRotations[i]), rotations[i], t);
      }
      if (transitionTranslationNodes.test(U32(i)))
      {
         const F32 t = transitionPosOf(translationThreads[i], i, &TSThread::transitionTranslationNodes,
                                       &TSShape::Sequence::translationSet);
         translations[i] = lerp(nodeReferenceTranslations[i], translations[i], t);
      }
      if (scaleCurrentlyAnimated && transitionScaleNodes.test(U32(i)))
      {
         const F32 t =
            transitionPosOf(scaleThreads[i], i, &TSThread::transitionScaleNodes, &TSShape::Sequence::scaleSet);
         const U32 kind = shape->shapeFlags & TSShape::ScaleKindMask;
         if (kind & TSShape::Sequence::ScaleArbitrary)
         {
            arbitraryScaleFactors[i] = lerp(nodeReferenceScaleFactors[i], arbitraryScaleFactors[i], t);
            arbitraryScaleRots[i] =
               blendRotation(toQuaternion(nodeReferenceArbitraryScaleRots[i]), arbitraryScaleRots[i], t);
         }
         else if (kind & TSShape::Sequence::ScaleAligned)
            alignedScales[i] = lerp(nodeReferenceScaleFactors[i], alignedScales[i], t);
         else
            uniformScales[i] = nodeReferenceUniformScales[i] + t * (uniformScales[i] - nodeReferenceUniformScales[i]);
      }
   }
}

// Scales each node along its own axes and leaves its position alone. Because this happens before
// the parents are multiplied in, children inherit the scale, in their positions too.
void TSShapeInstance::handleNodeScale(S32 start, S32 end)
{
   const U32 kind = shape->shapeFlags & TSShape::ScaleKindMask;
   for (S32 i = start; i < end; i++)
   {
      if (handControlledNodes.test(U32(i)))
         continue;
      if (kind & TSShape::Sequence::ScaleArbitrary)
         applyArbitraryScale(nodeTransforms[i], arbitraryScaleRots[i], arbitraryScaleFactors[i]);
      else if (kind & TSShape::Sequence::ScaleAligned)
         scaleColumns(nodeTransforms[i], alignedScales[i]);
      else
      {
         const F32 s = uniformScales[i];
         scaleColumns(nodeTransforms[i], Point3F(s, s, s));
      }
   }
}

void TSShapeInstance::handleBlendSequence(TSThread* thread, S32 start, S32 end)
{
   const TSShape::Sequence& s = thread->getSequence();
   const S32 kf = s.keyframeCount;
   const S32 k1 = thread->keyNum1, k2 = thread->keyNum2;
   const F32 kp = thread->keyPos;
   const U32 scaleKind = s.flags & TSShape::Sequence::AnyScale;
   // Walks the union of the three channels so that each node gets one combined offset matrix.
   TSIntegerSet all = s.rotationSet;
   all.insertAll(s.translationSet);
   all.insertAll(s.scaleSet);
   S32 jr = 0, jt = 0, js = 0;
   for (S32 k = all.start(); k < end; all.next(k))
   {
      const bool inRot = s.rotationSet.test(U32(k));
      const bool inTran = s.translationSet.test(U32(k));
      const bool inScale = s.scaleSet.test(U32(k));
      // Each channel's keys are packed by its own set, so each has its own counter, read before it
      // advances. With rotations for nodes {1, 4} and translations for {4}, node 4 uses rotation
      // entry 1 and translation entry 0. The counters must also advance for nodes skipped below.
      const S32 r = jr, t = jt, sc = js;
      jr += inRot;
      jt += inTran;
      js += inScale;
      if (k < start || noBlendNodes.test(U32(k)) || handControlledNodes.test(U32(k)))
         continue;
      // Starts as identity, so a channel the sequence lacks adds nothing.
      MatrixF m(true);
      if (inRot)
      {
         const U32 base = U32(s.baseRotation + r * kf);
         blendRotation(toQuaternion(shape->keyRotations[base + U32(k1)]),
                       toQuaternion(shape->keyRotations[base + U32(k2)]), kp)
            .setMatrix(&m);
      }
      if (inTran)
      {
         const U32 base = U32(s.baseTranslation + t * kf);
         m.setPosition(lerp(shape->keyTranslations[base + U32(k1)], shape->keyTranslations[base + U32(k2)], kp));
      }
      if (inScale)
      {
         const U32 a = U32(s.baseScale + sc * kf + k1), b = U32(s.baseScale + sc * kf + k2);
         // The sequence's own kind is enough here, as the scale goes straight into the matrix and
         // not into the shape's scratch arrays.
         if (scaleKind & TSShape::Sequence::ScaleArbitrary)
            applyArbitraryScale(m,
                                blendRotation(toQuaternion(shape->keyArbitraryScaleRotations[a]),
                                              toQuaternion(shape->keyArbitraryScaleRotations[b]), kp),
                                lerp(shape->keyArbitraryScaleFactors[a], shape->keyArbitraryScaleFactors[b], kp));
         else if (scaleKind & TSShape::Sequence::ScaleAligned)
            scaleColumns(m, lerp(shape->keyAlignedScales[a], shape->keyAlignedScales[b], kp));
         else
         {
            const F32 u = shape->keyUniformScales[a] + (shape->keyUniformScales[b] - shape->keyUniformScales[a]) * kp;
            scaleColumns(m, Point3F(u, u, u));
         }
      }
      // Multiplying on the right applies the offset in the node's own space, on top of the pose so
      // far. Several blend threads therefore stack in list order.
      nodeTransforms[k].mul(m);
   }
}

//------------------------------------------------------------------------------

void TSShapeInstance::animateVisibility(S32 ss)
{
   const S32 first = shape->subshapeFirstObject[ss];
   const S32 end = first + shape->subshapeObjectCount[ss];
   if (first >= end)
      return;
   // Starts as the objects whose visibility no thread animates. These take the shape's default
   // state, and the set then tracks which objects a thread has already settled.
   TSIntegerSet done;
   done.setAll(U32(shape->objects.count));
   for (TSThread* t : threadList)
      done.takeAway(t->getSequence().visibilitySet);
   for (S32 i = first; i < end; i++)
      if (done.test(U32(i)))
         meshObjects[i].visibility = shape->objectStates[i].visibility;

   for (TSThread* t : threadList)
   {
      const TSShape::Sequence& s = t->getSequence();
      // An object has one run of states if it is in any of the three sets, so d counts over their
      // union. With frames for object 0, visibility for object 2 and 5 keyframes, object 2 has d =
      // 1 and its states start at baseObjectState + 5.
      TSIntegerSet all = s.frameSet;
      all.insertAll(s.materialFrameSet);
      all.insertAll(s.visibilitySet);
      S32 d = 0;
      for (S32 k = all.start(); k < end; all.next(k), d++)
      {
         if (!s.visibilitySet.test(U32(k)) || done.test(U32(k)))
            continue;
         const U32 base = U32(d * s.keyframeCount + s.baseObjectState);
         const F32 e = shape->objectStates[base + U32(t->keyNum1)].visibility;
         const F32 f = shape->objectStates[base + U32(t->keyNum2)].visibility;
         F32 v;
         // A change of nearly the full range is a switch, not a fade, and flips halfway. From 1 to
         // 0 at keyPos 0.4 the value is still 1, while from 1 to 0.5 it blends to 0.8.
         if ((e - f) * (e - f) > 0.99f)
            v = t->keyPos >= 0.5f ? f : e;
         else
            v = e * (1.0f - t->keyPos) + f * t->keyPos;
         meshObjects[k].visibility = v;
         done.set(U32(k));
      }
   }
}

namespace
{
   /// Mesh frames or material frames of the objects [first, end): defaults from the shape's
   /// object states, then per thread its members of the set, the nearer key without interpolation.
   void animateObjectFrames(TSShapeInstance& inst, S32 first, S32 end, TSIntegerSet TSShape::Sequence::*set,
                            S32 TSShape::ObjectState::*field, S32 TSShapeInstance::MeshObjectInstance::*target)
   {
      const TSShape& shape = *inst.shape;
      TSIntegerSet done;
      done.setAll(U32(shape.objects.count));
      for (TSThread* t : inst.threadList)
         done.takeAway(t->getSequence().*set);
      for (S32 i = first; i < end; i++)
         if (done.test(U32(i)))
            inst.meshObjects[i].*target = shape.objectStates[i].*field;
      for (TSThread* t : inst.threadList)
      {
         const TSShape::Sequence& s = t->getSequence();
         // The state index counts over the same union as in animateVisibility, even though just
         // one of the sets is being applied.
         TSIntegerSet all = s.frameSet;
         all.insertAll(s.materialFrameSet);
         all.insertAll(s.visibilitySet);
         S32 d = 0;
         for (S32 k = all.start(); k < end; all.next(k), d++)
         {
            if (!(s.*set).test(U32(k)) || done.test(U32(k)))
               continue;
            // Frames are indices, so a value between two keys would have no meaning.
            const S32 key = t->keyPos >= 0.5f ? t->keyNum2 : t->keyNum1;
            inst.meshObjects[k].*target = shape.objectStates[U32(d * s.keyframeCount + s.baseObjectState + key)].*field;
            done.set(U32(k));
         }
      }
   }
}

void TSShapeInstance::animateFrames(S32 ss)
{
   const S32 first = shape->subshapeFirstObject[ss];
   animateObjectFrames(*this, first, first + shape->subshapeObjectCount[ss], &TSShape::Sequence::frameSet,
                       &TSShape::ObjectState::frame, &MeshObjectInstance::frame);
}

void TSShapeInstance::animateMatFrames(S32 ss)
{
   const S32 first = shape->subshapeFirstObject[ss];
   animateObjectFrames(*this, first, first + shape->subshapeObjectCount[ss], &TSShape::Sequence::materialFrameSet,
                       &TSShape::ObjectState::materialFrame, &MeshObjectInstance::matFrame);
}

void TSShapeInstance::animateDecals(S32 ss)
{
   const S32 first = shape->subshapeFirstDecal[ss];
   const S32 end = first + shape->subshapeDecalCount[ss];
   if (first >= end)
      return;
   TSIntegerSet done;
   done.setAll(U32(shape->decals.count));
   for (TSThread* t : threadList)
      done.takeAway(t->getSequence().decalSet);
   for (S32 i = first; i < end; i++)
      if (done.test(U32(i)))
         decalObjects[i].frame = shape->decalStates[i].frame;
   for (TSThread* t : threadList)
   {
      const TSShape::Sequence& s = t->getSequence();
      // Decal states are packed by the decal set alone, so j counts its members and no union is
      // needed.
      S32 j = 0;
      for (S32 k = s.decalSet.start(); k < end; s.decalSet.next(k), j++)
      {
         if (done.test(U32(k)))
            continue;
         const S32 key = t->keyPos >= 0.5f ? t->keyNum2 : t->keyNum1;
         decalObjects[k].frame = shape->decalStates[U32(j * s.keyframeCount + s.baseDecalState + key)].frame;
         done.set(U32(k));
      }
   }
}

void TSShapeInstance::animateIfls()
{
   for (U32 i = 0; i < iflMaterials.size(); i++)
   {
      IflMaterialInstance& inst = iflMaterials[i];
      // Frame 0 stands when no thread drives the material or its frame times are out of range. The
      // first thread whose sequence holds the material decides, and the search stops there.
      inst.frame = 0;
      for (TSThread* t : threadList)
      {
         const TSShape::Sequence& s = t->getSequence();
         if (!s.iflSet.test(i))
            continue;
         const TSShape::IflMaterial& ifl = *inst.iflMaterial;
         const S32 n = ifl.frameCount;
         const S32 f = ifl.firstFrameTime;
         if (n <= 0 || f < 0 || U32(f + n) > shape->iflFrameTimes.size())
            break;
         // The times are running end times, so the last one is the length of a cycle. With ends
         // 0.1, 0.3 and 0.4, a time of 1.0 loses two cycles and leaves 0.2, which falls in frame
         // 1.
         const F32 cycle = shape->iflFrameTimes[U32(f + n - 1)];
         F32 time = s.duration * t->pos + s.sourceStartTime;
         // Whole cycles are taken off in floats: the count may pass any integer.
         if (cycle > 0.0f && cycle < time)
            time -= cycle * std::trunc(time / cycle);
         S32 k = 0;
         while (k < n - 1 && time > shape->iflFrameTimes[U32(f + k)])
            k++;
         inst.frame = k;
         break;
      }
   }
   // The materials belong to the whole instance, so the bit is cleared for each subshape and the
   // work is not repeated for the others.
   clearDirty(IflDirty);
}

//------------------------------------------------------------------------------

void TSShapeInstance::getGround(TSThread* thread, F32 pos, MatrixF& out) const
{
   // The stored ground frames leave out the starting one, which is the identity. The n stored
   // frames therefore bound n intervals, and interval k runs from stored frame k - 1 to stored
   // frame k.
   const TSShape::Sequence& s = thread->getSequence();
   const S32 n = s.groundFrameCount;
   out.identity();
   if (n <= 0)
      return;
   // Ground positions come from the game layer too: outside 0..1 they hold at the nearer end.
   const F32 x = F32(n) * (pos >= 0.0f ? std::min(pos, 1.0f) : 0.0f) * 0.999999f;
   // The factor just under 1 keeps position 1 inside the last interval, and the minimum guards
   // against rounding. With n = 2 and pos = 0.75, x is about 1.5, so k = 1 and u = 0.5, halfway
   // between the two stored frames.
   const S32 k = std::min(S32(x), n - 1);
   const F32 u = x - F32(k);
   QuaternionF from(0.0f, 0.0f, 0.0f, 1.0f);
   Point3F fromP(0.0f, 0.0f, 0.0f);
   if (k > 0)
   {
      from = toQuaternion(shape->groundRotations[U32(s.firstGroundFrame + k - 1)]);
      fromP = shape->groundTranslations[U32(s.firstGroundFrame + k - 1)];
   }
   const QuaternionF to = toQuaternion(shape->groundRotations[U32(s.firstGroundFrame + k)]);
   const Point3F toP = shape->groundTranslations[U32(s.firstGroundFrame + k)];
   blendRotation(from, to, u).setMatrix(&out);
   out.setPosition(lerp(fromP, toP, u));
}

void TSShapeInstance::applyGroundDelta(TSThread* thread, F32 pos0, F32 pos1, MatrixF* m)
{
   MatrixF m0, m1;
   getGround(thread, pos0, m0);
   getGround(thread, pos1, m1);
   m0.affineInverse();
   // The delta takes the ground pose at pos0 to the one at pos1. Applied on the left, successive
   // deltas join up: 0 to 0.5 and then 0.5 to 1 gives the same as 0 to 1.
   MatrixF delta = m1 * m0;
   // A null target adds the motion to the instance's own groundTransform.
   MatrixF* target = m ? m : &groundTransform;
   target->mulL(delta);
}

// Keeps the first thread that has ground frames and is not in a transition, so later animateGround
// calls need no search. When there is none, groundThread is left as it was.
TSThread* TSShapeInstance::findGroundThread()
{
   for (TSThread* t : threadList)
      if (!t->inTransition && t->getSequence().groundFrameCount > 0)
      {
         groundThread = t;
         return t;
      }
   return nullptr;
}

void TSShapeInstance::animateGround()
{
   groundTransform.identity();
   if (!groundThread && !findGroundThread())
      return;
   TSThread* t = groundThread;
   S32 loops = t->loopCount;
   F32 start;
   // Motion across loops is summed piece by piece, as a delta must not jump over the seam. With
   // two loops, from 0.8 to 0.3, the pieces are 0.8 to 1, 0 to 1 and 0 to 0.3.
   if (loops >= 1)
   {
      applyGroundDelta(t, t->posBefore, 1.0f, nullptr);
      for (loops--; loops > 0; loops--)
         applyGroundDelta(t, 0.0f, 1.0f, nullptr);
      start = 0.0f;
   }
   else if (loops < 0)
   {
      // Playing backwards mirrors this: with loopCount -1, from 0.2 to 0.9, the pieces are 0.2 to
      // 0 and then 1 to 0.9.
      applyGroundDelta(t, t->posBefore, 0.0f, nullptr);
      for (loops++; loops < 0; loops++)
         applyGroundDelta(t, 1.0f, 0.0f, nullptr);
      start = 1.0f;
   }
   else
      start = t->posBefore;
   applyGroundDelta(t, start, t->posAfter, nullptr);
   // The next call measures its motion from where this one ended.
   t->posBefore = t->posAfter;
}

void TSShapeInstance::deltaGround(TSThread* thread, F32 pos0, F32 pos1, MatrixF& out)
{
   // A thread in transition gives no ground motion, so the result stays identity. Loops are not
   // considered here: a pos1 below pos0 yields backward motion, and a caller crossing the seam
   // must split the range.
   out.identity();
   if (!thread->inTransition)
      applyGroundDelta(thread, pos0, pos1, &out);
}
