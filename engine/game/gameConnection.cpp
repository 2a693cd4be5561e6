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
// Packet body: the game block (gameConnectionMoves.cpp), then the events and ghosts; strings
// within one packet are delta-coded against the previous string of that packet.
#include "game/gameConnection.h"
#include "game/gameFunctions.h"

#include <cmath>
#include <cstring>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/objects/simEvents.h"
#include "core/bitStream.h"
#include "platform/conOutput.h"
#include "platform/platformNet.h"
#include "platform/platformString.h"
#include "platform/platformTimer.h"
#include "game/gameConnectionEvents.h"
#include "game/shapeBase.h"
#include "math/quaternionF.h"
#include "sim/addressBudget.h"
#include "sim/netInterface.h"

IMPLEMENT_CONOBJECT(GameConnection);

S32 GameConnection::smLagThreshold = 0;
bool GameConnection::smSpecialFog = false;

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

   /// Wrong join passwords per IP address, throttled: a join password left open to guessing falls.
   AddressBudget gJoinGuesses(GameConnection::JoinGuessBurst, GameConnection::JoinGuessesPerSecond, 1024);

   GameAudioHooks gAudioHooks;
   void (*gDemoLightScene)() = nullptr;

   /// The chase camera: a ring of the last frames' camera transforms, shared by the process. It
   /// holds gChaseSize frames once that many were written; it grows as they come.
   std::vector<MatrixF> gChaseRing;
   U32 gChaseSize = 0;
   U32 gChaseWrite = 0;
   U32 gChaseRead = 0;

   /// The end of the chain of objects driven from `object`.
   ShapeBase* endOfControlChain(ShapeBase* object)
   {
      // A chain is short; the bound only guards against a cycle.
      for (U32 i = 0; object && i < 64; i++)
      {
         ShapeBase* next = object->getControlObject();
         if (!next || next == object)
            break;
         object = next;
      }
      return object;
   }

   bool sameDigest(const U32 a[4], const U32 b[4])
   {
      // Every word is compared, so that the time taken tells nothing of where they differ.
      U32 difference = 0;
      for (U32 i = 0; i < 4; i++)
         difference |= a[i] ^ b[i];
      return difference == 0;
   }
}

void setGameAudioHooks(const GameAudioHooks& hooks)
{
   gAudioHooks = hooks;
}

const GameAudioHooks& getGameAudioHooks()
{
   return gAudioHooks;
}

void setDemoLightSceneHook(void (*lightScene)())
{
   gDemoLightScene = lightScene;
}

GameConnection::GameConnection() {}

GameConnection::~GameConnection()
{
   mControlObject = nullptr;
   mCameraObject = nullptr;
}

void GameConnection::registerClassGlobals()
{
   Con::addVariable("Pref::Net::LagThreshold", TypeS32, &smLagThreshold);
   Con::addVariable("specialFog", TypeBool, &smSpecialFog);
   MoveManager::init();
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
   if (ShapeBase* control = mControlObject.get())
      if (control->getControllingClient() == this)
         control->setControllingClient(nullptr);
   if (ShapeBase* camera = mCameraObject.get())
      if (camera->getControllingClient() == this)
         camera->setControllingClient(nullptr);
   mControlObject = nullptr;
   mCameraObject = nullptr;
   mPendingDataBlocks.clear();
   if (gConnectionToServer.get() == this)
      gConnectionToServer = nullptr;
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
   // A digest of the challenge, not the password: a password sent in the clear over UDP is read off the wire.
   U32 digest[4];
   computeJoinDigest(mJoinPassword.c_str(), digest);
   for (U32 word : digest)
      stream->writeInt(word, 32);
   stream->writeInt(mConnectArgc, 32);
   for (U32 i = 0; i < mConnectArgc; i++)
      stream->writeString(mConnectArgv[i].c_str());
}

bool GameConnection::refuse(const char** errorOut, const char* reason)
{
   *errorOut = reason;
   return false;
}

bool GameConnection::readConnectRequest(BitStream* stream, const char** errorOut)
{
   if (!Parent::readConnectRequest(stream, errorOut))
      return false;

   char text[256];
   stream->readString(text);
   // A request cut short is refused: read on, its missing fields would be taken as zeros.
   if (!stream->isValid())
      return refuse(errorOut, "CHR_INVALID");
   if (strcmp(text, GameString) != 0)
      return refuse(errorOut, "CHR_GAME");

   const U32 peerVersion = stream->readInt(32);
   const U32 peerMinVersion = stream->readInt(32);
   U32 digest[4];
   for (U32& word : digest)
      word = stream->readInt(32);
   if (!stream->isValid())
      return refuse(errorOut, "CHR_INVALID");
   if (peerVersion < CurrentProtocolVersion)
      return refuse(errorOut, "CHR_PROTOCOL_LESS");
   if (peerMinVersion > CurrentProtocolVersion)
      return refuse(errorOut, "CHR_PROTOCOL_GREATER");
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
         return refuse(errorOut, JoinGuessesSpentReason);
      U32 expected[4];
      computeJoinDigest(password, expected);
      if (!sameDigest(digest, expected))
      {
         if (guarded)
            gJoinGuesses.spend(host, now);
         return refuse(errorOut, "CHR_PASSWORD");
      }
   }

   const U32 argc = stream->readInt(32);
   if (!stream->isValid() || argc > MaxConnectArgs)
      return refuse(errorOut, "CR_INVALID_ARGS");
   const char* argv[MaxConnectArgs];
   for (U32 i = 0; i < argc; i++)
   {
      stream->readString(text);
      mConnectArgv[i] = text;
      argv[i] = mConnectArgv[i].c_str();
   }
   if (!stream->isValid())
      return refuse(errorOut, "CR_INVALID_ARGS");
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
   // A text that ends its own sentence ("Invalid packet.") takes no second full stop.
   const size_t length = std::strlen(errorString);
   const char* stop = length && errorString[length - 1] == '.' ? "" : ".";
   if (isConnectionToServer())
   {
      Con::printf("Connection error: %s%s", errorString, stop);
      // The host is told why this client ended its join (a download too slow, say).
      setDisconnectReason(errorString);
      callback("onConnectionError", errorString);
   }
   else
   {
      Con::printf("Client %d packet error: %s%s", getId(), errorString, stop);
      setDisconnectReason("Packet Error.");
   }
   // The packet handling that found the error still runs on this object.
   mDropping = true;
   Sim::postEvent(this, new DropConnectionEvent, Sim::getCurrentTime());
}

void GameConnection::dropWithReason(const char* reason)
{
   if (mDropping)
      return;
   setDisconnectReason(reason);
   // Called from the connection's own packet handling: the delete waits for it to end.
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
   if (isConnectionToServer())
      writeClientBlock(stream, notify);
   else
      writeServerBlock(stream, notify);
   Parent::writePacket(stream, notify);
   stream->clearCompressionPoint();
   stream->setStringBuffer(nullptr);
}

void GameConnection::readPacket(BitStream* stream)
{
   char strings[StringBufferSize] = {};
   stream->clearCompressionPoint();
   stream->setStringBuffer(strings);
   if (isConnectionToServer())
      readServerBlock(stream);
   else
      readClientBlock(stream);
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
   return readDemoStartState(stream) && Parent::readDemoHeader(stream) && readDemoControlState(stream) &&
          stream->isValid();
}

bool GameConnection::playDemo(const char* fileName)
{
   // Refused: a recording replayed into a live connection would corrupt its state.
   if (isEstablishedLive() || isPlayingBack() || mHandshakeState != NetInterface::NotConnecting)
      return false;
   // A copy: the scripts run when the connection is established reuse the buffer of a script argument.
   const std::string name = fileName ? fileName : "";
   onConnectionEstablished(true);
   setEstablished();
   clearLastError();
   if (!replayDemoRecord(name.c_str()))
   {
      Con::printf("Unable to open demo file %s.", name.c_str());
      // The readers' shared error text would otherwise fail the next packet this process reads.
      clearLastError();
      deleteObject();
      return false;
   }
   if (gDemoLightScene)
      gDemoLightScene();
   return true;
}

void GameConnection::handleRecordedBlock(U32 type, U32 size, void* data)
{
   mLastBlockWasMove = type == BlockTypeMove;
   if (!mLastBlockWasMove)
   {
      Parent::handleRecordedBlock(type, size, data);
      return;
   }
   // A move block of another size still stands for its tick, but carries no move.
   if (size != Move::RecordSize)
   {
      Con::errorf("GameConnection::handleRecordedBlock - a move block of %u bytes", size);
      return;
   }
   Move move;
   move.readRecord(static_cast<const U8*>(data));
   pushMove(move);
   if (isRecording())
      recordBlock(type, size, data);
}

void GameConnection::demoPlaybackComplete()
{
   // Being dropped (a packet error, which the script has heard through onConnectionError) ends the
   // playback by itself.
   if (mDropping)
      return;
   // A demo cut or damaged before its end ends as a lost connection with the reason: reported as
   // complete, it would be a failure reported as success.
   if (const char* failure = getDemoFailure(); failure[0])
   {
      onDisconnect(failure);
      return;
   }
   const char* argv[1] = { "demoPlaybackComplete" };
   Sim::postEvent(Sim::getRootGroup(), new SimConsoleEvent(1, argv, false), Sim::getCurrentTime());
}

//--- control and camera objects ----------------------------------------------------------------------

void GameConnection::setControlObject(ShapeBase* object)
{
   if (mControlObject.get() == object)
      return;
   if (ShapeBase* old = mControlObject.get())
      if (old != mCameraObject.get())
         old->setControllingClient(nullptr);
   if (object)
   {
      if (ShapeBase* driver = object->getControllingObject())
         driver->setControlObject(nullptr);
      if (GameConnection* holder = object->getControllingClient(); holder && holder != this)
      {
         if (holder->mControlObject.get() == object)
            holder->setControlObject(nullptr);
         if (holder->mCameraObject.get() == object)
            holder->setCameraObject(nullptr);
      }
      object->setControllingClient(this);
   }
   mControlObject = object;
   if (!mCameraObject)
      setScopeObject(object);
}

void GameConnection::setCameraObject(ShapeBase* object)
{
   if (mCameraObject.get() == object)
      return;
   if (ShapeBase* old = mCameraObject.get())
      if (old != mControlObject.get())
         old->setControllingClient(nullptr);
   if (object)
   {
      if (ShapeBase* driver = object->getControllingObject())
         driver->setControlObject(nullptr);
      if (GameConnection* holder = object->getControllingClient(); holder && holder != this)
      {
         if (holder->mCameraObject.get() == object)
            holder->setCameraObject(nullptr);
         if (holder->mControlObject.get() == object)
            holder->setControlObject(nullptr);
      }
      object->setControllingClient(this);
   }
   mCameraObject = object;
   if (object)
   {
      setScopeObject(object);
      if (isConnectionToServer())
         GameSetCameraFov(object->getDefaultCameraFov());
   }
   else
      setScopeObject(mControlObject.get());
}

ShapeBase* GameConnection::getControlObject() const
{
   return mControlObject.get();
}

ShapeBase* GameConnection::getCameraObject() const
{
   if (!mControlObject || (mCameraObject && !mFirstPerson))
      return mCameraObject.get();
   return mControlObject.get();
}

void GameConnection::setFirstPerson(bool firstPerson)
{
   mFirstPerson = firstPerson;
   mUpdateFirstPerson = true;
}

bool GameConnection::getControlCameraTransform(F32 dt, MatrixF* mat)
{
   ShapeBase* object = getCameraObject();
   if (!object)
      return false;
   // The deepest driven object that puts the camera at its eye takes over the view. The walk is
   // bounded: a chain of driven objects that loops back on itself would never end.
   ShapeBase* viewer = object;
   ShapeBase* link = object;
   for (U32 i = 0; link && i < 64; i++)
   {
      if (link->usesEyePoint())
         viewer = link;
      ShapeBase* next = link->getControlObject();
      link = next == link ? nullptr : next;
   }
   object = viewer;

   const bool firstPerson = mFirstPerson || object->isFirstPersonOnly();
   if (dt != 0.0f)
   {
      if (firstPerson)
         mCameraPos = getMax(0.0f, mCameraPos - dt * mCameraSpeed);
      else
         mCameraPos = getMin(1.0f, mCameraPos + dt * mCameraSpeed);
   }
   if (gChaseSize == 0 || firstPerson)
   {
      object->getCameraTransform(&mCameraPos, mat);
      keepRealView(mat);
      return true;
   }
   MatrixF current;
   object->getCameraTransform(&mCameraPos, &current);
   keepRealView(&current);
   const U32 n = gChaseSize;
   // A slot is read only after it was written: the ring takes memory for the frames seen only.
   if (gChaseWrite == gChaseRing.size())
      gChaseRing.push_back(current);
   else
      gChaseRing[gChaseWrite] = current;
   *mat = gChaseRing[gChaseRead];
   if (dt != 0.0f)
   {
      gChaseWrite = (gChaseWrite + 1) % n;
      if (gChaseWrite == gChaseRead)
         gChaseRead = (gChaseRead + 1) % n;
   }
   return true;
}

void GameConnection::keepRealView(MatrixF* mat)
{
   // A place its server holds may be endless or no number; the scene drawn from it would invert
   // and walk from NaN: the last real view stands in.
   if (SceneObject::isFiniteTransform(*mat))
      mLastRealView = *mat;
   else
      *mat = mLastRealView;
}

bool GameConnection::setChaseCam(U32 frames)
{
   if (frames == gChaseSize)
      return false;
   gChaseRing.clear();
   gChaseRing.shrink_to_fit();
   gChaseSize = frames;
   gChaseWrite = gChaseRead = 0;
   return frames != 0;
}

bool GameConnection::getControlCameraFov(F32* fov)
{
   ShapeBase* object = endOfControlChain(getCameraObject());
   if (!object)
      return false;
   *fov = object->getCameraFov();
   return true;
}

void GameConnection::setControlCameraFov(F32 fov)
{
   ShapeBase* object = endOfControlChain(getCameraObject());
   if (!object)
      return;
   // A NaN passes the clamp and would reach the projection.
   if (std::isnan(fov))
      fov = 90.0f;
   object->setCameraFov(getMax(1.0f, getMin(179.0f, fov)));
   const F32 now = object->getCameraFov();
   // Integer parts compared as floats: a shape's own limits may put its FOV past any int.
   if (std::trunc(now) != std::trunc(mCameraFov))
      mUpdateCameraFov = true;
   mCameraFov = now;
}

bool GameConnection::isValidControlCameraFov(F32 fov)
{
   ShapeBase* object = endOfControlChain(getCameraObject());
   return object && object->isValidCameraFov(fov);
}

bool GameConnection::getControlCameraVelocity(Point3F* velocity)
{
   ShapeBase* object = getCameraObject();
   if (!object)
      return false;
   *velocity = object->getVelocity();
   return true;
}

void GameConnection::setBlackOut(bool fadeToBlack, S32 timeMs)
{
   mFadeToBlack = fadeToBlack;
   mBlackOutTime = timeMs;
   mBlackOutStart = Sim::getCurrentTime();
   if (timeMs <= 0)
      mBlackOut = fadeToBlack ? 1.0f : 0.0f;
}

F32 GameConnection::getBlackOut()
{
   const U32 elapsed = Sim::getCurrentTime() - mBlackOutStart;
   if (mBlackOutTime > 0 && elapsed < U32(mBlackOutTime))
   {
      const F32 d = F32(elapsed) / F32(mBlackOutTime);
      mBlackOut = mFadeToBlack ? d : 1.0f - d;
   }
   else
      mBlackOut = mFadeToBlack ? 1.0f : 0.0f;
   return mBlackOut;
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
   // Refused while recording: the first recording's file would stay open, its last writes lost.
   if (object->isRecording())
      return;
   char expanded[1024];
   if (!Con::expandScriptFilename(expanded, sizeof(expanded), argv[2]))
      Str::format(expanded, sizeof(expanded), "%s", argv[2]);
   object->startDemoRecord(expanded);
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

ConsoleMethod(GameConnection, transmitDataBlocks, void, 3, 3, "(int sequence)")
{
   object->transmitDataBlocks(U32(Str::toInt(argv[2])));
}

ConsoleMethod(GameConnection, setControlObject, bool, 3, 3, "(ShapeBase object)")
{
   ShapeBase* shape = dynamic_cast<ShapeBase*>(Sim::findObject(argv[2]));
   if (!shape)
      return false;
   object->setControlObject(shape);
   return true;
}

ConsoleMethod(GameConnection, getControlObject, S32, 2, 2, "()")
{
   ShapeBase* control = object->getControlObject();
   return control ? S32(control->getId()) : 0;
}

ConsoleMethod(GameConnection, isAIControlled, bool, 2, 2, "()")
{
   return object->isAIControlled();
}

ConsoleMethod(GameConnection, play2D, bool, 3, 3, "(AudioProfile ap)")
{
   SimObject* profile = Sim::findObject(argv[2]);
   const GameAudioHooks& hooks = getGameAudioHooks();
   if (!profile || !hooks.isProfile || !hooks.isProfile(profile))
      return false;
   object->play2D(profile);
   return true;
}

ConsoleMethod(GameConnection, play3D, bool, 4, 4, "(AudioProfile ap, Transform pos)")
{
   SimObject* profile = Sim::findObject(argv[2]);
   const GameAudioHooks& hooks = getGameAudioHooks();
   if (!profile || !hooks.isProfile || !hooks.isProfile(profile))
      return false;
   Point3F position(0.0f, 0.0f, 0.0f);
   Point3F axis(0.0f, 0.0f, 1.0f);
   F32 angle = 0.0f;
   Str::scan(argv[3], "%g %g %g %g %g %g %g", &position.x, &position.y, &position.z, &axis.x, &axis.y, &axis.z,
             &angle);
   MatrixF transform;
   AngAxisF(axis, angle).setMatrix(&transform);
   transform.setPosition(position);
   object->play3D(profile, &transform);
   return true;
}

ConsoleMethod(GameConnection, chaseCam, bool, 3, 3, "(int size)")
{
   // A negative size taken as unsigned would ask for billions of matrices.
   return GameConnection::setChaseCam(U32(getMax(Str::toInt(argv[2]), 0)));
}

ConsoleMethod(GameConnection, setControlCameraFov, void, 3, 3, "(int newFOV)Set new FOV in degrees.")
{
   object->setControlCameraFov(F32(Str::toFloat(argv[2])));
}

ConsoleMethod(GameConnection, getControlCameraFov, F32, 2, 2, "()")
{
   F32 fov = 0.0f;
   return object->getControlCameraFov(&fov) ? fov : 0.0f;
}

ConsoleMethod(GameConnection, setBlackOut, void, 4, 4, "(bool doFade, int timeMS)")
{
   object->setBlackOut(Str::toBool(argv[2]), Str::toInt(argv[3]));
}

ConsoleMethod(GameConnection, setMissionCRC, void, 3, 3, "(int CRC)")
{
   if (object->isConnectionToServer())
      return;
   object->postNetEvent(new SetMissionCRCEvent(U32(Str::toInt(argv[2]))));
}

ConsoleMethod(GameConnection, listClassIDs, void, 2, 2, "()")
{
   Con::printf("--------------- Class ID Listing ----------------");
   Con::printf(" id    |   name");
   for (AbstractClassRep* rep = AbstractClassRep::getClassList(); rep; rep = rep->getNextClass())
   {
      const S32 id = rep->getClassId(object->getClassGroup());
      if (id >= 0)
         Con::printf("%7.7d| %s", id, rep->getClassName());
   }
}

ConsoleMethod(GameConnection, setCameraObject, S32, 3, 3, "(ShapeBase object)")
{
   ShapeBase* shape = dynamic_cast<ShapeBase*>(Sim::findObject(argv[2]));
   if (!shape)
      return 0;
   object->setCameraObject(shape);
   return 1;
}

ConsoleMethod(GameConnection, getCameraObject, S32, 2, 2, "()")
{
   ShapeBase* camera = object->getCameraObject();
   return camera ? S32(camera->getId()) : 0;
}

ConsoleMethod(GameConnection, clearCameraObject, void, 2, 2, "()")
{
   object->setCameraObject(nullptr);
}

ConsoleMethod(GameConnection, isFirstPerson, bool, 2, 2, "() True if this connection is in first person mode.")
{
   return object->isFirstPerson();
}

ConsoleMethod(GameConnection, setFirstPerson, void, 3, 3,
              "(bool firstPerson) Sets this connection into or out of first person mode.")
{
   object->setFirstPerson(Str::toBool(argv[2]));
}

namespace
{
   S32 serverConnectionId()
   {
      if (GameConnection* conn = GameConnection::getConnectionToServer())
         return S32(conn->getId());
      Con::errorf("GameConnection::getServerConnection - no connection available.");
      return -1;
   }
}

ConsoleFunction(getServerConnection, S32, 1, 2, "()Returns the connection to the server.")
{
   return serverConnectionId();
}

// Also a method of every connection; it needs no object, so it is safe called as GameConnection::.
ConsoleNamespaceFunction(GameConnection, getServerConnection, S32, 1, 2, "()Returns the connection to the server.")
{
   return serverConnectionId();
}
