// SimChunk: saving and loading chunk objects and their members as chunk-file trees, and the chunk mappings.
#include "console/objects/simChunk.h"

#include "core/stringTable.h"
#include "platform/platformString.h"

// Saves a tree of chunk objects as nested records and builds the tree again from them. Each record
// carries a chunk's code, version, data and child count, and its children's records follow it
// directly, so saving and loading walk the tree in the same depth-first order. Loading finds the
// class for a code in a table that initChunkMappings must fill beforehand, and a code without an
// entry becomes an UnknownChunk that keeps the raw bytes. The script functions at the end save
// through a temporary SimChunkFile and load through the resource manager, which calls
// constructChunkFile for the registered extension.
IMPLEMENT_CONOBJECT(SimChunk);
IMPLEMENT_CONOBJECT(UnknownChunk);
IMPLEMENT_CONOBJECT(TextChunk);

namespace
{
   // Two entries may share a code, because a new UnknownChunk starts with the code of SimChunk.
   struct ChunkMapping
   {
      U32 fourCC;
      AbstractClassRep* classRep;
   };
   Vector<ChunkMapping> gChunkMappings;

   ResourceInstance* constructChunkFile(Stream* stream)
   {
      SimChunkFile* file = new SimChunkFile;
      if (file->load(*stream))
         return file;
      delete file;
      return nullptr;
   }

   /// Registered objects leave through the object system, others are simply deleted.
   void discardChunk(SimChunk* chunk)
   {
      if (chunk->isProperlyAdded())
         chunk->deleteObject();
      else
         delete chunk;
   }
}

//------------------------------------------------------------------------------
// SimChunk

StringTableEntry SimChunk::fourCCText() const
{
   char text[5];
   ChunkFile::fourCCToText(fourCC(), text);
   return gStringTable->insert(text, true);
}

SimChunk* SimChunk::createChunkFromFourCC(U32 fourCC)
{
   // UnknownChunk shares SimChunk's code: a chunk saved as a SimChunk loads as one, whichever of the
   // two the registry lists first.
   const AbstractClassRep* fallback = UnknownChunk::getStaticClassRep();
   // The first pass skips UnknownChunk and the second accepts nothing else, so it is chosen only
   // when no other class with this code could be created.
   for (bool takeFallback : { false, true })
      for (const ChunkMapping& mapping : gChunkMappings)
      {
         if (mapping.fourCC != fourCC || (mapping.classRep == fallback) != takeFallback)
            continue;
         if (SimChunk* chunk = dynamic_cast<SimChunk*>(mapping.classRep->create()))
            return chunk;
      }
   // The first character sits in the highest byte: 0x41424344 prints as 'ABCD'.
   Con::warnf("SimChunk::createChunkFromFourCC - encountered unknown fourCC '%c%c%c%c'", char(fourCC >> 24),
              char(fourCC >> 16), char(fourCC >> 8), char(fourCC));
   // The result is never null, and it is not registered yet, so the caller can still delete it
   // directly.
   return new UnknownChunk;
}

void SimChunk::initChunkMappings()
{
   Con::printf("Initializing chunk mappings...");
   // Clearing first lets the function run again without doubling entries.
   gChunkMappings.clear();
   // Only the chunk classes are created to ask their codes.
   AbstractClassRep* chunkRep = SimChunk::getStaticClassRep();
   for (AbstractClassRep* rep = AbstractClassRep::getClassList(); rep; rep = rep->getNextClass())
   {
      if (!rep->isClass(chunkRep))
         continue;
      // The code is asked of an instance, so a temporary one is made; it is never registered and
      // is deleted below.
      ConsoleObject* object = rep->create();
      if (SimChunk* chunk = dynamic_cast<SimChunk*>(object))
      {
         gChunkMappings.push_back({ chunk->fourCC(), rep });
         Con::printf("   o '%s' maps to %s", chunk->fourCCText(), rep->getClassName());
      }
      delete object;
   }
   if (gResourceManager)
      gResourceManager->registerExtension(".chunk", constructChunkFile);
}

//------------------------------------------------------------------------------
// UnknownChunk

UnknownChunk::UnknownChunk() : mFourCC(Parent::fourCC()), mVersion(Parent::version()), mDataLength(0), mData(nullptr)
{
}

UnknownChunk::~UnknownChunk()
{
   Memory::free(mData);
}

// Takes over the file's code and version along with the bytes, replacing whatever the chunk held
// before.
bool UnknownChunk::readData(BitStream& stream, U32 length, U32 version, U32 crc, U32 fourCC)
{
   Memory::free(mData);
   mData = nullptr;
   mDataLength = 0;
   mFourCC = fourCC;
   mVersion = version;
   if (!length)
      return true;
   mData = static_cast<U8*>(Memory::alloc(length));
   if (!stream.read(length, mData))
      return false;
   // Set only after a complete read, so after a failed one writeData writes nothing instead of a
   // partly filled buffer.
   mDataLength = length;
   return true;
}

void UnknownChunk::writeData(BitStream& stream)
{
   if (mDataLength)
      stream.write(mDataLength, mData);
}

//------------------------------------------------------------------------------
// TextChunk

TextChunk::TextChunk() : mTextData(gStringTable->insert(""))
{
}

void TextChunk::declareFields()
{
   Parent::declareFields();
   addField("textData", TypeString, Offset(mTextData, TextChunk));
}

// Version 1 holds a single string and version 2 a length followed by a long string. Any other
// version is accepted without reading, and the text stays as it was.
bool TextChunk::readData(BitStream& stream, U32 length, U32 version, U32 crc, U32 fourCC)
{
   if (version == 1)
   {
      mTextData = stream.readSTString();
      return stream.getStatus() == Stream::StreamOk;
   }
   if (version != 2)
      return true;

   // Both lengths come from the file: the text must lie inside the record's data.
   U32 textLength = 0;
   // The test for less than 8 must precede the subtraction, which would wrap around for a smaller
   // unsigned length. With a length of 20, a text of 12 is accepted and one of 13 refused. The
   // limit also keeps textLength + 1 below from overflowing.
   if (!stream.read(&textLength) || length < 8 || textLength > length - 8)
      return false;
   char* text = static_cast<char*>(Memory::alloc(textLength + 1));
   stream.readLongString(textLength, text);
   const bool ok = stream.getStatus() == Stream::StreamOk;
   if (ok)
      mTextData = gStringTable->insert(text);
   Memory::free(text);
   return ok;
}

// Writes the layout that readData expects for version 2, with a null text written as an empty one.
void TextChunk::writeData(BitStream& stream)
{
   const char* text = mTextData ? mTextData : "";
   const U32 textLength = Str::length(text);
   stream.write(textLength);
   stream.writeLongString(textLength, text);
}

//------------------------------------------------------------------------------
// SimChunkFile

bool SimChunkFile::saveTree(Stream& file)
{
   SimChunk* root = mRoot;
   if (!root)
      return false;
   const bool ok = saveInner(file, root);
   // The buffer is shared by all records of a save, so it is emptied once here, after a failed
   // save too.
   mDataStream.reset();
   mDataStream.compact();
   return ok;
}

// The chunk's own record must be written before the recursion, because each child resets and
// refills the same mDataStream.
bool SimChunkFile::saveInner(Stream& file, SimChunk* chunk)
{
   mDataStream.reset();
   chunk->writeData(mDataStream);

   ChunkHeader header;
   header.version = chunk->version();
   header.fourCC = chunk->fourCC();
   // Counts all members, including those that are not chunks.
   header.childCount = chunk->size();
   if (!saveRecord(file, header, mDataStream.getBuffer(), mDataStream.getPosition()))
      return false;

   for (U32 i = 0; i < chunk->size(); i++)
   {
      SimObject* member = chunk->at(i);
      if (SimChunk* child = dynamic_cast<SimChunk*>(member))
      {
         if (!saveInner(file, child))
            return false;
         continue;
      }
      Con::errorf("ChunkFile::saveInner - got unexpected class '%s' as child of object %d!",
                  member ? member->getClassName() : "NULL OBJECT", S32(chunk->getId()));
      // The placeholder keeps the number of records equal to childCount. With three members of
      // which one is no chunk, the loader still finds three records; otherwise it would take a
      // record from further on as the third child.
      if (!savePlaceholderRecord(file))
         return false;
   }
   return true;
}

bool SimChunkFile::loadTree(Stream& file)
{
   SimChunk* root = loadInner(file, 0);
   if (!root)
      return false;
   // Set only once the whole tree has loaded, so a failed load leaves the previous root in place.
   mRoot = root;
   if (SimGroup* group = Sim::getChunkFileGroup())
      group->addObject(root);
   return true;
}

// Returns a registered chunk with its whole subtree attached, or null after discarding what this
// level had made. The root has depth 0, so depths up to MaxDepth - 1 are accepted, which bounds
// the recursion whatever the file contains.
SimChunk* SimChunkFile::loadInner(Stream& file, U32 depth)
{
   if (depth >= MaxDepth)
   {
      Con::errorf("ChunkFile::loadInner - chunks nested deeper than %u levels.", MaxDepth);
      return nullptr;
   }

   ChunkHeader header;
   Vector<U8> data;
   if (!loadRecord(file, header, data))
      return nullptr;

   SimChunk* chunk = SimChunk::createChunkFromFourCC(header.fourCC);
   // Only a newer version is replaced. An older one goes to the class's own readData, which is
   // given the version to pick the layout.
   if (chunk->version() < header.version)
   {
      Con::warnf("ChunkFile::loadInner - found a '%s' chunk with version %d; highest supported version is %d. "
                 "Treating as unknown chunk...",
                 chunk->fourCCText(), S32(header.version), S32(chunk->version()));
      delete chunk;
      chunk = new UnknownChunk;
   }

   BitStream dataStream(data.address(), S32(data.size()));
   // Reading comes before registration, so onAdd already finds the chunk's data in place.
   if (!chunk->readData(dataStream, header.dataLength, header.version, header.crc, header.fourCC))
   {
      Con::errorf("ChunkFile::loadInner - damaged data in a '%s' chunk.", chunk->fourCCText());
      delete chunk;
      return nullptr;
   }
   if (!chunk->registerObject())
   {
      delete chunk;
      return nullptr;
   }

   for (U32 i = 0; i < header.childCount; i++)
   {
      // Reads the child with all its descendants, which leaves the stream at the next sibling's
      // record.
      SimChunk* child = loadInner(file, depth + 1);
      if (!child)
      {
         // One bad child fails the whole tree: null travels up and each level discards its own
         // chunk.
         discardChunk(chunk);
         return nullptr;
      }
      chunk->addObject(child);
   }
   return chunk;
}

//------------------------------------------------------------------------------
// Script functions

ConsoleFunction(saveChunkFile, bool, 3, 3, "(SimChunk chunk, Filename file)Write a chunk hierarchy to a file.")
{
   SimChunk* root = dynamic_cast<SimChunk*>(Sim::findObject(argv[1]));
   if (!root)
   {
      Con::errorf("writeChunkFile - Unable to locate root chunk '%s'", argv[1]);
      return false;
   }
   char fileName[1024];
   SimChunkFile file;
   file.setRoot(root);
   // The expansion is tested first, so save is not tried with a name that could not be expanded.
   if (!Con::expandScriptFilename(fileName, sizeof(fileName), argv[2]) || !file.save(fileName))
   {
      Con::errorf("writeChunkFile - Failed to save '%s' to '%s'", argv[1], argv[2]);
      return false;
   }
   return true;
}

// Returns the root's id, or 0, which is no object's id, on failure.
ConsoleFunction(loadChunkFile, S32, 2, 2, "(Filename file)Read a chunk hierarchy from a file.")
{
   char fileName[1024];
   ResourceObject* entry = nullptr;
   if (gResourceManager && Con::expandScriptFilename(fileName, sizeof(fileName), argv[1]))
      entry = gResourceManager->load(fileName);
   if (!entry)
   {
      Con::errorf("loadChunkFile - failed to open '%s'", argv[1]);
      return 0;
   }
   SimChunkFile* file = dynamic_cast<SimChunkFile*>(entry->mInstance);
   SimChunk* root = file ? file->getRoot() : nullptr;
   // The root is fetched before the unlock, since the entry is not to be used afterwards.
   // Unlocking before the test below releases the entry on the failure path too.
   gResourceManager->unlock(entry);
   if (!root)
   {
      Con::errorf("loadChunkFile - failed to open '%s'", argv[1]);
      return 0;
   }
   return S32(root->getId());
}
