// The game connection: the connect request's checks, the life-cycle callbacks, the game packet body and demo playback.
//
// Connect request, after the net connection's own part (U32s as 32 bits, little-endian; strings as
// bit-stream strings of at most 255 characters):
//
//   field            width     meaning
//   game string      string    "Kavrel Game Engine Demo"; anything else is refused
//   current version  U32       the client's protocol version (12)
//   min version      U32       the oldest server version it accepts (12)
//   join digest      4 x U32   computePasswordDigest(join password, the server's challenge digest);
//                              the password itself never travels; wrong guesses from one address
//                              are throttled (JoinGuessBurst, then JoinGuessesPerSecond)
//   argument count   U32       at most 16; more are refused before any is read
//   arguments        strings   the connect arguments
//
// Connect accept, after the net connection's part: U32 protocol version (12).
//
// Packet body: the game block (empty until moves and control objects exist), then the events and
// ghosts; strings within one packet are delta-coded against the previous string of that packet.
#include "game/gameConnection.h"

#include <cstring>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/objects/simEvents.h"
#include "core/bitStream.h"
#include "platform/conOutput.h"
#include "platform/platformNet.h"
#include "platform/platformString.h"
#include "platform/platformTimer.h"
#include "sim/addressBudget.h"
#include "sim/netInterface.h"

IMPLEMENT_CONOBJECT(GameConnection);

S32 GameConnection::smLagThreshold = 0;

namespace
{
   const char* const GameString = "Kavrel Game Engine Demo";

   SimObjectPtr<GameConnection> gConnectionToServer;

   /// Refused connect requests and failed accepts hand back a reason that outlives the call.
   char gReasonBuffer[256];

   const char* keepReason(const char* reason)
   {
      Str::format(gReasonBuffer, sizeof(gReasonBuffer), "%s", reason);
      return gReasonBuffer;
   }

   /// Ends a connection after a packet error, outside the packet handling that found it.
   class DropConnectionEvent : public SimEvent
   {
   public:
      void process(SimObject* object) override { object->deleteObject(); }
   };

   /// Wrong join passwords per IP address, as the telnet console slows its guessers.
   AddressBudget gJoinGuesses(GameConnection::JoinGuessBurst, GameConnection::JoinGuessesPerSecond, 1024);

   bool sameDigest(const U32 a[4], const U32 b[4])
   {
      // Every word is compared, so that the time taken tells nothing of where they differ.
      U32 difference = 0;
      for (U32 i = 0; i < 4; i++)
         difference |= a[i] ^ b[i];
      return difference == 0;
   }
}

void GameConnection::registerClassGlobals()
{
   Con::addVariable("Pref::Net::LagThreshold", TypeS32, &smLagThreshold);
}

void GameConnection::onRemove()
{
   if (isEstablishedLive())
   {
      if (isNetworkConnection())
         sendDisconnectPacket(mDisconnectReason);
      if (!isConnectionToServer())
         callback("onDrop", mDisconnectReason);
   }
   Parent::onRemove();
}

const char* GameConnection::callScript(S32 argc, const char** argv)
{
   const bool outer = !mInCallback;
   mInCallback = true;
   const char* result = Con::execute(this, argc, argv);
   if (outer)
      mInCallback = false;
   return result;
}

void GameConnection::deleteFromScript()
{
   if (isDeleted())
      return;
   if (!mInCallback)
   {
      deleteObject();
      return;
   }
   // The engine code that called the script still works on this connection.
   if (!mDropping)
   {
      mDropping = true;
      Sim::postEvent(this, new DropConnectionEvent, Sim::getCurrentTime());
   }
}

void GameConnection::updateLagIcon()
{
   const bool lagging = Sim::getCurrentTime() - mLastPacketTime > U32(getMax(smLagThreshold, 0));
   if (lagging == mLagIconShown)
      return;
   mLagIconShown = lagging;
   callback("setLagIcon", lagging ? "true" : "false");
}

GameConnection* GameConnection::getConnectionToServer()
{
   return gConnectionToServer.get();
}

void GameConnection::setConnectArgs(U32 argc, const char** argv)
{
   mConnectArgc = getMin(argc, U32(MaxConnectArgs));
   for (U32 i = 0; i < MaxConnectArgs; i++)
      mConnectArgv[i] = i < mConnectArgc ? argv[i] : "";
}

void GameConnection::setDisconnectReason(const char* reason)
{
   Str::format(mDisconnectReason, sizeof(mDisconnectReason), "%s", reason ? reason : "");
}

const char* GameConnection::peerText() const
{
   static char buffer[Net::MaxAddressText];
   if (isLocalConnection() || !isNetworkConnection())
      return "local";
   Net::addressToString(getNetAddress(), buffer);
   return buffer;
}

//--- connect request and accept ----------------------------------------------------------------------

void GameConnection::computeJoinDigest(const char* password, U32 digest[4]) const
{
   // A network connection's challenge is the digest the server gave for this address and sequence:
   // the client holds it from the handshake, the server computes it again.
   U32 challenge[4] = {};
   if (isNetworkConnection() && !isConnectionToServer() && GNet)
      GNet->computeChallengeDigest(getNetAddress(), getConnectSequence(), challenge);
   else
      memcpy(challenge, mChallengeDigest, sizeof(challenge));
   NetInterface::computePasswordDigest(password, challenge, digest);
}

void GameConnection::resetJoinGuesses()
{
   gJoinGuesses.clear();
}

void GameConnection::writeConnectRequest(BitStream* stream)
{
   Parent::writeConnectRequest(stream);
   stream->writeString(GameString);
   stream->writeInt(CurrentProtocolVersion, 32);
   stream->writeInt(MinRequiredProtocolVersion, 32);
   U32 digest[4];
   computeJoinDigest(mJoinPassword.c_str(), digest);
   for (U32 word : digest)
      stream->writeInt(word, 32);
   stream->writeInt(mConnectArgc, 32);
   for (U32 i = 0; i < mConnectArgc; i++)
      stream->writeString(mConnectArgv[i].c_str());
}

bool GameConnection::refuse(const char** errorOut, const char* reason, const char* why)
{
   Con::errorf("GameConnection::readConnectRequest - %s from %s (%s)", why, peerText(), reason);
   *errorOut = reason;
   return false;
}

bool GameConnection::readConnectRequest(BitStream* stream, const char** errorOut)
{
   if (!Parent::readConnectRequest(stream, errorOut))
      return false;

   char text[256];
   stream->readString(text);
   if (!stream->isValid())
      return refuse(errorOut, "CHR_INVALID", "truncated connect request");
   if (strcmp(text, GameString) != 0)
      return refuse(errorOut, "CHR_GAME", "connect request of another game");

   const U32 peerVersion = stream->readInt(32);
   const U32 peerMinVersion = stream->readInt(32);
   U32 digest[4];
   for (U32& word : digest)
      word = stream->readInt(32);
   if (!stream->isValid())
      return refuse(errorOut, "CHR_INVALID", "truncated connect request");
   if (peerVersion < CurrentProtocolVersion)
      return refuse(errorOut, "CHR_PROTOCOL_LESS", "older protocol");
   if (peerMinVersion > CurrentProtocolVersion)
      return refuse(errorOut, "CHR_PROTOCOL_GREATER", "newer protocol required");
   setPeerVersion(CurrentProtocolVersion);

   const char* password = Con::getVariable("Pref::Server::Password");
   if (password && password[0])
   {
      // A local connection has no address to throttle.
      const bool guarded = isNetworkConnection();
      const U64 host = AddressBudget::hostKey(*getNetAddress());
      const U32 now = Platform::getVirtualMilliseconds();
      // While an address's guesses are spent even the right password gets this answer: answering
      // it would tell a guesser which guess was right.
      if (guarded && !gJoinGuesses.has(host, now))
         return refuse(errorOut, JoinGuessesSpentReason, "join password guesses throttled");
      U32 expected[4];
      computeJoinDigest(password, expected);
      if (!sameDigest(digest, expected))
      {
         if (guarded)
            gJoinGuesses.spend(host, now);
         return refuse(errorOut, "CHR_PASSWORD", "wrong join password");
      }
   }

   const U32 argc = stream->readInt(32);
   if (!stream->isValid() || argc > MaxConnectArgs)
      return refuse(errorOut, "CR_INVALID_ARGS", "bad connect argument count");
   const char* argv[MaxConnectArgs];
   for (U32 i = 0; i < argc; i++)
   {
      stream->readString(text);
      mConnectArgv[i] = text;
      argv[i] = mConnectArgv[i].c_str();
   }
   if (!stream->isValid())
      return refuse(errorOut, "CR_INVALID_ARGS", "truncated connect arguments");
   mConnectArgc = argc;

   // The script may refuse with a reason of its own.
   const char* callArgs[MaxConnectArgs + 3] = { "onConnectRequest", "", peerText() };
   for (U32 i = 0; i < argc; i++)
      callArgs[3 + i] = argv[i];
   const char* verdict = callScript(S32(argc + 3), callArgs);
   if (verdict && verdict[0])
   {
      *errorOut = keepReason(verdict);
      return false;
   }
   return true;
}

void GameConnection::writeConnectAccept(BitStream* stream)
{
   Parent::writeConnectAccept(stream);
   stream->writeInt(CurrentProtocolVersion, 32);
}

bool GameConnection::readConnectAccept(BitStream* stream, const char** errorOut)
{
   if (!Parent::readConnectAccept(stream, errorOut))
      return false;
   if (stream->readInt(32) != CurrentProtocolVersion || !stream->isValid())
   {
      *errorOut = "CHR_PROTOCOL";
      return false;
   }
   setPeerVersion(CurrentProtocolVersion);
   return true;
}

//--- life cycle --------------------------------------------------------------------------------------

void GameConnection::onConnectionEstablished(bool isInitiator)
{
   Parent::onConnectionEstablished(isInitiator);
   setSendingEvents(true);
   setTranslatesStrings(true);
   mLastPacketTime = Sim::getCurrentTime();
   if (isInitiator)
   {
      enableGhostReceiving();
      setIsConnectionToServer();
      gConnectionToServer = this;
      Con::printf("Connection established %d", getId());
      callback("onConnectionAccepted");
      return;
   }
   enableGhostSending();
   if (SimGroup* clients = Sim::getClientGroup())
      clients->addObject(this);
   const char* callArgs[MaxConnectArgs + 2] = { "onConnect", "" };
   for (U32 i = 0; i < mConnectArgc; i++)
      callArgs[2 + i] = mConnectArgv[i].c_str();
   callScript(S32(mConnectArgc + 2), callArgs);
}

void GameConnection::onConnectTimedOut()
{
   callback("onConnectRequestTimedOut");
}

void GameConnection::onConnectionRejected(const char* reason)
{
   callback("onConnectRequestRejected", reason);
}

void GameConnection::onConnectAcceptFailed(const char* reason)
{
   callback("onConnectRequestRejected", reason);
}

void GameConnection::onTimedOut()
{
   if (isConnectionToServer())
   {
      Con::printf("Connection to server timed out");
      callback("onConnectionTimedOut");
      return;
   }
   Con::printf("Client %d timed out.", getId());
   setDisconnectReason("TimedOut");
}

void GameConnection::onDisconnect(const char* reason)
{
   if (isConnectionToServer())
   {
      Con::printf("Connection with server lost.");
      callback("onConnectionDropped", reason);
      return;
   }
   Con::printf("Client %d disconnected.", getId());
   setDisconnectReason(reason);
}

void GameConnection::connectionError(const char* errorString)
{
   if (mDropping)
      return;
   if (isConnectionToServer())
   {
      Con::printf("Connection error: %s.", errorString);
      callback("onConnectionError", errorString);
   }
   else
      Con::printf("Client %d packet error: %s.", getId(), errorString);
   setDisconnectReason("Packet Error.");
   // The packet handling that found the error still runs on this object.
   mDropping = true;
   Sim::postEvent(this, new DropConnectionEvent, Sim::getCurrentTime());
}

//--- packets -----------------------------------------------------------------------------------------

void GameConnection::processRawPacket(BitStream* stream)
{
   if (!mDropping)
      Parent::processRawPacket(stream);
}

void GameConnection::writePacket(BitStream* stream, PacketNotify* notify)
{
   char strings[StringBufferSize] = {};
   stream->clearCompressionPoint();
   stream->setStringBuffer(strings);
   writeGamePacketData(stream, notify);
   Parent::writePacket(stream, notify);
   stream->clearCompressionPoint();
   stream->setStringBuffer(nullptr);
}

void GameConnection::readPacket(BitStream* stream)
{
   char strings[StringBufferSize] = {};
   stream->clearCompressionPoint();
   stream->setStringBuffer(strings);
   readGamePacketData(stream);
   if (!getLastError()[0])
      Parent::readPacket(stream);
   stream->clearCompressionPoint();
   stream->setStringBuffer(nullptr);
}

void GameConnection::packetReceived(PacketNotify* notify)
{
   mLastPacketTime = Sim::getCurrentTime();
   Parent::packetReceived(notify);
}

//--- demos -------------------------------------------------------------------------------------------

void GameConnection::writeDemoHeader(Stream* out)
{
   BitStream* stream = dynamic_cast<BitStream*>(out);
   AssertFatal(stream, "demo headers are bit streams");
   writeDemoStartState(stream);
   Parent::writeDemoHeader(stream);
   writeDemoControlState(stream);
}

bool GameConnection::readDemoHeader(Stream* in)
{
   BitStream* stream = dynamic_cast<BitStream*>(in);
   if (!stream)
      return false;
   if (getPeerVersion() != CurrentProtocolVersion)
   {
      Con::errorf("GameConnection::readDemoHeader - demo of protocol version %u, not %d", getPeerVersion(),
                  CurrentProtocolVersion);
      return false;
   }
   return readDemoStartState(stream) && Parent::readDemoHeader(stream) && readDemoControlState(stream) &&
          stream->isValid();
}

bool GameConnection::playDemo(const char* fileName)
{
   if (isEstablishedLive() || isPlayingBack() || mHandshakeState != NetInterface::NotConnecting)
   {
      Con::errorf("GameConnection::playDemo - connection %d is already connected", getId());
      return false;
   }
   char expanded[1024];
   if (!Con::expandScriptFilename(expanded, sizeof(expanded), fileName))
      Str::format(expanded, sizeof(expanded), "%s", fileName);
   onConnectionEstablished(true);
   setEstablished();
   if (!replayDemoRecord(expanded))
   {
      Con::printf("Unable to open demo file %s.", expanded);
      deleteObject();
      return false;
   }
   return true;
}

void GameConnection::handleRecordedBlock(U32 type, U32 size, void* data)
{
   mLastBlockWasMove = type == BlockTypeMove;
   if (!mLastBlockWasMove)
      Parent::handleRecordedBlock(type, size, data);
}

void GameConnection::demoPlaybackComplete()
{
   const char* argv[1] = { "demoPlaybackComplete" };
   Sim::postEvent(Sim::getRootGroup(), new SimConsoleEvent(1, argv, false), Sim::getCurrentTime());
}

//--- script methods ----------------------------------------------------------------------------------

ConsoleMethod(GameConnection, setJoinPassword, void, 3, 3, "(string password)")
{
   object->setJoinPassword(argv[2]);
}

ConsoleMethod(GameConnection, setConnectArgs, void, 3, 17, "(...)")
{
   object->setConnectArgs(U32(argc - 2), argv + 2);
}

ConsoleMethod(GameConnection, activateGhosting, void, 2, 2, "")
{
   object->activateGhosting();
}

ConsoleMethod(GameConnection, resetGhosting, void, 2, 2, "")
{
   object->resetGhosting();
}

ConsoleMethod(GameConnection, delete, void, 2, 3,
              "(string reason=NULL) Disconnect a client; reason is sent as part of the disconnect packet.")
{
   if (argc == 3)
      object->setDisconnectReason(argv[2]);
   object->deleteFromScript();
}

ConsoleMethod(GameConnection, startRecording, void, 3, 3,
              "(string fileName)records the network connection to a demo file.")
{
   if (object->isRecording())
   {
      Con::errorf("GameConnection::startRecording - connection %d is already recording", object->getId());
      return;
   }
   char expanded[1024];
   if (!Con::expandScriptFilename(expanded, sizeof(expanded), argv[2]))
      Str::format(expanded, sizeof(expanded), "%s", argv[2]);
   if (!object->startDemoRecord(expanded))
      Con::errorf("GameConnection::startRecording - unable to record to %s", expanded);
}

ConsoleMethod(GameConnection, stopRecording, void, 2, 2, "()stops the demo recording.")
{
   object->stopRecording();
}

ConsoleMethod(GameConnection, playDemo, bool, 3, 3, "(string demoFileName)plays a previously recorded demo.")
{
   return object->playDemo(argv[2]);
}

ConsoleMethod(GameConnection, isDemoPlaying, bool, 2, 2, "isDemoPlaying();")
{
   return object->isPlayingBack();
}

ConsoleMethod(GameConnection, isDemoRecording, bool, 2, 2, "()")
{
   return object->isRecording();
}

ConsoleFunction(getServerConnection, S32, 1, 2, "()Returns the connection to the server.")
{
   if (GameConnection* conn = GameConnection::getConnectionToServer())
      return S32(conn->getId());
   Con::errorf("GameConnection::getServerConnection - no connection available.");
   return -1;
}
