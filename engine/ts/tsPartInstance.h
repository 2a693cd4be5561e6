// TSPartInstance: one fragment of a broken shape: some of an instance's mesh objects and their decals,
// drawn with that instance's node transforms, materials and render state.
#pragma once

#include "core/tVector.h"
#include "math/box3F.h"
#include "math/mRandomGenerator.h"
#include "math/point.h"
#include "platform/types.h"
#include "ts/tsShapeInstance.h"

class TSPartInstance
{
public:
   TSShapeInstance* sourceShape; ///< not owned; outlives the part
   Box3F bounds;                 ///< of the part's meshes at detail 0
   Point3F center = Point3F(0.0f, 0.0f, 0.0f);
   F32 radius = 0.0f;
   Vector<S32> polyCounts; ///< polygons per object detail, computed on first use
   S32 currentObjectDetail = 0;
   F32 currentIntraDetail = 1.0f;
   Vector<TSShapeInstance::MeshObjectInstance*> meshObjects;
   Vector<TSShapeInstance::DecalObjectInstance*> decalObjects;
   U32 userWord = 0;

   /// Where the splits draw their chances (random() is the next value times 2^-31); made with
   /// the next default seed at its first use, so that the global generator, made at start-up,
   /// keeps the first.
   static MRandomR250& random();

   explicit TSPartInstance(TSShapeInstance* source);
   TSPartInstance(TSShapeInstance* source, S32 objectIndex);
   TSPartInstance(const TSPartInstance&) = delete;
   TSPartInstance& operator=(const TSPartInstance&) = delete;

   /// Adds a visible object (visibility 0.01 or more) with its shown decals (frame 0 or more).
   void addObject(S32 objectIndex);

   /// Splits a subshape's node tree into parts appended to `parts` (the caller owns them): a node
   /// shatters (each of its objects a part, its children start afresh) with chance
   /// probShatter[depth] (always when null), else it joins the current part, or starts one with
   /// chance probBreak[depth]. While both are given, each level down uses the next of their
   /// probDepth entries; deeper nodes keep the last.
   /// Parts without objects are dropped; the others compute their bounds.
   static void breakShape(TSShapeInstance* source, S32 subshape, Vector<TSPartInstance*>& parts, const F32* probShatter,
                          const F32* probBreak, S32 probDepth);

   /// Draws the part's objects at an object detail through the source's render state.
   void render(S32 objectDetail, const Point3F* objectScale = nullptr);
   /// The source instance selects by distance; the part takes its detail.
   void selectDetailByDistance(F32 distance);
   /// The source shape's detail size up to its smallest visible detail, else 0.
   F32 getDetailSize(S32 detail) const;
   /// Polygons of the part's meshes at an object detail; 0 outside the details.
   S32 getPolyCount(S32 detail);

private:
   static void breakNode(TSShapeInstance* source, TSPartInstance* current, S32 node, Vector<TSPartInstance*>& parts,
                         const F32* probShatter, const F32* probBreak, S32 probDepth);
   void computeBounds();
};
