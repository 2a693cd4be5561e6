// Chunk objects: script-visible groups that save themselves, with their member chunks, as chunk-file trees.
#pragma once

#include "console/objects/simSet.h"
#include "core/chunkFile.h"

/// A chunk: a group whose members are its child chunks. Subclasses give their own FourCC and
/// version and write and read their data.
class SimChunk : public SimGroup
{
   typedef SimGroup Parent;

public:
   DECLARE_CONOBJECT(SimChunk);

   virtual U32 fourCC() const { return makeFourCC('S', 'C', 'H', 'K'); }
   /// The highest version of its data the class reads.
   virtual U32 version() const { return 1; }
   /// The data of a record (length bytes in the stream); false when they are damaged.
   virtual bool readData(BitStream& stream, U32 length, U32 version, U32 crc, U32 fourCC) { return true; }
   virtual void writeData(BitStream& stream) {}
   /// The FourCC as interned, case-sensitive text.
   StringTableEntry fourCCText() const;

   /// A new chunk of the class mapped to the code, or an UnknownChunk (with a warning).
   static SimChunk* createChunkFromFourCC(U32 fourCC);
   /// Builds the FourCC table from the class registry and registers the ".chunk" resource type.
   static void initChunkMappings();
};

/// A chunk of a class this program does not know (or of a newer version): its data is kept raw
/// and written back unchanged, under its own FourCC and version.
class UnknownChunk : public SimChunk
{
   typedef SimChunk Parent;

public:
   UnknownChunk();
   ~UnknownChunk() override;

   DECLARE_CONOBJECT(UnknownChunk);

   U32 fourCC() const override { return mFourCC; }
   U32 version() const override { return mVersion; }
   bool readData(BitStream& stream, U32 length, U32 version, U32 crc, U32 fourCC) override;
   void writeData(BitStream& stream) override;

   U32 getDataLength() const { return mDataLength; }
   const U8* getData() const { return mData; }

private:
   U32 mFourCC;
   U32 mVersion;
   U32 mDataLength;
   U8* mData;
};

/// The one chunk class with data of its own: a text.
class TextChunk : public SimChunk
{
   typedef SimChunk Parent;

public:
   TextChunk();

   DECLARE_CONOBJECT(TextChunk);
   static void declareFields();

   U32 fourCC() const override { return makeFourCC('T', 'E', 'X', 'T'); }
   U32 version() const override { return 2; }
   bool readData(BitStream& stream, U32 length, U32 version, U32 crc, U32 fourCC) override;
   void writeData(BitStream& stream) override;

   StringTableEntry mTextData;
};

/// A chunk file holding a tree of chunk objects; the ".chunk" resource.
class SimChunkFile : public ChunkFile
{
public:
   SimChunk* getRoot() const { return mRoot; }
   void setRoot(SimChunk* root) { mRoot = root; }

protected:
   bool saveTree(Stream& file) override;
   /// The tree is registered and its root added to "ChunkFileGroup".
   bool loadTree(Stream& file) override;

private:
   bool saveInner(Stream& file, SimChunk* chunk);
   /// The chunk of the next record with its children, registered; null when damaged.
   SimChunk* loadInner(Stream& file, U32 depth);

   SimObjectPtr<SimChunk> mRoot;
   InfiniteBitStream mDataStream;
};
