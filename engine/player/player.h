// The player character: its datablock (tuning, sounds, effects and the action table taken from the
// shape), its movement, collision sweep, animation, ghost update with prediction, view, rendering,
// damage, water effects and script interface.
#pragma once

#include "audio/audio.h"
#include "collision/convex.h"
#include "fx/particleEmitter.h"
#include "game/moveManager.h"
#include "game/shapeBase.h"
#include "math/box3F.h"
#include "math/matrixF.h"
#include "math/point.h"

class AudioProfile;
class DecalData;
class SplashData;
class TSThread;
class GameConnection;

/// The player's datablock. The wire form is documented at the top of playerData.cpp.
class PlayerData : public ShapeBaseData
{
   typedef ShapeBaseData Parent;

public:
   enum Constants
   {
      RecoverDelayBits = 7,
      JumpDelayBits = 7,
      /// Largest delay either field may hold: what 7 bits carry.
      MaxDelay = (1 << JumpDelayBits) - 1,

      // The table actions, always at these indices.
      RootAnim = 0,
      RunForwardAnim,
      BackBackwardAnim,
      SideLeftAnim,
      FallAnim,
      JumpAnim,
      StandJumpAnim,
      LandAnim,
      NumTableActionAnims,
      NumMoveActionAnims = SideLeftAnim + 1,
      NumExtraActionAnims = 512,
      NumActionAnims = NumTableActionAnims + NumExtraActionAnims, // 520
      ActionAnimBits = 9,
      NullAnimation = (1 << ActionAnimBits) - 1, // 511: "no action"

      NumSpineNodes = 6,
      NumRecoilSequences = 3,
      NumSplashEmitters = 3,
      BubbleEmitter = 2, ///< the splash emitter entry that makes bubbles
   };

   /// The 18 sounds in their wire and field order.
   enum Sounds
   {
      FootSoft,
      FootHard,
      FootMetal,
      FootSnow,
      FootShallowSplash,
      FootWading,
      FootUnderWater,
      FootBubbles,
      MoveBubbles,
      WaterBreath,
      ImpactSoft,
      ImpactHard,
      ImpactMetal,
      ImpactSnow,
      ImpactWaterEasy,
      ImpactWaterMedium,
      ImpactWaterHard,
      ExitWater,
      MaxSounds,
   };

   /// One entry of the action table.
   struct ActionAnimation
   {
      const char* name = nullptr;              ///< shared string
      S32 sequence = -1;                       ///< shape sequence, -1 none
      Point3F dir = Point3F(0.0f, 0.0f, 0.0f); ///< unit direction of ground motion, object space
      F32 speed = 0.0f;                        ///< ground speed at time scale 1, units per second
      bool velocityScale = false;              ///< playback speed follows the player's speed
      bool death = false;
   };

   PlayerData();
   DECLARE_CONOBJECT(PlayerData);
   static void declareFields();

   bool onAdd() override;
   bool preload(bool server, char errorBuffer[256]) override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   /// Actions 5 and 6.
   bool isJumpAction(U32 action) const { return action == JumpAnim || action == StandJumpAnim; }
   /// Measures the ground motion of `action` with `thread` of `instance` (part of preload).
   void getGroundInfo(TSShapeInstance* instance, TSThread* thread, ActionAnimation* action);

   //--- script fields, in declaration order ---------------------------------------------------------
   bool renderFirstPerson = true;
   F32 pickupRadius = 0.0f;
   F32 minLookAngle = -1.4f;
   F32 maxLookAngle = 1.4f;
   F32 maxFreelookAngle = 3.0f;
   F32 maxTimeScale = 1.5f;
   F32 maxStepHeight = 1.0f;
   F32 runForce = 360.0f;
   F32 runEnergyDrain = 0.0f;
   F32 minRunEnergy = 0.0f;
   F32 maxForwardSpeed = 10.0f;
   F32 maxBackwardSpeed = 10.0f;
   F32 maxSideSpeed = 10.0f;
   F32 maxUnderwaterForwardSpeed = 10.0f;
   F32 maxUnderwaterBackwardSpeed = 10.0f;
   F32 maxUnderwaterSideSpeed = 10.0f;
   F32 runSurfaceAngle = 80.0f; ///< degrees
   F32 minImpactSpeed = 25.0f;
   S32 recoverDelay = 30;
   F32 recoverRunForceScale = 1.0f;
   F32 jumpForce = 75.0f;
   F32 jumpEnergyDrain = 0.0f;
   F32 minJumpEnergy = 0.0f;
   F32 minJumpSpeed = 500.0f;
   F32 maxJumpSpeed = 1000.0f;
   F32 jumpSurfaceAngle = 78.0f; ///< degrees
   S32 jumpDelay = 30;
   Point3F boundingBox = Point3F(1.0f, 1.0f, 2.3f);
   F32 boxHeadPercentage = 0.85f;
   F32 boxTorsoPercentage = 0.55f;
   // The head grid's boundaries: fractions of the box (the fields were integers once, so only
   // the edges could be named).
   S32 boxHeadLeftPercentage = 0;
   S32 boxHeadRightPercentage = 1;
   S32 boxHeadBackPercentage = 0;
   S32 boxHeadFrontPercentage = 1;
   F32 horizMaxSpeed = 80.0f;
   F32 horizResistSpeed = 38.0f;
   F32 horizResistFactor = 1.0f;
   F32 upMaxSpeed = 80.0f;
   F32 upResistSpeed = 38.0f;
   F32 upResistFactor = 1.0f;
   DecalData* decalData = nullptr;
   F32 decalOffset = 0.0f;
   ParticleEmitterData* footPuffEmitter = nullptr;
   S32 footPuffNumParts = 15;
   F32 footPuffRadius = 0.25f;
   ParticleEmitterData* dustEmitter = nullptr;
   AudioProfile* sound[MaxSounds] = {};
   F32 mediumSplashSoundVelocity = 2.0f;
   F32 hardSplashSoundVelocity = 3.0f;
   F32 exitSplashSoundVelocity = 2.0f;
   SplashData* splash = nullptr; ///< made through ShapeBaseHooks::makeSplash on water entry
   F32 splashVelocity = 1.0f;
   F32 splashAngle = 45.0f;
   F32 splashFreqMod = 300.0f;
   F32 splashVelEpsilon = 0.25f;
   F32 bubbleEmitTime = 0.4f;
   ParticleEmitterData* splashEmitterList[NumSplashEmitters] = {};
   F32 footstepSplashHeight = 0.1f;
   F32 groundImpactMinSpeed = 10.0f;
   Point3F groundImpactShakeFreq = Point3F(10.0f, 10.0f, 10.0f);
   Point3F groundImpactShakeAmp = Point3F(20.0f, 20.0f, 20.0f);
   F32 groundImpactShakeDuration = 1.0f;
   F32 groundImpactShakeFalloff = 10.0f;

   //--- derived by preload --------------------------------------------------------------------------
   F32 runSurfaceCos = 0.0f;
   F32 jumpSurfaceCos = 0.0f;
   S32 pickupDelta = 0;
   ActionAnimation actionList[NumActionAnims];
   S32 actionCount = 0;
   S32 lookAction = 0; ///< 0: no arm animation
   S32 swimAction = 0; ///< 0: the shape has no "swim" and a swimmer runs the usual actions
   S32 spineNode[NumSpineNodes];
   S32 recoilSequence[NumRecoilSequences];

   //--- datablock ids received, resolved by preload (0 none) -----------------------------------------
   S32 soundId[MaxSounds] = {};
   S32 footPuffId = 0;
   S32 decalId = 0;
   S32 dustId = 0;
   S32 splashId = 0;
   S32 splashEmitterIds[NumSplashEmitters] = {};
};

/// The player character. Server objects are authoritative; ghosts predict with the same tick code.
class Player : public ShapeBase
{
   typedef ShapeBase Parent;

public:
   /// The state machine of a tick (3 bits on the wire). The names carry "State" because `Move` is
   /// the move record's type.
   enum ActionState
   {
      NullState = 0,
      MoveState = 1,
      RecoverState = 2,
      NumStateBits = 3,
   };

   enum PlayerMasks
   {
      TeleportMask = Parent::NoWarpMask, // 0x80
      AnimationMask = Parent::NextFreeMask,
      PositionMask = Parent::NextFreeMask << 1,
      ImpactSoundMask = Parent::NextFreeMask << 2,
      NextFreeMask = Parent::NextFreeMask << 3,
   };

   enum Constants
   {
      ImpactBits = 3,
      RecoverTicksBits = 7,
      JumpDelayBits = 7,
      JumpSurfaceContactBits = 4,
      /// Ticks a ghost in a seated pose waits for its mount.
      MountPendingTicks = 416,
      /// Ticks of the landing animation's delay before the next action is picked.
      NewActionDelayTicks = 4,
      /// Nested displacements above this stop the displaced player.
      MaxDisplacementDepth = 17,
      /// Sweeps of one position update.
      MaxCollisionTries = 5,
      ControlObjectGhostBits = 12,
   };

   //--- collision masks ------------------------------------------------------------------------------
   static constexpr U32 MoveMask = TerrainObjectType | InteriorObjectType | WaterObjectType | StaticShapeObjectType |
                                   PlayerObjectType | VehicleObjectType | PhysicalZoneObjectType |
                                   StaticTSObjectType; // 0x181601C
   static constexpr U32 ServerContactMask =
      MoveMask | TriggerObjectType | ItemObjectType | CorpseObjectType;        // 0x191E03C
   static constexpr U32 ClientContactMask = MoveMask | PhysicalZoneObjectType; // 0x181601C

   /// The working query box before any was made.
   static constexpr Box3F NoQueryBox = Box3F(-1e9f, -1e9f, -1e9f, -1e9f, -1e9f, -1e9f);
   static constexpr F32 Gravity = -20.0f;
   static constexpr F32 TickSec = 0.032f;
   /// Water covering this much of the body makes the player swim: underwater speeds and the swim action.
   static constexpr F32 SwimCoverage = 0.9f;
   /// Water that bears this share of the player's weight carries it: off the ground it swims.
   static constexpr F32 SwimBuoyancy = 0.9f;

   /// The action thread and what plays on it.
   struct ActionAnimation
   {
      U32 action = PlayerData::NullAnimation;
      TSThread* thread = nullptr;
      S32 delayTicks = 0;
      bool forward = true;
      bool firstPerson = false; ///< spine animated in first person
      bool waitForEnd = false;
      bool holdAtEnd = false;
      bool animateOnServer = false;
      bool atEnd = false;
      /// Chosen by the game from the motion, not played by a script: the swim action is a
      /// script's only when a script played it.
      bool picked = false;
   };

   struct ArmAnimation
   {
      U32 action = PlayerData::NullAnimation;
      TSThread* thread = nullptr;
   };

   /// The ground motion of a death animation and the fall of the body to the ground.
   struct DeathRecord
   {
      F32 lastPos = 0.0f;
      Point3F posAdd = Point3F(0.0f, 0.0f, 0.0f);
      Point3F curNormal = Point3F(0.0f, 0.0f, 1.0f);
      F32 curSink = 0.0f;
      void clear() { *this = DeathRecord(); }
      bool haveVelocity() const { return posAdd.x != 0.0f || posAdd.y != 0.0f; }
   };

   /// Per-tick interpolation and prediction record.
   struct TickDelta
   {
      Move move;
      F32 dt = 1.0f;
      Point3F pos = Point3F(0.0f, 0.0f, 100.0f);
      Point3F rot = Point3F(0.0f, 0.0f, 0.0f);
      Point3F head = Point3F(0.0f, 0.0f, 0.0f);
      Point3F posVec = Point3F(0.0f, 0.0f, 0.0f);
      Point3F rotVec = Point3F(0.0f, 0.0f, 0.0f);
      Point3F headVec = Point3F(0.0f, 0.0f, 0.0f);
      S32 warpTicks = 0;
      Point3F warpOffset = Point3F(0.0f, 0.0f, 0.0f);
      Point3F rotOffset = Point3F(0.0f, 0.0f, 0.0f);
   };

   //--- console variables -----------------------------------------------------------------------------
   static F32 smMinWarpTicks;       ///< "Player::minWarpTicks"
   static S32 smMaxWarpTicks;       ///< "Player::maxWarpTicks"
   static S32 smMaxPredictionTicks; ///< "Player::maxPredictionTicks"
   static bool smRenderMyPlayer;    ///< "pref::Player::renderMyPlayer"
   static bool smRenderMyItems;     ///< "pref::Player::renderMyItems"
   /// Whether the position update keeps each try's free-space answer and contacts, passes over
   /// the sweep of a try that does not move and the water and zones of a box that stayed among
   /// none (tests compare with all of it worked out).
   static bool smKeepTries;

   Player();
   ~Player() override;
   DECLARE_CONOBJECT(Player);
   static void declareFields();
   /// Registers the console variables (start-up).
   static void consoleInit();

   //--- SimObject, NetObject ----------------------------------------------------------------------
   bool onAdd() override;
   void onRemove() override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   void onScopeQuery(NetConnection* conn, CameraScopeQuery* query) override;

   //--- SceneObject ---------------------------------------------------------------------------------
   bool isDisplacable() const override { return true; }
   Point3F getMomentum() const override;
   void setMomentum(const Point3F& momentum) override;
   F32 getMass() const override;
   bool displaceObject(const Point3F& displacement) override;
   void setTransform(const MatrixF& mat) override;
   void buildConvex(const Box3F& box, Convex* convex) override;
   bool fillPolyList(AbstractPolyList* list, const Box3F& box, const SphereF& sphere) override;
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override;
   Point3F getVelocity() const override { return mVelocity; }
   void setVelocity(const Point3F& velocity) override;
   void onScaleChanged() override;

   //--- GameBase ------------------------------------------------------------------------------------
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void processTick(const Move* move) override;
   void interpolateBetweenTicks(F32 dt) override;
   void advanceTime(F32 dt) override;
   void writeControlState(GameConnection* conn, BitStream* stream) override;
   void readControlState(GameConnection* conn, BitStream* stream) override;
   void setControllingClient(GameConnection* client) override;

   //--- ShapeBase -----------------------------------------------------------------------------------
   void onImageRecoil(U32 slot, S32 recoil) override;
   void updateDamageLevel() override;
   void updateDamageState() override;
   void onUnmount(ShapeBase* mountObject, S32 node) override;
   void getCameraParameters(F32* min, F32* max, Point3F* offset, MatrixF* rot) override;
   void getEyeTransform(MatrixF* mat) override;
   void getMuzzleTransform(U32 slot, MatrixF* mat) override;
   void getRenderMuzzleTransform(U32 slot, MatrixF* mat) override;
   void getRenderEyeTransform(MatrixF* mat) override;
   void applyImpulse(const Point3F& position, const VectorF& impulse) override;
   ShapeBase* getControlObject() const override { return mControlObject.get(); }
   void setControlObject(ShapeBase* object) override;
   void renderMountedImage(SceneState* state, SceneRenderImage* image) override;
   void renderImage(SceneState* state, SceneRenderImage* image) override;
   void prepClassRenderData() override;

   //--- the player's own virtual operations, in this order ------------------------------------------
   virtual bool setArmThread(U32 action);
   virtual void setActionThread(U32 action, bool forward, bool hold = false, bool wait = false, bool fsp = false,
                                bool forceSet = false);
   virtual void updateActionThread();
   virtual void pickActionAnimation();
   /// Server: the move to use when no client move came; true replaces the missing move.
   virtual bool getAIMove(Move* move);

   //--- movement ----------------------------------------------------------------------------------
   void updateMove(const Move* move);
   void setState(ActionState state, S32 recoverTicks = 0);
   void updateState();
   bool canJump();
   /// Carried by the water (and not mounted): the swim action, and off the ground the swim strokes.
   bool isSwimming() const;

   //--- collision and position ---------------------------------------------------------------------
   void updateWorkingCollisionSet();
   void findContact(bool* run, bool* jump, VectorF* contactNormal);
   /// A working piece's share of the last contact query: its planes kept by the feet box, with
   /// what they were made from.
   struct ContactPiece
   {
      Convex* convex;
      MatrixF transform;
      Point3F scale;
      Point3F center; ///< a box's; zero for terrain
      Point3F size;
      U32 firstPlane;
      U32 planeCount;
   };
   /// A working piece's planes in the feet box into this query's list, from the last query's when
   /// `reuse` and the piece is as it was; kept with the piece for the next query when `keep`.
   void addContactPiece(Convex* convex, bool keep, bool reuse);
   /// Fills the key of a piece whose polygons follow from it; false for any other piece.
   static bool pieceKey(Convex* convex, ContactPiece& piece);
   static bool samePiece(const ContactPiece& a, const ContactPiece& b);
   /// Whether nothing of the working set reaches inside the box of the sweep's try `attempt`.
   bool freeSpace(const Box3F& at, U32 attempt);
   /// The sweep of the try `attempt` from `start` to `end` against the working set's pieces in
   /// `query`: its contacts in the sweep's solid and zone collision lists.
   void sweepTry(U32 attempt, const Point3F& start, const Point3F& end, F32 time, const Box3F& query);
   bool updatePos(F32 travelTime = TickSec);
   bool step(Point3F* position, F32* maxStep, F32 time);
   void setPosition(const Point3F& position, const Point3F& rotation);
   void setRenderPosition(const Point3F& position, const Point3F& rotation, F32 dt = -1.0f);
   void checkMissionArea();

   //--- animation ------------------------------------------------------------------------------------
   bool setActionThread(const char* name, bool hold, bool wait, bool fsp);
   bool setArmThread(const char* name);
   void updateLookAnimation();
   void updateAnimation(F32 dt);
   void updateAnimationTree(bool firstPerson);
   bool inDeathAnim();
   /// An action a script asked for (not the table's, nor the swim the game picked itself).
   bool isScriptAction(U32 action) const;
   /// The current action is the swim that the game chose, which movement does not cancel.
   bool isPickedSwim(U32 action) const;
   /// pickActionAnimation's choice, marked as the game's own.
   void pickAction(U32 action, bool forward);
   void updateDeathOffsets();
   bool inMountPose();
   /// The body laid on the ground under `position`, or null (one shared matrix).
   const MatrixF* conformToGround(F32 dt, const Point3F& position, F32 yaw, F32 boxRadius);
   void playFootstepSound(bool leftFoot, S32 soundIndex);

   //--- view, damage, script -------------------------------------------------------------------------
   /// The region ("legs", "torso", "head") and quadrant names of a hit at world point `position`.
   void getDamageLocation(const Point3F& position, const char*& region, const char*& quadrant);
   bool checkDismountPosition(const MatrixF& oldMatrix, const MatrixF& matrix);
   const char* getStateName();
   /// Whether this is the control object of the connection to the server.
   bool isControlObject();

   //--- water and impact sounds (client) -------------------------------------------------------------
   void updateSplash();
   void createSplash(const Point3F& point, F32 speed);
   void updateFroth(F32 dt);
   void updateWaterSounds(F32 dt);
   void playImpactSound();
   bool pointInWater(const Point3F& point);
   bool collidingWithWater(Point3F* waterHit);
   /// Stops the looping underwater sounds (also as the player goes: loops would outlive it).
   void stopWaterSounds();
   /// The datablock sound (PlayerData::Sounds) a hard landing here plays, -1 for none.
   S32 impactSoundIndex();

   /// The alpha of the body and cloakable images at cloak level `cloakLevel` (0 visible .. 1 cloaked).
   static F32 cloakAlpha(F32 cloakLevel);

   //--- state for tests and the classes built on the player ----------------------------------------
   PlayerData* getPlayerData() const { return mDataBlock; }
   const Point3F& getRotation() const { return mRot; }
   const Point3F& getHeadRotation() const { return mHead; }
   ActionState getState() const { return mState; }
   S32 getRecoverTicks() const { return mRecoverTicks; }
   S32 getReversePending() const { return mReversePending; }
   bool isFalling() const { return mFalling; }
   S32 getJumpDelay() const { return mJumpDelay; }
   S32 getContactTimer() const { return mContactTimer; }
   S32 getJumpSurfaceLastContact() const { return mJumpSurfaceLastContact; }
   bool isInLiquid() const { return mInLiquid; }
   bool isInMissionArea() const { return mInMissionArea; }
   const TickDelta& getTickDelta() const { return mDelta; }
   S32 getPredictionCount() const { return mPredictionCount; }
   S32 getMountPending() const { return mMountPending; }
   S32 getImpactSound() const { return mImpactSound; }
   const ActionAnimation& getActionAnimation() const { return mActionAnimation; }
   const ArmAnimation& getArmAnimation() const { return mArmAnimation; }
   F32 getWeaponBackFraction() const { return mWeaponBackFraction; }
   const Box3F& getScaledBox() const { return mScaledBox; }
   const Box3F& getWorkingQueryBox() const { return mWorkingQueryBox; }
   bool hasContactNormal() const { return mHasContactNormal; }
   const Point3F& getLastContactNormal() const { return mLastContactNormal; }

protected:
   PlayerData* mDataBlock = nullptr;

   //--- motion ------------------------------------------------------------------------------------------
   Point3F mRot = Point3F(0.0f, 0.0f, 0.0f);  ///< only z (yaw, in [0, 2 pi]) is used
   Point3F mHead = Point3F(0.0f, 0.0f, 0.0f); ///< x pitch, z free-look yaw
   Point3F mVelocity = Point3F(0.0f, 0.0f, 0.0f);
   ActionState mState = MoveState;
   S32 mRecoverTicks = 0;
   S32 mReversePending = 0;
   bool mFalling = false;
   S32 mJumpDelay = 0;
   S32 mContactTimer = 0;
   Point3F mJumpSurfaceNormal = Point3F(0.0f, 0.0f, 1.0f);
   S32 mJumpSurfaceLastContact = 0;
   bool mInLiquid = false;
   SimObjectPtr<ShapeBase> mControlObject;
   TickDelta mDelta;
   S32 mPredictionCount;
   S32 mMountPending = 0;

   //--- collision -------------------------------------------------------------------------------------
   Box3F mScaledBox;
   OrthoBoxConvex mConvex;
   Box3F mWorkingQueryBox;
   U32 mWorkingReleases = 0; ///< Convex::sReleases when the working list was built
   bool mHasContactNormal = false;
   bool mLastJumpSurface = false;
   bool mLastRunSurface = false;
   Point3F mLastContactNormal = Point3F(1.0f, 1.0f, 1.0f);
   /// The last contact query's planes, and its terrain and box pieces when its feet box was the
   /// one before's, for a query with the same feet box on the same working list; the list's
   /// rebuild and a release void them.
   Vector<ContactPiece> mContactPieces;
   Vector<PlaneF> mContactPlanes;
   Box3F mContactFeet;
   bool mContactFeetKnown = false;
   U32 mContactReleases = 0;
   U32 mContactCursor = 0;
   bool mContactCached = false;
   /// Each try's free-space box of the last position update, with its pieces and its answer once
   /// the same box came twice.
   struct FreeTry
   {
      Box3F at;
      bool known = false;
      bool cached = false;
      bool empty = false;
      U32 releases = 0;
      Vector<ContactPiece> pieces;
   };
   FreeTry mFreeTries[MaxCollisionTries];
   /// A contact list as a sweep left it.
   struct KeptContacts
   {
      U32 count = 0;
      F32 t = 0.0f, maxHeight = 0.0f;
      Vector<Collision> collisions;
      void keep(const CollisionList& list);
      void restoreTo(CollisionList& list) const;
   };
   /// Each try's sweep of the last position update: what it started from, and once the same
   /// start came twice, its pieces (with their type bits) and the contacts they gave.
   struct SweepTry
   {
      Point3F start, end, velocity;
      F32 time = 0.0f;
      Box3F box;
      bool known = false;
      bool cached = false;
      U32 releases = 0;
      Vector<ContactPiece> pieces;
      Vector<U32> types;
      bool zoneSwept = false;
      KeptContacts solid, zone;
   };
   SweepTry mSweepTries[MaxCollisionTries];
   /// The world box of the last water and zone update, the container it looked in and its
   /// change count of water and zones then, and whether any water or zone overlaps that box
   /// (looked for once the box stayed put).
   enum ContainerFind : U8
   {
      ContainerUnknown,
      ContainerEmpty,
      ContainerFull,
   };
   Box3F mContainerBox;
   const Container* mContainerOf = nullptr;
   U32 mContainerStamp = 0;
   ContainerFind mContainerFind = ContainerUnknown;
   /// updateContainer, passed over while the box, the container and its water and zones stay and
   /// none of them overlaps the box.
   void updateWaterAndZones();
   /// Voids every try's kept pieces (a rebuilt working list may hold a new piece where an old was).
   void forgetTries();
   bool mInMissionArea = true;

   //--- animation -------------------------------------------------------------------------------------
   ActionAnimation mActionAnimation;
   ArmAnimation mArmAnimation;
   TSThread* mHeadVThread = nullptr;
   TSThread* mHeadHThread = nullptr;
   TSThread* mRecoilThread = nullptr;
   DeathRecord mDeath;
   /// The spine nodes' animation state as last set: the instance, its nodes and their mode (only
   /// updateAnimationTree sets them, so while all three stay, setting them again changes nothing).
   TSShapeInstance* mSpineInstance = nullptr;
   S32 mSpineNodes[PlayerData::NumSpineNodes] = {};
   U32 mSpineMode = 0;

   //--- networking, view, water ---------------------------------------------------------------------
   S32 mImpactSound = 0; ///< 1: a hard landing to sound on the client
   F32 mWeaponBackFraction = 0.0f;
   SimObjectPtr<ParticleEmitter> mSplashEmitter[PlayerData::NumSplashEmitters];
   Point3F mLastPos = Point3F(0.0f, 0.0f, 0.0f); ///< the position at the end of the previous frame
   Point3F mLastWaterPos = Point3F(0.0f, 0.0f, 0.0f);
   F32 mBubbleEmitterTime = 10.0f;
   AudioHandle mMoveBubbleHandle = NULL_AUDIOHANDLE;
   AudioHandle mWaterBreathHandle = NULL_AUDIOHANDLE;

   //--- helpers of the animation and view ----------------------------------------------------------
   /// A footstep trigger of the action thread fired: the puff, the print and the sound (client).
   void updateFootsteps();
   void makeFootPuff(const Point3F& foot, const ColorF& first, const ColorF& second);
   void eyeTransform(const MatrixF& objectTransform, MatrixF* mat);
   void muzzleTransform(U32 slot, bool render, MatrixF* mat);
   /// Whether this is the control object of the connection to the server, seen in first person.
   bool isFirstPersonControlObject();

   /// Nested displaceObject calls, shared by every player.
   static U32 smDisplacementDepth;
};
