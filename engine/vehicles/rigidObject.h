// The core that vehicles and rigid shapes share: the hull's working set and contacts, impacts and
// contact springs, the rest test, the tick-to-tick interpolation with its catch-up warp, and the
// rigid state on the wire.
#pragma once

#include "console/objects/simBase.h"
#include "game/shapeHull.h"
#include "math/quaternionF.h"
#include "sim/collision.h"
#include "vehicles/rigid.h"

class AudioProfile;
class BitStream;
class Container;
class ParticleEmitter;
class RigidBodyData;
class ShapeBase;
class ShapeBaseData;
class SimDataBlock;
class TSShape;

/// What the rigid datablocks share on the wire and in their checks.
namespace RigidDataWire
{
   /// A datablock reference: a presence flag, then the id - 3 in 10 bits (ids 3..1026). Writes the
   /// object's id, or `storedId` (what a received datablock kept) when there is none.
   void writeRef(BitStream* stream, SimObject* object, S32 storedId);
   /// 0 when absent.
   S32 readRef(BitStream* stream);
   void writePoint(BitStream* stream, const Point3F& p);
   void readPoint(BitStream* stream, Point3F* p);
   /// Keeps `value` when it is finite and above 0, else sets `fallback`; whether it was kept.
   bool keepPositive(F32& value, F32 fallback);
   /// The datablock of class T with the id; null when the id names none of that class.
   template <class T> T* find(S32 id)
   {
      return id != 0 ? dynamic_cast<T*>(Sim::findObjectById(SimObjectId(id))) : nullptr;
   }
}

/// What the core reads of a body's datablock, gathered once per use.
struct RigidObjectTuning
{
   S32 integration = 1;
   F32 collisionTol = 0.1f;
   F32 contactTol = 0.1f;
   F32 minImpactSpeed = 25.0f;
   F32 softImpactSpeed = 25.0f;
   F32 hardImpactSpeed = 50.0f;
   F32 exitSplashSoundVelocity = 2.0f;
   F32 softSplashSoundVelocity = 1.0f;
   F32 mediumSplashSoundVelocity = 2.0f;
   F32 hardSplashSoundVelocity = 3.0f;
   AudioProfile* softImpactSound = nullptr;
   AudioProfile* hardImpactSound = nullptr;
   AudioProfile* exitingWater = nullptr;
   AudioProfile* impactWaterEasy = nullptr;
   AudioProfile* impactWaterMedium = nullptr;
   AudioProfile* impactWaterHard = nullptr;
};

/// Where the last tick began and ended, and the correction being spread over the next ticks.
/// Rendering interpolates back from `pos` by the fraction `dt` of `posVec`.
struct RigidTickState
{
   Point3F pos = Point3F(0.0f);    ///< where the last tick ended
   Point3F posVec = Point3F(0.0f); ///< from the end of the last tick back to its start
   QuaternionF rot[2] = { QuaternionF(0, 0, 0, 1), QuaternionF(0, 0, 0, 1) }; ///< at its start, at its end
   S32 warpTicks = 0;
   S32 warpCount = 0;
   Point3F warpOffset = Point3F(0.0f); ///< the correction per warp tick
   QuaternionF warpRot[2] = { QuaternionF(0, 0, 0, 1), QuaternionF(0, 0, 0, 1) };
   F32 dt = 1.0f; ///< the fraction of a tick back that is rendered
};

/// Impulse passes over one contact list end after this many, even if the last still resolved
/// something: a wedged body would otherwise loop for ever.
constexpr U32 MaxImpactPasses = 8;
/// Ticks a client predicts after a server update.
constexpr S32 MaxPredictionTicks = 30;
/// A correction is spread over at most this many whole ticks.
constexpr S32 MaxWarpTicks = 3;
constexpr F32 TickSeconds = 0.032f;
/// Gravity of players, vehicles and rigid shapes.
constexpr F32 RigidGravity = -20.0f;

class RigidObject
{
public:
   /// Points the hull at the owner's collision detail 0 and its box scaled by the owner's scale.
   /// False when the shape has no collision detail (the body then finds no contacts).
   bool initConvex(ShapeBase* owner);
   /// Refreshes the hull's working set over its box grown by a tick's farthest reach; the owner's
   /// collision (virtually, so riders too) is off meanwhile. The set is kept as it is where the
   /// refresh would find it again: the same box and mask, and nothing there changed since.
   void refreshWorkingList(ShapeBase* owner, const Rigid& rigid, U32 mask);
   /// Whether an unchanged working set is kept rather than refreshed (tests compare both).
   static bool sKeepUnchangedWorkingList;
   /// Refreshes left out as they would have found the same set (tests).
   U32 getKeptWorkingLists() const { return mKeptLists; }
   /// Pair refreshes left out as they would have found the pairs as they were (tests).
   U32 getKeptStates() const { return mKeptStates; }
   /// Contacts of the hull at the rigid transform, then impulses and contact springs. Whether an
   /// impulse was applied. On the server, shapes hit are queued as collisions of the owner.
   bool collide(ShapeBase* owner, Rigid& rigid, const RigidObjectTuning& tuning, F32 dt);
   /// The rest test after a collision step: puts the body to sleep after more than 10 low-energy
   /// sub-steps in contact; a sub-step without a contact that holds it up starts the count again.
   void restTest(Rigid& rigid, F32 dt);
   /// Into how many pieces a sub-step of `dt` is cut, each colliding before it moves, so that no
   /// piece carries the body further than the collision tolerance; 1 for a body slower than that.
   static U32 travelPieces(const Rigid& rigid, F32 dt, F32 collisionTol);
   /// travelPieces where an object of the working list that the last contacts do not touch lies
   /// within the hull's box swept by the sub-step's travel and grown by the tolerance; 1, the whole
   /// sub-step, where none does; no more pieces than keep pieces times hulls there within
   /// MaxCutPairs.
   U32 cutPieces(ShapeBase* owner, const Rigid& rigid, F32 dt, F32 collisionTol);
   /// The most pieces a sub-step is cut into.
   static constexpr U32 MaxTravelPieces = 64;
   /// The most pairs a cut sub-step's pieces measure together: pieces times the hulls in its way.
   static constexpr U32 MaxCutPairs = 256;
   /// The most places along a fast body's path its working set is gathered at in a tick.
   static constexpr U32 MaxPathBoxes = 257;
   /// Wakes a body asleep in its container because `cause` (null: not known) moved, changed or left;
   /// its rest is counted anew only when `cause` held it up, or is not known.
   void wake(Rigid& rigid, const SceneObject* cause);
   /// Whether the last contacts found hold the body up on `object`.
   bool isSupport(const SceneObject* object) const;
   /// The server's and the client's reactions after a sub-step: impacts, liquids, sounds.
   /// `inLiquid` is the owner's flag; callbacks are the datablock's script methods. `nothingQueued`:
   /// the owner's collision notice has nothing to take (no collision queued at this time since the
   /// last notice), and is left out.
   static void afterSubStep(ShapeBase* owner, const RigidObjectTuning& tuning, bool collided,
                            const Point3F& oldVelocity, const Point3F& newVelocity, bool* inLiquid,
                            bool nothingQueued = false);
   /// Triggers, corpses and items the hull's box overlaps (server). Whether it met none: no object
   /// touched, none passed over for its collision being off.
   bool touchOverlaps(ShapeBase* owner);
   /// Whether the last touchOverlaps met none and the hull's box is now, to the bit, the one it
   /// asked about, in the same container. The same query then meets none again if nothing else
   /// ran since (the caller's to know).
   bool isTouchBoxAsLast(ShapeBase* owner);
   /// Keeps what the hull and every hull of its working set within `reach` of its box are now
   /// (transforms, scales, shapes).
   void noteWorkingSet(ShapeBase* owner, const Rigid& rigid, F32 reach);
   /// Whether the hull and the hulls within `reach` are as noteWorkingSet last kept them: the same
   /// hulls in the same order, none moved, turned, scaled, animated or made of another shape.
   bool isWorkingSetAsNoted(ShapeBase* owner, const Rigid& rigid, F32 reach);
   /// Brings the hull's pairs with its working set up to date as a contact search at the rigid
   /// transform would, without searching.
   void refreshStates(ShapeBase* owner, const Rigid& rigid);
   /// Counts a pair refresh left out where the caller knows that nothing it reads changed since the
   /// last refreshStates: true when that one left the pairs as a refresh would keep them, false
   /// (call refreshStates) otherwise.
   bool keepStatesAsLast();

   /// Contacts of the hull at `hull` with the working set: the closest pair within collisionTol,
   /// then the contact features of every pair within it (what faces up on terrain).
   void findContacts(ShapeBase* owner, const MatrixF& hull, F32 collisionTol);

   //--- impacts and springs on any list (exposed for tests) ------------------------------------------
   /// Impulse passes until one resolves nothing or MaxImpactPasses ran.
   static bool resolveImpacts(ShapeBase* owner, Rigid& rigid, CollisionList& list, F32 collisionTol, F32 contactTol);
   static void resolveContacts(Rigid& rigid, const CollisionList& list, F32 collisionTol, F32 contactTol, F32 dt);

   //--- ticks and interpolation ---------------------------------------------------------------------
   void beginTick(const Rigid& rigid);
   void endTick(const Rigid& rigid);
   /// One tick of a pending warp: places the owner and returns true (the tick ends there).
   bool stepWarp(SceneObject* owner);
   /// The render transform `dt` of a tick back from the last tick's end.
   void interpolate(F32 dt, MatrixF* mat);
   /// A server state arrived: spreads the jump from what is shown now over the coming ticks.
   /// `oldSpeed` is the speed before the update. Without `added`, places at once.
   void receiveState(SceneObject* owner, const Rigid& rigid, F32 oldSpeed, bool added);
   static void place(SceneObject* owner, const Point3F& position, const QuaternionF& rotation);
   /// Lists the owner in its container while the body is at rest, and takes it off once it moves
   /// (server).
   static void listAtRest(SceneObject* owner, const Rigid& rigid);
   /// The owner moved by a script, the editor or its mount: the body follows, awake, with no
   /// contacts from where it was.
   void setTransform(ShapeBase* owner, Rigid& rigid, const MatrixF& mat);

   /// The third-person camera: `fraction` of `range` behind the eye, upright unless `roll`, pulled in
   /// where a ray from the camera node (or the eye) hits something.
   static void cameraTransform(ShapeBase* owner, const MatrixF& eye, const MatrixF& rot, const Point3F& offset,
                               const Point3F& lagOffset, F32 range, F32 fraction, bool roll, MatrixF* mat);
   /// The owner's camera at `fraction` of its range (its eye at 0), from its camera parameters;
   /// the caller brings the owner's nodes up to date first.
   static void thirdPersonCamera(ShapeBase* owner, F32 fraction, const Point3F& lagOffset, bool roll, MatrixF* mat);
   /// The orbit camera's range from the shape datablock, raised by `height`, unturned.
   static void cameraParameters(const ShapeBaseData& data, F32 height, F32* min, F32* max, Point3F* offset,
                                MatrixF* rot);

   //--- wire -----------------------------------------------------------------------------------------
   /// Position (compressed), rotation, momenta, the rest flag.
   static void writeState(BitStream* stream, const Rigid& rigid);
   /// Takes any values sent; false, leaving `rigid` as it was, on a stream cut short.
   static bool readState(BitStream* stream, Rigid* rigid);
   /// The same with a full-precision position (the control state).
   static void writeFullState(BitStream* stream, const Rigid& rigid);
   static bool readFullState(BitStream* stream, Rigid* rigid);
   /// A ghost update's state into `rigid` with its tensor and velocity brought up to date; false,
   /// leaving `rigid` as it was, on a bad state.
   static bool readGhostState(BitStream* stream, Rigid& rigid);
   /// The inertia and velocities of a received state; false when they leave the limits of
   /// saneRigidState.
   static bool settleState(Rigid& state);
   /// The control state's body: the full state, whether the contact list is empty, the owner's
   /// `flag`; the position becomes the compression point.
   void writeControlState(BitStream* stream, const Rigid& rigid, bool flag) const;
   /// Reads what writeControlState wrote into `state` and `flag`; false on a bad state or stream.
   static bool readControlState(BitStream* stream, Rigid* state, bool* contactsEmpty, bool* flag);
   /// Takes a control state read by readControlState into `rigid`.
   void acceptControlState(BitStream* stream, Rigid& rigid, const Rigid& state, bool contactsEmpty);

   //--- client effects ---------------------------------------------------------------------------------
   /// The wake in water this frame: the datablock's wake sound started, moved or stopped in `wake`,
   /// splash particles at the surface by speed.
   static void updateWake(ShapeBase* owner, const RigidBodyData& data, const SimObjectPtr<ParticleEmitter>* splashEmitters,
                          U32 emitterCount, U32& wake, F32 dt);
   /// Gives `emitter` the puff colours of the "MaterialPropertyMap" entry for the first material of
   /// the terrain block `ground` (colours 0 and 1, then white without alpha); false, leaving the
   /// colours, when the block's first material has no entry.
   static bool takeGroundColours(ParticleEmitter* emitter, SceneObject* ground);

   ShapeBaseConvex convex;
   CollisionList collisionList;
   CollisionList contacts; ///< never filled; its emptiness travels with the control state
   RigidTickState delta;
   S32 restCount = 0;
   bool hasConvex = false;
   MatrixF collisionTransform = MatrixF(true); ///< the rigid transform the hull is tested at

   /// A hull as a search saw it: what a distance to it is worked out from.
   struct HullSeen
   {
      const Convex* convex;
      MatrixF transform;
      Point3F scale;
      const TSShape* shape; ///< a shape's hull: what it is made of
      bool operator==(const HullSeen& o) const;
   };
   /// The shape a shape's hull is made of (null for other hulls): a new datablock can change it in place.
   static const TSShape* hullShapeOf(const Convex* convex);

private:
   static HullSeen seeHull(const Convex* hull);
   /// Whether an object of the working set has its collision off (a refresh lets it go).
   bool isAnyListedOff();
   /// For a body so fast that the box over all a tick can reach (`reach`) covers more than the
   /// places its contact tests can be: refreshes the working set over the hull's box at each of
   /// those places instead, and returns true. False, doing nothing, otherwise.
   bool refreshAlongPath(ShapeBase* owner, const Rigid& rigid, const Box3F& hull, const Box3F& reach, U32 mask);
   /// The hull's box at the rigid transform grown by `reach`.
   Box3F reachOf(ShapeBase* owner, const Rigid& rigid, F32 reach);
   Vector<HullSeen> mWorkingSetSeen;
   /// What the last touchOverlaps asked about, and whether it met nothing.
   Box3F mTouchBox;
   const Container* mTouchContainer = nullptr;
   bool mTouchMetNothing = false;
   /// What the last refresh of the working set was asked and saw (refreshWorkingList).
   Box3F mListBox;
   U32 mListMask = 0;
   U32 mListReleases = 0;
   U32 mListStamp = 0;
   bool mListKeepable = false;
   U32 mKeptLists = 0;
   /// What the last refresh of the hull's pairs was asked and saw (refreshStates).
   MatrixF mStatesHull;
   Point3F mStatesScale;
   U32 mStatesChanges = 0;
   U32 mStatesReleases = 0;
   U32 mStatesStamp = 0;
   bool mStatesKeepable = false;
   U32 mKeptStates = 0;
};
