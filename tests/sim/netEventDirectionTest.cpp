// Every registered event class against the end it must not reach: refused before it is made.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/core/consoleObject.h"
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "sim/netConnection.h"
#include "sim/netTestSupport.h"

namespace
{
   const S32 Any = AbstractClassRep::NetEventDirAny;
   const S32 ToClient = AbstractClassRep::NetEventDirServerToClient;
   const S32 ToServer = AbstractClassRep::NetEventDirClientToServer;

   struct ClassDirection
   {
      const char* className;
      S32 direction;
   };

   // The program's event classes and who may send each. A new class must be added here, after
   // deciding whether a client may send it at all.
   const ClassDirection ProgramEventClasses[] = {
      { "ConnectionMessageEvent", Any }, // both ends report ghosting phases
      { "GhostAlwaysObjectEvent", ToClient },
      { "NetStringEvent", Any },     // tagged arguments of commandToServer
      { "RemoteCommandEvent", Any }, // commandToServer and commandToClient
      { "SimpleMessageEvent", Any }, // the network test's messages, both ways
      { "FileDownloadRequestEvent", ToServer },
      { "FileChunkEvent", ToClient },
      { "PathManagerEvent", ToClient },
      { "SimDataBlockEvent", ToClient },
      { "Sim2DAudioEvent", ToClient },
      { "Sim3DAudioEvent", ToClient },
      { "SetMissionCRCEvent", ToClient },
      { "LightningStrikeEvent", ToClient },
      { "WeatherLightningStrikeEvent", ToClient },
      { "TerrainEditEvent", ToClient },
   };
   // This test program's own classes (netTestSupport).
   const char* const TestEventClasses[] = { "TestOrderedEvent", "TestGuaranteedEvent", "TestUnguaranteedEvent",
                                            "TestServerOnlyEvent" };

   std::vector<AbstractClassRep*> registeredEventClasses()
   {
      std::vector<AbstractClassRep*> classes;
      for (AbstractClassRep* rep = AbstractClassRep::getClassList(); rep; rep = rep->getNextClass())
         if (rep->getClassType() == AbstractClassRep::NetClassTypeEvent)
            classes.push_back(rep);
      return classes;
   }

   class NetEventDirectionTest : public ::testing::Test
   {
   protected:
      TestConnection* serverEnd = nullptr;
      TestConnection* clientEnd = nullptr;

      void SetUp() override
      {
         Sim::init();
         serverEnd = new TestConnection;
         clientEnd = new TestConnection;
         ASSERT_TRUE(serverEnd->registerObject());
         ASSERT_TRUE(clientEnd->registerObject());
         clientEnd->setIsConnectionToServer();
         // Only this suite's own events are counted; others may have left theirs.
         gReceived.clear();
      }
      void TearDown() override
      {
         serverEnd->deleteObject();
         clientEnd->deleteObject();
         Sim::shutdown();
         EXPECT_EQ(EventQueueEntry::getUsedCount(), 0u);
      }

      /// Reads an event section holding one event of that class (unordered or ordered) with a body
      /// of zero bits; the connection's error afterwards.
      std::string readOne(NetConnection* conn, const AbstractClassRep* rep, bool ordered)
      {
         U8 buffer[256];
         std::memset(buffer, 0, sizeof(buffer));
         BitStream out(buffer, sizeof(buffer));
         if (ordered)
         {
            out.writeFlag(false);
            out.writeFlag(true);
            out.writeFlag(false);
            out.writeInt(0, 7);
         }
         else
            out.writeFlag(true);
         out.writeClassId(U32(rep->getClassId(AbstractClassRep::NetClassGroupGame)),
                          AbstractClassRep::NetClassTypeEvent, AbstractClassRep::NetClassGroupGame);
         BitStream in(buffer, sizeof(buffer));
         NetConnection::clearLastError();
         conn->eventReadPacket(&in);
         std::string error = NetConnection::getLastError();
         NetConnection::clearLastError();
         return error;
      }
   };
}

TEST_F(NetEventDirectionTest, ProgramClassesDeclareWhoMaySendThem)
{
   for (const ClassDirection& expected : ProgramEventClasses)
   {
      AbstractClassRep* rep = AbstractClassRep::findClassRep(expected.className);
      ASSERT_NE(rep, nullptr) << expected.className;
      EXPECT_EQ(rep->getClassType(), AbstractClassRep::NetClassTypeEvent) << expected.className;
      EXPECT_EQ(rep->getNetEventDir(), expected.direction) << expected.className;
   }
   // Nothing registered escapes the audit above.
   for (AbstractClassRep* rep : registeredEventClasses())
   {
      bool listed = false;
      for (const ClassDirection& known : ProgramEventClasses)
         listed |= std::strcmp(known.className, rep->getClassName()) == 0;
      for (const char* name : TestEventClasses)
         listed |= std::strcmp(name, rep->getClassName()) == 0;
      EXPECT_TRUE(listed) << rep->getClassName() << " is an event class without a decided direction";
   }
}

TEST_F(NetEventDirectionTest, WrongEndRefusesEveryClassBeforeMakingIt)
{
   U32 refusedClasses = 0;
   for (AbstractClassRep* rep : registeredEventClasses())
   {
      if (rep->getNetEventDir() == Any || rep->getClassId(AbstractClassRep::NetClassGroupGame) < 0)
         continue;
      NetConnection* wrongEnd = rep->getNetEventDir() == ToClient ? static_cast<NetConnection*>(serverEnd) : clientEnd;
      for (bool ordered : { false, true })
      {
         const U32 made = NetEvent::getMadeCount();
         const U32 objects = Sim::getRootGroup()->size();
         EXPECT_EQ(readOne(wrongEnd, rep, ordered), "Invalid Packet.") << rep->getClassName();
         EXPECT_EQ(NetEvent::getMadeCount(), made) << rep->getClassName() << " was made before it was refused";
         EXPECT_EQ(Sim::getRootGroup()->size(), objects) << rep->getClassName();
      }
      refusedClasses++;
   }
   // Both ways occur among the program's classes.
   EXPECT_GE(refusedClasses, 9u);
}

TEST_F(NetEventDirectionTest, RightEndMakesAndReadsTheEvent)
{
   // The same section at the end the class is meant for is read and processed.
   AbstractClassRep* rep = AbstractClassRep::findClassRep("TestServerOnlyEvent");
   ASSERT_NE(rep, nullptr);
   const U32 made = NetEvent::getMadeCount();
   EXPECT_EQ(readOne(clientEnd, rep, false), "");
   EXPECT_EQ(NetEvent::getMadeCount(), made + 1);
   ASSERT_EQ(gReceived.size(), 1u);
   gReceived.clear();
}
