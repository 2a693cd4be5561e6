// The game's connection: connect checks with the join password, life-cycle callbacks to scripts, moves, control and camera objects, the game packet block, datablocks, demos.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "console/objects/simBase.h"
#include "game/moveManager.h"
#include "math/matrixF.h"
#include "sim/netConnection.h"

class ShapeBase;
class SimDataBlock;

/// One end of a game between a client and its server. The server makes one per client from the
/// connect request (all members of "ClientGroup"); a client makes its own by script.
///
/// Every data packet starts with the game block: client to server the view mode, the prediction's
/// checksum and the moves; server to client the move acknowledgement, the screen effects and the
/// control object's state (whole when the client's prediction is off, else its position).
class GameConnection : public NetConnection
{
   typedef NetConnection Parent;

public:
   enum
   {
      CurrentProtocolVersion = 12,
      MinRequiredProtocolVersion = 12,
      MaxConnectArgs = 16,
      DisconnectReasonSize = 256,
      StringBufferSize = 256,
      JoinGuessBurst = 5,       ///< wrong join passwords one address may send at once
      JoinGuessesPerSecond = 1, ///< then this many a second
   };
   /// The refusal while an address's join password guesses are spent; the client prints it.
   static constexpr const char* JoinGuessesSpentReason =
      "Too many wrong passwords from your address: wait a few seconds and try again.";
   /// Forgets every address's wrong guesses (tests).
   static void resetJoinGuesses();
   enum DemoBlock
   {
      BlockTypeMove = 2, ///< one collected move
   };
   enum
   {
      MaxMoveCount = 30,       ///< moves on the wire per packet, and the credit a server banks
      MaxQueuedMoves = 45,     ///< a client makes no new move while more wait
      MaxMoveSends = 4,        ///< packets that carry one move
      DataBlocksInFlight = 16, ///< datablock events sent ahead of deliveries
      DataBlocksDone = 6,      ///< connection message: every datablock sent (server to client)
      DataBlocksLoaded = 7,    ///< connection message: every datablock preloaded (client to server)
      ChecksumForceMs = 5000,  ///< a recorded demo gets a full control state at least this often
   };

   GameConnection();
   ~GameConnection() override;
   DECLARE_CONOBJECT(GameConnection);
   static void registerClassGlobals();

   void onRemove() override;

   //--- connect request and accept -----------------------------------------------------------------
   bool canRemoteCreate() override { return true; }
   void writeConnectRequest(BitStream* stream) override;
   bool readConnectRequest(BitStream* stream, const char** errorOut) override;
   void writeConnectAccept(BitStream* stream) override;
   bool readConnectAccept(BitStream* stream, const char** errorOut) override;

   void setJoinPassword(const char* password) { mJoinPassword = password ? password : ""; }
   /// Keeps copies of at most MaxConnectArgs arguments.
   void setConnectArgs(U32 argc, const char** argv);
   U32 getConnectArgCount() const { return mConnectArgc; }
   const char* getConnectArg(U32 index) const { return mConnectArgv[index].c_str(); }
   void setDisconnectReason(const char* reason);
   const char* getDisconnectReason() const { return mDisconnectReason; }

   /// The password digest a client sends for `password` under the server's challenge digest; a
   /// local connection, which has no challenge, uses zeros.
   void computeJoinDigest(const char* password, U32 digest[4]) const;

   //--- life cycle ---------------------------------------------------------------------------------
   void onConnectionEstablished(bool isInitiator) override;
   void onConnectTimedOut() override;
   void onConnectionRejected(const char* reason) override;
   void onConnectAcceptFailed(const char* reason) override;
   void onTimedOut() override;
   void onDisconnect(const char* reason) override;
   void connectionError(const char* errorString) override;
   void dropWithReason(const char* reason) override;

   /// The process's connection to its server, or null.
   static GameConnection* getConnectionToServer();
   /// Deletes the connection, or, while a script callback of it runs (the engine code that called
   /// the script still uses it), at the next sim step.
   void deleteFromScript();
   /// Client, every frame: tells the script "setLagIcon" when the server has not acknowledged a
   /// packet for longer than "Pref::Net::LagThreshold" ms, and when it has again.
   void updateLagIcon();

   //--- moves --------------------------------------------------------------------------------------
   /// Client: the next move from the move globals; false while too many moves wait.
   bool getNextMove(Move* move);
   /// Appends a copy with the next id.
   void pushMove(const Move& move);
   /// Client, once per tick: makes, queues and records the tick's move (not while playing a demo).
   void collectMove(U32 time);
   /// The moves the control object runs now: the client's not yet run locally, or as many of the
   /// server's as the credit allows (the rest are dropped). Valid until clearMoves.
   virtual void getMoveList(Move** moves, U32* count);
   virtual void clearMoves(U32 count);
   virtual bool areMovesPending();
   /// Client: every queued move ran and MaxMoveCount or more wait for acknowledgement.
   bool isBacklogged();
   /// Server, after its ticks: the control object may consume `ticks` more moves, at most 30.
   void addMoveCredit(U32 ticks);
   void moveWritePacket(BitStream* stream);
   void moveReadPacket(BitStream* stream);
   /// Client: the server has consumed every move before `firstUnconsumed`.
   void acknowledgeMoves(U32 firstUnconsumed);
   U32 getMoveQueueSize() const { return U32(mMoveList.size()); }
   const Move& getQueuedMove(U32 i) const { return mMoveList[i]; }
   U32 getFirstMoveIndex() const { return mFirstMoveIndex; }
   U32 getLastMoveAck() const { return mLastMoveAck; }
   U32 getLastClientMove() const { return mLastClientMove; }
   U32 getMoveCredit() const { return mMoveCredit; }
   bool isAIControlled() const { return mAIControlled; }

   //--- control and camera objects ------------------------------------------------------------------
   void setControlObject(ShapeBase* object);
   ShapeBase* getControlObject() const;
   void setCameraObject(ShapeBase* object);
   /// The object the view is from: the camera object in third person (or without a control object).
   ShapeBase* getCameraObject() const;
   void setFirstPerson(bool firstPerson);
   bool isFirstPerson() const { return mCameraPos == 0.0f; }
   F32 getCameraPos() const { return mCameraPos; }
   /// The camera of the control chain, moving between first and third person by `dt` seconds.
   bool getControlCameraTransform(F32 dt, MatrixF* mat);
   bool getControlCameraFov(F32* fov);
   void setControlCameraFov(F32 fov);
   bool isValidControlCameraFov(F32 fov);
   bool getControlCameraVelocity(Point3F* velocity);
   /// Off with 0; else the view in third person lags `frames` - 1 frames.
   static bool setChaseCam(U32 frames);
   void setBlackOut(bool fadeToBlack, S32 timeMs);
   F32 getBlackOut();
   F32 getDamageFlash() const { return mDamageFlash; }
   F32 getWhiteOut() const { return mWhiteOut; }
   /// Client: the screen effects as the server's packets set them.
   void setScreenEffects(F32 damageFlash, F32 whiteOut)
   {
      mDamageFlash = damageFlash;
      mWhiteOut = whiteOut;
   }
   U32 getControlChecksum() const { return mControlChecksum; }
   U32 getMissionCRC() const { return mMissionCRC; }
   void setMissionCRC(U32 crc) { mMissionCRC = crc; }

   //--- sounds (server) -----------------------------------------------------------------------------
   void play2D(SimObject* profile);
   void play3D(SimObject* profile, const MatrixF* transform);

   //--- datablocks ----------------------------------------------------------------------------------
   /// Server: sends every datablock the client lacks, 16 events ahead of the deliveries.
   void transmitDataBlocks(U32 sequence);
   U32 getDataBlockSequence() const { return mDataBlockSequence; }
   S32 getDataBlockModifiedKey() const { return mDataBlockModifiedKey; }
   void setDataBlockModifiedKey(S32 key) { mDataBlockModifiedKey = key; }
   S32 getMaxDataBlockModifiedKey() const { return mMaxDataBlockModifiedKey; }
   void setMaxDataBlockModifiedKey(S32 key) { mMaxDataBlockModifiedKey = key; }
   /// Client: a received datablock to preload in turn.
   void addDataBlockToLoad(SimDataBlock* dataBlock);
   void preloadNextDataBlock(bool filesMayBeMissing);
   void handleConnectionMessage(U32 message, U32 sequence, U32 ghostCount) override;
   void onFileDownloadsDone() override;

   //--- packets ------------------------------------------------------------------------------------
   PacketNotify* allocNotify() override;
   void writePacket(BitStream* stream, PacketNotify* notify) override;
   void readPacket(BitStream* stream) override;
   void packetReceived(PacketNotify* notify) override;
   void packetDropped(PacketNotify* notify) override;
   void processRawPacket(BitStream* stream) override;
   U32 getLastPacketTime() const { return mLastPacketTime; }

   //--- demos --------------------------------------------------------------------------------------
   /// Plays a recorded demo as this (new, unconnected) connection; false when it cannot.
   bool playDemo(const char* fileName);
   void writeDemoHeader(Stream* stream) override;
   bool readDemoHeader(Stream* stream) override;
   void handleRecordedBlock(U32 type, U32 size, void* data) override;
   void demoPlaybackComplete() override;
   /// Whether the recorded block played last was a move; the client's tick plays blocks up to one.
   bool lastBlockWasMove() const { return mLastBlockWasMove; }

protected:
   /// The game block at the start of every packet body, one form each way.
   void writeClientBlock(BitStream* stream, PacketNotify* notify);
   void readServerBlock(BitStream* stream);
   void writeServerBlock(BitStream* stream, PacketNotify* notify);
   void readClientBlock(BitStream* stream);
   /// Server: the client's checksum of the state the control object is in now, before the first
   /// move not yet consumed; the newest reported one when none is of that move.
   U32 expectedControlChecksum() const;
   /// The game's part of a demo start block, before and after the connection's own part.
   void writeDemoStartState(BitStream* stream);
   bool readDemoStartState(BitStream* stream);
   void writeDemoControlState(BitStream* stream);
   bool readDemoControlState(BitStream* stream);
   /// Client: the end of a datablock transmission joins the preload queue.
   void addDataBlockEnd();

   bool mAIControlled = false;

private:
   /// Refuses a connect request with that reason.
   bool refuse(const char** errorOut, const char* reason);
   const char* peerText() const;
   /// A script method of this connection: argv[0] names it, argv[1] is the id slot.
   const char* callScript(S32 argc, const char** argv);
   template <class... Args> const char* callback(const char* method, Args... args)
   {
      const char* argv[] = { method, "", args... };
      return callScript(S32(sizeof...(Args) + 2), argv);
   }

   static S32 smLagThreshold;

   char mDisconnectReason[DisconnectReasonSize] = {};
   U32 mConnectArgc = 0;
   std::string mConnectArgv[MaxConnectArgs];
   std::string mJoinPassword;
   U32 mLastPacketTime = 0; ///< sim time of the last packet the peer acknowledged
   bool mLastBlockWasMove = false;
   bool mDropping = false;     ///< being deleted at the next sim step
   bool mInCallback = false;   ///< a script callback of this connection runs
   bool mLagIconShown = false; ///< "setLagIcon" was last told "true"

   SimObjectPtr<ShapeBase> mControlObject; ///< driven by this client's moves
   SimObjectPtr<ShapeBase> mCameraObject;  ///< the view's object when not the control object
   U32 mDataBlockSequence = 0;
   U32 mMissionCRC = 0xFFFFFFFF;
   U32 mLastControlChecksumTime = 0;
   S32 mDataBlockModifiedKey = 0;    ///< the newest datablock key the client holds
   S32 mMaxDataBlockModifiedKey = 0; ///< the newest key sent in this transmission
   bool mFirstPerson = true;
   bool mUpdateFirstPerson = false;
   bool mUpdateCameraFov = false;
   F32 mCameraFov = 90.0f;
   F32 mCameraPos = 0.0f;    ///< 0 at the eye, 1 at the full third-person distance
   MatrixF mLastRealView = MatrixF(true); ///< the last view drawn from finite numbers
   void keepRealView(MatrixF* mat);
   F32 mCameraSpeed = 10.0f; ///< per second
   U32 mControlChecksum = 0; ///< server: the client's last reported checksum
   /// Server: the client's recent checksums, each with the id of the first move it had not run.
   struct ReportedChecksum
   {
      U32 move;
      U32 checksum;
   };
   ReportedChecksum mReportedChecksums[8] = {};
   U32 mReportedChecksumCount = 0;
   /// Client: received datablocks waiting for preload; an empty pointer with `end` marks the end.
   struct PendingDataBlock
   {
      SimObjectPtr<SimDataBlock> block;
      bool end;
   };
   std::deque<PendingDataBlock> mPendingDataBlocks;

   std::vector<Move> mMoveList;
   U32 mFirstMoveIndex = 0; ///< the id of mMoveList[0]
   U32 mLastMoveAck = 0;    ///< client: first move not acknowledged; server: next move expected
   U32 mLastClientMove = 0; ///< client: next move not yet run locally
   U32 mMoveCredit = MaxMoveCount;

   F32 mDamageFlash = 0.0f;
   F32 mWhiteOut = 0.0f;
   F32 mBlackOut = 0.0f;
   S32 mBlackOutTime = 0;
   U32 mBlackOutStart = 0;
   bool mFadeToBlack = false;

   static bool smSpecialFog;
};

/// Seams for the audio layer: the sound events play through them, and a server asks them about a
/// profile. Without them no object is a profile and nothing plays.
struct GameAudioHooks
{
   bool (*isProfile)(SimObject* object) = nullptr;
   /// Plays the profile, at `transform` when not null.
   void (*playProfile)(SimObject* profile, const MatrixF* transform) = nullptr;
   /// The profile's description: its maximum distance, and whether it has cone angles.
   F32 (*maxDistance)(SimObject* profile) = nullptr;
   bool (*hasCone)(SimObject* profile) = nullptr;
};
void setGameAudioHooks(const GameAudioHooks& hooks);

/// The scene relight that starts when a demo begins to play; nothing until the lighting installs it.
void setDemoLightSceneHook(void (*lightScene)());

const GameAudioHooks& getGameAudioHooks();
