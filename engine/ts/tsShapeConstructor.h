// TSShapeConstructor: a datablock that adds the sequences of separate sequence files to a shape
// when it is preloaded, so that many shapes can share one set of animations.
#pragma once

#include "console/objects/simDatablock.h"
#include "core/resManager.h"
#include "ts/tsShape.h"

class TSShapeConstructor : public SimDataBlock
{
   typedef SimDataBlock Parent;

public:
   enum : U32
   {
      MaxSequences = 127,
   };

   StringTableEntry baseShape = nullptr;
   /// "file.dsq", optionally followed by spaces or tabs and a new name for the sequence it adds.
   StringTableEntry sequences[MaxSequences] = {};
   Resource<TSShape> shape;

   TSShapeConstructor() = default;
   ~TSShapeConstructor() override = default;
   DECLARE_CONOBJECT(TSShapeConstructor);
   static void declareFields();

   bool onAdd() override;
   /// Loads the base shape and merges the sequence files into it once per loaded shape.
   bool preload(bool server, char errorBuffer[256]) override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;
};
