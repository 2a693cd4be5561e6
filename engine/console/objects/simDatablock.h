// Datablocks: static game data shared by server and clients, with ids 3 to 1026, and their group.
#pragma once

#include "console/objects/simSet.h"

class BitStream;

/// The base of every datablock class. Scripts create datablocks on the server; they live in
/// "DataBlockGroup" and are sent whole to each client.
class SimDataBlock : public SimObject
{
   typedef SimObject Parent;

public:
   SimDataBlock();

   DECLARE_CONOBJECT(SimDataBlock);

   bool onAdd() override;
   void onStaticModified(const char* slotName) override;

   /// Writes the fields clients need; empty here.
   virtual void packData(BitStream* stream) {}
   /// Reads what packData wrote; empty here.
   virtual void unpackData(BitStream* stream) {}
   /// Resolves resources and other datablocks; on failure a message in errorBuffer (256 bytes).
   virtual bool preload(bool server, char errorBuffer[256]) { return true; }

   /// Gives the datablock the next datablock id unless it already has one in 3 to 1026. When the
   /// range is used up the datablock is refused (error, false): it must not take an ordinary id.
   bool assignDataBlockId();

   S32 getModifiedKey() const { return modifiedKey; }

   /// Next datablock id back to 3, modification counter to 0 (object system start-up,
   /// "deleteDataBlocks").
   static void resetCounters();
   static S32 getModificationCounter();

protected:
   S32 modifiedKey;

private:
   /// Set when assignDataBlockId found no free id; registration is then refused.
   bool mIdRefused;
};

/// The class of "DataBlockGroup": sortable by the datablocks' modification keys.
class SimDataBlockGroup : public SimGroup
{
   typedef SimGroup Parent;

public:
   SimDataBlockGroup();

   DECLARE_CONOBJECT(SimDataBlockGroup);

   /// Sorts the members by ascending modification key when any datablock changed since the last sort.
   void sort();

private:
   S32 mLastModifiedKey;
};
