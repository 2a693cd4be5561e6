// The game's connection: connect checks with the join password, life-cycle callbacks to scripts, the game packet body, demos.
#pragma once

#include <string>

#include "console/objects/simBase.h"
#include "sim/netConnection.h"

/// One end of a game between a client and its server. The server makes one per client from the
/// connect request (all members of "ClientGroup"); a client makes its own by script.
///
/// The game's per-packet data (moves, control object state), the datablocks and the camera join
/// this class where the hooks below are; until then the game block of a packet is empty.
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

   /// The process's connection to its server, or null.
   static GameConnection* getConnectionToServer();
   /// Deletes the connection, or, while a script callback of it runs (the engine code that called
   /// the script still uses it), at the next sim step.
   void deleteFromScript();
   /// Client, every frame: tells the script "setLagIcon" when the server has not acknowledged a
   /// packet for longer than "Pref::Net::LagThreshold" ms, and when it has again.
   void updateLagIcon();

   //--- packets ------------------------------------------------------------------------------------
   void writePacket(BitStream* stream, PacketNotify* notify) override;
   void readPacket(BitStream* stream) override;
   void packetReceived(PacketNotify* notify) override;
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
   //--- hooks of the game framework: moves, control and camera objects, datablocks ------------------
   /// The game block at the start of every packet body.
   virtual void writeGamePacketData(BitStream* stream, PacketNotify* notify) {}
   virtual void readGamePacketData(BitStream* stream) {}
   /// The game's part of a demo start block, before and after the connection's own part.
   virtual void writeDemoStartState(BitStream* stream) {}
   virtual bool readDemoStartState(BitStream* stream) { return true; }
   virtual void writeDemoControlState(BitStream* stream) {}
   virtual bool readDemoControlState(BitStream* stream) { return true; }

private:
   /// Refuses a connect request with a console message naming the peer.
   bool refuse(const char** errorOut, const char* reason, const char* why);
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
};
