// Helpers for the networking tests: a started console and object system, event classes that record
// what arrives, and a connection class a peer may create.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bitStream.h"
#include "sim/netConnection.h"
#include "support/capturedOutput.h"

struct Received
{
   U32 kind;
   U32 value;
   SimObjectId origin;
};
/// Every event processed, in order.
extern std::vector<Received> gReceived;
/// Every notifyDelivered: (value, madeIt).
extern std::vector<std::pair<U32, bool>> gDelivered;

/// An event that carries one number; its delivery kind is chosen by the subclass.
class CountedEvent : public NetEvent
{
public:
   U32 value = 0;
   void pack(NetConnection*, BitStream* stream) override { stream->writeInt(value, 32); }
   void unpack(NetConnection*, BitStream* stream) override { value = stream->readInt(32); }
   void process(NetConnection*) override { gReceived.push_back({ U32(mDelivery), value, mOriginId }); }
   void notifyDelivered(NetConnection*, bool madeIt) override { gDelivered.emplace_back(value, madeIt); }
};

#define KAVREL_TEST_EVENT(name, delivery) \
   class name : public CountedEvent       \
   {                                      \
      typedef NetEvent Parent;            \
                                          \
   public:                                \
      name() { mDelivery = delivery; }    \
      DECLARE_CONOBJECT(name);            \
   };

KAVREL_TEST_EVENT(TestOrderedEvent, GuaranteedOrdered)
KAVREL_TEST_EVENT(TestGuaranteedEvent, Guaranteed)
KAVREL_TEST_EVENT(TestUnguaranteedEvent, Unguaranteed)
KAVREL_TEST_EVENT(TestServerOnlyEvent, GuaranteedOrdered)

/// A connection a peer may create by name; records what the handshake tells it.
class TestConnection : public NetConnection
{
   typedef NetConnection Parent;

public:
   DECLARE_CONOBJECT(TestConnection);
   bool canRemoteCreate() override { return true; }
   void connectionError(const char* text) override
   {
      errors.push_back(text);
      calls.push_back(std::string("error ") + text);
   }
   void onConnectionEstablished(bool initiator) override
   {
      calls.push_back(initiator ? "established client" : "established server");
   }
   void onConnectionRejected(const char* reason) override { calls.push_back(std::string("rejected ") + reason); }
   void onConnectTimedOut() override { calls.push_back("connect timed out"); }
   void onTimedOut() override { calls.push_back("timed out"); }
   void onDisconnect(const char* reason) override { calls.push_back(std::string("disconnect ") + reason); }
   void onFileDownloadsDone() override
   {
      calls.push_back("downloads done");
      Parent::onFileDownloadsDone();
   }

   std::vector<std::string> errors;
   /// Shared by all test connections, so that it outlives the deleted ones.
   static std::vector<std::string> calls;
};

/// An IP address a.b.c.d:port.
NetAddress ipAddress(U8 a, U8 b, U8 c, U8 d, U16 port);

/// A registered client connected locally to a new server end (the "LocalClientConnection").
void connectLocalPair(TestConnection*& client, TestConnection*& server);
/// A fresh object system with a locally connected pair; both ends are deleted afterwards (a test
/// that deletes one sets its pointer to null) and no queued event may outlive them.
class LocalPairTest : public ::testing::Test
{
protected:
   TestConnection* client = nullptr;
   TestConnection* server = nullptr;

   void SetUp() override;
   void TearDown() override;
};

/// Advances time by `ms` in 16 ms steps, letting both ends send when they may.
void pumpPair(NetConnection* client, NetConnection* server, U32 ms);

/// Refuses every connect request, with the reason in `smReason` (none when empty).
class RefusingConnection : public TestConnection
{
   typedef TestConnection Parent;

public:
   DECLARE_CONOBJECT(RefusingConnection);
   bool readConnectRequest(BitStream*, const char** errorOut) override
   {
      *errorOut = smReason[0] ? smReason : nullptr;
      return false;
   }
   static const char* smReason;
};
