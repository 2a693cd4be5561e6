// Small shapes for the instance tests, built in code: a 3-node arm with one sequence per kind of
// animation, and helpers for rotations and pose comparisons.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "math/quaternionF.h"
#include "ts/tsShapeBuilder.h"
#include "ts/tsShapeInstance.h"

namespace InstanceTest
{
   typedef std::unique_ptr<TSShape> ShapePtr;
   constexpr F32 Pi = 3.14159265f;

   /// A rotation of `angle` radians about a unit axis, packed.
   inline QuaternionS16 turn(const Point3F& axis, F32 angle)
   {
      const F32 s = std::sin(angle * 0.5f);
      return TSShapeBuilder::packRotation(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
   }

   /// The matrix of a turn about X, Y or Z, made by the Euler path (independent of quaternions).
   inline MatrixF turnMatrix(const Point3F& axis, F32 angle, const Point3F& position = Point3F(0, 0, 0))
   {
      MatrixF m(Euler3F(axis.x * angle, axis.y * angle, axis.z * angle));
      m.setPosition(position);
      return m;
   }

   inline void expectMatrixNear(const MatrixF& expected, const MatrixF& actual, F32 tolerance, const char* what)
   {
      for (U32 i = 0; i < 16; i++)
         EXPECT_NEAR(expected[i], actual[i], tolerance) << what << " element " << i;
   }

   enum ArmSequence
   {
      Bend,  ///< cyclic: node 1 turns about Z through 0, 90, 180, 270 degrees; 1 s
      Lift,  ///< non-cyclic: node 2 moves from (1, 0, 0) to (5, 0, 4); 5 keys; priority 1
      Twist, ///< blend: node 2 turns about X from 0 to 90 degrees; 2 keys
      Hold,  ///< non-cyclic: node 1 held at 30 degrees about X; priority 5
      Fade,  ///< visibility: object 0 keys 1.0 / 0.0, object 1 keys 1.0 / 0.5
      Walk,  ///< cyclic ground: 4 ground frames of (0, k + 1, 0); 1 s
      Tick,  ///< cyclic tracked: triggers at 0.1 (bit 1 on) and 0.6 (bit 2 on); 2 s
      SequenceCount
   };

   /// root (0) -> upper (1) at (0, 0, 1) -> lower (2) at (1, 0, 0); two mesh-less objects on node 2.
   inline TSShape* makeArm()
   {
      TSShapeBuilder b;
      const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
      const S32 upper = b.addNode("upper", root, Point3F(0, 0, 1));
      const S32 lower = b.addNode("lower", upper, Point3F(1, 0, 0));
      b.addObject("hand", lower, 0);
      b.addObject("glove", lower, 0);
      b.addSubshape();
      b.addDetail("detail32", 0, 0, 32.0f);

      auto sequence = [&](const char* name, S32 keys, F32 duration, U32 flags)
      {
         TSShape::Sequence s;
         s.nameIndex = b.name(name);
         s.keyframeCount = keys;
         s.duration = duration;
         s.flags = flags;
         s.baseRotation = S32(b.keyRotations.size());
         s.baseTranslation = S32(b.keyTranslations.size());
         s.baseObjectState = S32(b.objectStates.size());
         s.firstGroundFrame = S32(b.groundRotations.size());
         s.firstTrigger = S32(b.triggers.size());
         return s;
      };
      const Point3F X(1, 0, 0), Z(0, 0, 1);

      TSShape::Sequence bend = sequence("bend", 4, 1.0f, TSShape::Sequence::SeqCyclic);
      bend.rotationSet.set(U32(upper));
      for (S32 k = 0; k < 4; k++)
         b.keyRotations.push_back(turn(Z, F32(k) * Pi * 0.5f));
      b.sequences.push_back(bend);

      TSShape::Sequence lift = sequence("lift", 5, 1.0f, 0);
      lift.priority = 1;
      lift.translationSet.set(U32(lower));
      for (S32 k = 0; k < 5; k++)
         b.keyTranslations.push_back(Point3F(1.0f + F32(k), 0.0f, F32(k)));
      b.sequences.push_back(lift);

      TSShape::Sequence twist = sequence("twist", 2, 1.0f, TSShape::Sequence::SeqBlend);
      twist.rotationSet.set(U32(lower));
      b.keyRotations.push_back(turn(X, 0.0f));
      b.keyRotations.push_back(turn(X, Pi * 0.5f));
      b.sequences.push_back(twist);

      TSShape::Sequence hold = sequence("hold", 2, 1.0f, 0);
      hold.priority = 5;
      hold.rotationSet.set(U32(upper));
      b.keyRotations.push_back(turn(X, Pi / 6.0f));
      b.keyRotations.push_back(turn(X, Pi / 6.0f));
      b.sequences.push_back(hold);

      TSShape::Sequence fade = sequence("fade", 2, 1.0f, 0);
      fade.visibilitySet.set(0);
      fade.visibilitySet.set(1);
      b.objectStates.push_back({ 1.0f, 0, 0 });
      b.objectStates.push_back({ 0.0f, 0, 0 });
      b.objectStates.push_back({ 1.0f, 0, 0 });
      b.objectStates.push_back({ 0.5f, 0, 0 });
      b.sequences.push_back(fade);

      TSShape::Sequence walk =
         sequence("walk", 4, 1.0f, TSShape::Sequence::SeqCyclic | TSShape::Sequence::SeqTracksPath);
      walk.groundFrameCount = 4;
      for (S32 k = 0; k < 4; k++)
      {
         b.groundRotations.push_back(QuaternionS16());
         b.groundTranslations.push_back(Point3F(0.0f, F32(k + 1), 0.0f));
      }
      b.sequences.push_back(walk);

      TSShape::Sequence tick =
         sequence("tick", 2, 2.0f, TSShape::Sequence::SeqCyclic | TSShape::Sequence::SeqTracksPath);
      tick.triggerCount = 2;
      b.triggers.push_back({ 1u | TSShape::Trigger::StateOn, 0.1f });
      b.triggers.push_back({ 2u | TSShape::Trigger::StateOn, 0.6f });
      b.sequences.push_back(tick);
      return b.build();
   }
}
