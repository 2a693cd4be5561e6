// Shared set-up of the net event fuzz targets: a started object system, tagged strings and a game directory, and events made by class name.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "fuzzSupport.h"
#include "sim/netConnection.h"
#include "sim/netDownload.h"
#include "sim/netStringTable.h"

/// A connection class of the targets own, so that they need no game connection.
class NetFuzzConnection : public NetConnection
{
   typedef NetConnection Parent;

public:
   DECLARE_CONOBJECT(NetFuzzConnection);
};

namespace NetEventFuzz
{
   /// Once: the console, the object system, the tagged-string table, a scratch game directory
   /// (the working directory) whose mod path "srv" holds a few files a server may send, and the
   /// texture manager.
   inline void init()
   {
      static bool done = false;
      if (done)
         return;
      done = true;
      FuzzSupport::initConsole();
      Sim::installObjectSystem();
      Sim::init();
      NetStringTable::create();
      char directory[] = "/tmp/kavrelNetFuzzXXXXXX";
      if (!mkdtemp(directory) || chdir(directory) != 0)
         FuzzSupport::fail("no scratch directory");
      std::filesystem::create_directories("srv/data");
      std::ofstream("srv/data/a.png") << std::string(200, 'a');
      std::ofstream("srv/data/empty.wav");
      std::ofstream("srv/main.cs") << "echo(1);";
      ResourceManager::create();
      gResourceManager->setModPaths("srv");
      NetDownload::install();
      FuzzSupport::initTextures();
      static std::string scratch = directory;
      std::atexit(
         []
         {
            std::error_code error;
            std::filesystem::remove_all(scratch, error);
         });
   }

   inline NetFuzzConnection* makeConnection(bool toServer)
   {
      NetFuzzConnection* conn = new NetFuzzConnection;
      if (!conn->registerObject())
         FuzzSupport::fail("the connection did not register");
      if (toServer)
         conn->setIsConnectionToServer();
      return conn;
   }

   /// A new event of the named class, held once.
   inline NetEvent* makeEvent(const char* className)
   {
      AbstractClassRep* rep = AbstractClassRep::findClassRep(className);
      NetEvent* event = rep ? dynamic_cast<NetEvent*>(rep->create()) : nullptr;
      if (!event)
         FuzzSupport::fail("no such event class");
      event->incRef();
      return event;
   }

   /// Unpacks one event of the class from the stream and, when reading succeeded, processes it as
   /// the connection would; false when the connection would end.
   inline bool readAndProcess(NetConnection* conn, const char* className, BitStream* stream)
   {
      NetEvent* event = makeEvent(className);
      NetConnection::clearLastError();
      event->unpack(conn, stream);
      const bool read = stream->isValid() && !NetConnection::getLastError()[0];
      if (read)
         event->process(conn);
      event->decRef();
      const bool ok = read && !NetConnection::getLastError()[0];
      NetConnection::clearLastError();
      return ok;
   }

   /// Deletes the connection; nothing it queued may outlive it.
   inline void finish(NetConnection* conn)
   {
      conn->deleteObject();
      if (EventQueueEntry::getUsedCount() != 0)
         FuzzSupport::fail("events outlived their connection");
   }
}
