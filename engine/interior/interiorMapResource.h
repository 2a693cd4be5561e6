// InteriorMapResource: a ".map" file (entities of key/value pairs and convex brushes with texture
// axes per face) read into ConvexBrushes, and written back as map text.
#pragma once

#include "collision/convexBrush.h"
#include "core/resManager.h"
#include "core/stringTable.h"

#include <unordered_map>

class Stream;
class Tokenizer;

/// A pair as written in the file (its text kept; keys match without case).
struct InteriorMapKeyValue
{
   StringTableEntry key = nullptr;
   StringTableEntry value = nullptr;
};

struct InteriorMapEntity
{
   StringTableEntry classname = nullptr;
   Vector<InteriorMapKeyValue> pairs;
};

class InteriorMapResource : public ResourceInstance
{
public:
   using Entity = InteriorMapEntity;
   using KeyValue = InteriorMapKeyValue;

   enum BrushFormat : S32
   {
      FormatUnknown = 0,
      FormatValve220 = 1,
      FormatQuake = 2,
      FormatQuake3 = 3, ///< brush primitives: refused
   };

   /// Bounds on what a downloaded file may hold; a file past one is refused.
   static constexpr U32 MaxFileSize = 16 * 1024 * 1024;
   static constexpr U32 MaxBrushes = 65536;
   static constexpr U32 MaxEntities = 65536;
   /// A downloaded map's coordinates, texture offsets and scales beyond this are refused, and so
   /// is its geometry scale outside these.
   static constexpr F32 MaxNumber = 1e7f;
   static constexpr F32 MinGeometryScale = 0.001f;
   static constexpr F32 MaxGeometryScale = 1e6f;
   /// A downloaded map whose brushes would cost more build steps than this (getBuildSteps), or
   /// more than the mission's downloaded work has left, is refused without a message before any
   /// is built.
   static constexpr U64 MaxBuildSteps = 20000000;

   InteriorMapResource();
   /// Deletes its entities and brushes.
   ~InteriorMapResource() override;

   /// Parses the text, builds every brush, numbers them in file order, reports the failed ones
   /// and scales them by the geometry scale. False, with a console error, for a refused,
   /// truncated or damaged text; the brushes read so far stay (true for a map of the other
   /// brush format). False without a message, before any brush is built, for a downloaded map
   /// past the build bounds.
   bool read(Stream& stream);
   /// What building the brushes costs: for each brush, its plane triples times its planes.
   U64 getBuildSteps() const;
   /// read() of a file; false when it cannot be opened.
   bool load(const char* path);
   /// Writes the map text back, geometry at the file's scale; false when the stream failed.
   bool writeMap(Stream& stream) const;

   /// The index of a texture name (without case); a new name is appended.
   S32 getTextureIndex(const char* name);
   /// The brush class of an entity class name; -1 for a class that holds no brushes.
   static S32 brushKindOfClass(const char* classname);

   Vector<Entity*> entities;
   Vector<StringTableEntry> textures;
   Vector<ConvexBrush*> brushes;
   S32 brushFormat = FormatUnknown;
   F32 geometryScale = 1.0f;
   /// Set once an InteriorMap has divided the texture planes by the texture sizes.
   bool texGensPrepared = false;
   S32 nextBrushId = 0;
   Entity* worldspawn = nullptr;
   /// Read from a file a server sent: its values are bounded. Set before read.
   bool downloaded = false;

private:
   bool parseMap(Tokenizer& tokenizer);
   bool parseEntity(Tokenizer& tokenizer);
   bool parseBrush(Tokenizer& tokenizer, S32 type);
   bool parsePlane(Tokenizer& tokenizer);
   bool skipBlock(Tokenizer& tokenizer);

   /// The next token, across lines or on the line; false at the end of the text or on a
   /// tokenizer error (then the parse is refused).
   bool advance(Tokenizer& tokenizer, bool crossLine);
   /// The next token on the line as a bounded, finite number.
   bool readNumber(Tokenizer& tokenizer, F32* out);
   /// A console error with the line, and the parse refused.
   void refuse(Tokenizer& tokenizer, const char* what);
   Entity* appendEntity(const char* classname);

   bool mRefused = false;
   /// Texture indices by the name interned without case, so that a file of many names reads in
   /// linear time.
   std::unordered_map<StringTableEntry, S32> mTextureIndex;
};

/// The resource factory of ".map"; installInteriorMapResource registers it.
ResourceInstance* constructInteriorMapResource(Stream* stream);
void installInteriorMapResource();
