// TSShape: the loaded ".dts" shape: nodes, objects, meshes, details, default pose, animation keys.
#pragma once

#include "core/resManager.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "math/box3F.h"
#include "math/point.h"
#include "platform/types.h"
#include "ts/tsIntegerSet.h"

class Stream;
class TSMesh;
class TSDecalMesh;
class TSLastDetail;
class TSShapeInstance;
class TSMaterialList;
class TSShapeAlloc;
class TSBufferWriter;
class MatrixF;

/// A pointer into the shape's memory block and an element count; the block owns the storage.
template <class T> struct TSBlockArray
{
   T* address = nullptr;
   S32 count = 0;

   void set(T* data, S32 n)
   {
      address = data;
      count = data ? n : 0;
   }
   S32 size() const { return count; }
   bool empty() const { return count == 0; }
   T& operator[](S32 i) { return address[i]; }
   const T& operator[](S32 i) const { return address[i]; }
   T* begin() { return address; }
   T* end() { return address + count; }
   const T* begin() const { return address; }
   const T* end() const { return address + count; }
};

/// A unit quaternion's components times 32767.
struct QuaternionS16
{
   S16 x = 0, y = 0, z = 0, w = 32767;
   bool operator==(const QuaternionS16&) const = default;
};

class TSShape : public ResourceInstance
{
public:
   struct Node
   {
      S32 nameIndex, parentIndex, firstObject, firstChild, nextSibling;
   };
   struct Object
   {
      S32 nameIndex, meshCount, firstMesh, nodeIndex, nextSibling, firstDecal;
   };
   struct Decal
   {
      S32 nameIndex, meshCount, firstMesh, objectIndex, nextSibling;
   };
   struct IflMaterial
   {
      S32 nameIndex, materialSlot, firstFrame, firstFrameTime, frameCount;
   };
   struct ObjectState
   {
      F32 visibility;
      S32 frame, materialFrame;
   };
   struct DecalState
   {
      S32 frame;
   };
   struct Detail
   {
      S32 nameIndex, subshape, objectDetail;
      F32 size, levelError, errorLimit;
      S32 polyCount;
   };
   struct Trigger
   {
      enum : U32
      {
         StateMask = 0x3FFFFFFF,
         InvertOnReverse = 0x40000000,
         StateOn = 0x80000000,
      };
      U32 state;
      F32 position;
   };

   struct Sequence
   {
      enum : U32
      {
         ScaleUniform = 0x01,
         ScaleAligned = 0x02,
         ScaleArbitrary = 0x04,
         AnyScale = 0x07,
         SeqBlend = 0x08,
         SeqCyclic = 0x10,
         SeqTracksPath = 0x20,
      };
      enum : U32
      {
         TransformDirty = 0x01,
         VisDirty = 0x02,
         FrameDirty = 0x04,
         MatFrameDirty = 0x08,
         DecalDirty = 0x10,
         IflDirty = 0x20,
      };

      S32 nameIndex = -1;
      S32 keyframeCount = 0;
      F32 duration = 0.0f;
      S32 baseRotation = 0, baseTranslation = 0, baseScale = 0;
      S32 baseObjectState = 0, baseDecalState = 0;
      S32 firstGroundFrame = 0, groundFrameCount = 0;
      S32 firstTrigger = 0, triggerCount = 0;
      F32 sourceStartTime = 0.0f;
      TSIntegerSet rotationSet, translationSet, scaleSet;
      TSIntegerSet visibilitySet, frameSet, materialFrameSet, decalSet, iflSet;
      S32 priority = 0;
      U32 flags = 0;
      U32 dirtyFlags = 0;

      /// The record of the version in TSShape::readVersion; false on a short stream or a bad set.
      /// Versions below 17 leave their first keyframe in `oldFirstKeyframe`.
      bool read(Stream& stream, bool readNameIndex, S32* oldFirstKeyframe = nullptr);
      /// The version-25 record.
      bool write(Stream& stream, bool writeNameIndex) const;
      void computeDirtyFlags();
   };

   struct ConvexHullAccelerator
   {
      S32 vertexCount = 0;
      Point3F* vertexList = nullptr;
      Point3F* normalList = nullptr;
      /// Per vertex: U16 entries (vertex count, vertices; edge count, edges as vertex positions;
      /// face count, per face its index and three vertex positions).
      U8** emitStrings = nullptr;
   };

   enum : U32
   {
      ScaleKindMask = 0x07,
      IflFramesRead = 0x40,
      HasTranslucency = 0x80,
   };

   /// The version written; files above it are refused.
   static constexpr S32 currentVersion = 25;
   /// The version of the file being read (-1 before any read).
   static S32 readVersion;
   /// "$pref::TS::skipLoadDLs": details finer than this are not kept at load.
   static S32 smSkipLoadDLs;
   /// "$pref::TS::UseTriangles": strips become triangle lists at load.
   static bool smUseTriangles;
   /// The most sequences a shape file may hold.
   static constexpr U32 MaxSequences = 65536;
   /// The largest buffer a file may declare, in bytes.
   static constexpr U32 MaxBufferBytes = 256u << 20;

   TSBlockArray<Node> nodes;
   TSBlockArray<Object> objects;
   TSBlockArray<Decal> decals;
   TSBlockArray<IflMaterial> iflMaterials;
   TSBlockArray<ObjectState> objectStates;
   TSBlockArray<DecalState> decalStates;
   TSBlockArray<S32> subshapeFirstNode, subshapeFirstObject, subshapeFirstDecal;
   TSBlockArray<S32> subshapeNodeCount, subshapeObjectCount, subshapeDecalCount;
   TSBlockArray<Detail> details;
   TSBlockArray<QuaternionS16> defaultRotations;
   TSBlockArray<Point3F> defaultTranslations;
   TSBlockArray<S32> subshapeFirstTranslucent;
   TSBlockArray<TSMesh*> meshes;
   TSBlockArray<F32> detailAlphaIn, detailAlphaOut;

   Vector<Sequence> sequences;
   Vector<QuaternionS16> keyRotations;
   Vector<Point3F> keyTranslations;
   Vector<F32> keyUniformScales;
   Vector<Point3F> keyAlignedScales;
   Vector<QuaternionS16> keyArbitraryScaleRotations;
   Vector<Point3F> keyArbitraryScaleFactors;
   Vector<QuaternionS16> groundRotations;
   Vector<Point3F> groundTranslations;
   Vector<Trigger> triggers;
   Vector<F32> iflFrameTimes;
   Vector<ConvexHullAccelerator*> hullAccelerators;
   /// The billboard renderer of each detail with a negative subshape (null elsewhere), made by
   /// the first instance that draws.
   Vector<TSLastDetail*> billboardDetails;
   Vector<StringTableEntry> names;
   /// The record type of every mesh slot (TSMesh type values; 4 for an empty slot).
   Vector<U8> meshTypes;

   U8* memoryBlock = nullptr;
   TSMaterialList* materialList = nullptr;

   F32 radius = 0.0f;
   F32 tubeRadius = 0.0f;
   Point3F center = Point3F(0.0f, 0.0f, 0.0f);
   Box3F bounds;
   S32 exporterVersion = 0;
   F32 smallestVisibleSize = 0.0f;
   S32 smallestVisibleDetail = 0;
   S32 fileVersion = -1;
   U32 shapeFlags = 0;
   bool sequencesMerged = false;
   S32 vertexBuffer = -1;
   S32 vertexBufferListener = -1;
   bool envMapHalfDetails = false;
   bool hasMorphObjects = false;
   Vector<S32> objectMergeSlots;
   S32 mergeVertexCount = 0;

   TSShape();
   ~TSShape() override;

   const char* getName(S32 i) const { return i >= 0 && U32(i) < names.size() ? names[i] : ""; }
   S32 findName(const char* text) const;
   S32 findNode(S32 nameIndex) const;
   S32 findObject(S32 nameIndex) const;
   S32 findDetail(S32 nameIndex) const;
   S32 findSequence(S32 nameIndex) const;
   /// A decal slot's mesh (null when the slot holds none).
   TSDecalMesh* getDecalMesh(S32 slot) const;

   void computeBounds(S32 detail, Box3F& out) const;
   const ConvexHullAccelerator* getAccelerator(S32 detail);
   bool preloadMaterialList();
   /// Takes the billboard pictures of every billboard detail with the instance (once; needs GL).
   void setupBillboardDetails(TSShapeInstance* instance);
   void init();
   void initMaterialList();
   /// Expands the animated materials from their ".ifl" files under a directory (once).
   void readIflMaterials(const char* path);
   /// The frames of one ".ifl" file appended to the material list for an animated material
   /// (whose first frame and frame time the caller has set).
   void readIflFile(Stream& stream, IflMaterial& ifl, const char* fileName);

   // File form.
   static TSShape* constructFromStream(Stream* stream);
   bool read(Stream& stream);
   /// The version-25 file.
   bool write(Stream& stream) const;
   /// Merges a sequence file; false (shape unchanged but for added names) when refused.
   bool importSequences(Stream& stream);
   /// A version-25 sequence file of every sequence with the keys and triggers they use.
   bool exportSequences(Stream& stream) const;
   /// The name read (U32 length, characters) as an index; -1 for length 0, -2 when refused.
   S32 readImportName(Stream& stream, bool addMissing);
   /// The mesh-slot skip decision while a file is decoded.
   bool checkSkip(S32 meshIndex, S32& curObject, S32& curDecal, S32 skipDetail) const;

   /// Checks every index against its table after a load or an edit; false, with a console error
   /// when `report` is set.
   bool validate(bool report = true) const;

   /// Interns a name, appending it when new; its index.
   S32 addName(const char* text);

private:
   bool decodeBuffers(TSShapeAlloc& alloc, bool firstPass);
   bool decodeBuffersAndInit(const U8* buffer32, U32 words32, const U8* buffer16, U32 bytes16, const U8* buffer8,
                             U32 bytes8, bool report);
   void encodeBuffers(TSBufferWriter& out) const;
   void convertSkinsToObjects(S32 firstSkinSlot, S32 skinCount, const S32* firstSkin, const S32* skinCountOf,
                              S32 detailCount);
   /// Old files: a sequence's bases from its entry of the old key-start list, then (once the keys
   /// are in their tables) its keyframe-major key blocks turned member-major.
   static void setOldKeyBases(Sequence& sequence, const S32 oldStart[3]);
   void transposeOldKeys(const Sequence& sequence);
   void freeAccelerators();
   void destroyMeshes();
   ConvexHullAccelerator* buildAccelerator(S32 detail);
   bool readOldShape(Stream& stream);
   bool readSequencesAndMaterials(Stream& stream);
   void clearLoaded();

   friend class TSShapeOldReader;
   friend class TSShapeLayoutTest;
};

/// Registers the ".dts" reader and the shape preferences (library start-up, after the resource
/// manager and the console exist).
void installShapeResources();
