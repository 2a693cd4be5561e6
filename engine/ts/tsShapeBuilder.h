// TSShapeBuilder: assembles a TSShape from plain tables in code (the content tools and tests).
#pragma once

#include "core/tVector.h"
#include "math/matrixF.h"
#include "math/point.h"
#include "ts/tsDecalMesh.h"
#include "ts/tsMesh.h"
#include "ts/tsShape.h"
#include "ts/tsSortedMesh.h"

class TSMaterialList;

class TSShapeBuilder
{
public:
   struct Mesh
   {
      U32 type = TSMesh::StandardMeshType; ///< TSMesh type; NullMeshType leaves the slot empty
      S32 sourceMesh = -1;                 ///< share the arrays of an earlier slot
      S32 frameCount = 1;
      S32 materialFrameCount = 1;
      S32 verticesPerFrame = 0;
      U32 flags = 0;
      Vector<Point3F> vertices;
      Vector<Point3F> normals;
      Vector<Point2F> texCoords;
      Vector<TSMesh::Primitive> primitives;
      Vector<U16> indices;
      Vector<U16> collapseTargets;
      // Skin.
      Vector<Point3F> initialVertices;
      Vector<Point3F> initialNormals;
      Vector<MatrixF> initialTransforms;
      Vector<S32> vertexIndices;
      Vector<S32> boneIndices;
      Vector<F32> weights;
      Vector<S32> nodeIndices;
      // Sorted.
      Vector<TSSortedMesh::Cluster> clusters;
      Vector<S32> startCluster, firstVertex, frameVertexCount, firstTexCoord;
      bool alwaysWriteDepth = false;
      // Decal.
      Vector<S32> frameStartPrimitive;
      Vector<Point4F> texGenS, texGenT;
      S32 decalMaterial = 0;
   };

   Vector<TSShape::Node> nodes;
   Vector<TSShape::Object> objects;
   Vector<TSShape::Decal> decals;
   Vector<TSShape::IflMaterial> iflMaterials;
   Vector<TSShape::ObjectState> objectStates;
   Vector<TSShape::DecalState> decalStates;
   Vector<S32> subshapeFirstNode, subshapeFirstObject, subshapeFirstDecal;
   Vector<S32> subshapeNodeCount, subshapeObjectCount, subshapeDecalCount;
   Vector<TSShape::Detail> details;
   Vector<QuaternionS16> defaultRotations;
   Vector<Point3F> defaultTranslations;
   Vector<Mesh> meshes;
   Vector<const char*> names;
   S32 smallestVisibleDetail = 0;
   F32 smallestVisibleSize = 0.0f;
   S32 exporterVersion = 0;

   /// Interns a name; its index.
   S32 name(const char* text);
   S32 addNode(const char* nodeName, S32 parent, const Point3F& translation,
               const QuaternionS16& rotation = QuaternionS16());
   /// An object on a node with the given mesh slots (one per object detail) appended after it.
   S32 addObject(const char* objectName, S32 node, S32 meshCount);
   S32 addDetail(const char* detailName, S32 subshape, S32 objectDetail, F32 size);
   /// One subshape over every node, object and decal added so far.
   void addSubshape();

   /// The shape with its block laid out like a loaded one; bounds and default states filled in.
   /// The shape takes the material list (may be null) and the sequences and keys given.
   TSShape* build(TSMaterialList* materialList = nullptr) const;

   /// Keys and sequences copied into the built shape.
   Vector<TSShape::Sequence> sequences;
   Vector<QuaternionS16> keyRotations;
   Vector<Point3F> keyTranslations;
   Vector<F32> keyUniformScales;
   Vector<Point3F> keyAlignedScales;
   Vector<QuaternionS16> keyArbitraryScaleRotations;
   Vector<Point3F> keyArbitraryScaleFactors;
   Vector<QuaternionS16> groundRotations;
   Vector<Point3F> groundTranslations;
   Vector<TSShape::Trigger> triggers;

   /// A quaternion of unit length packed to 16 bits.
   static QuaternionS16 packRotation(F32 x, F32 y, F32 z, F32 w);

private:
   void layout(TSShape& shape, TSShapeAlloc& alloc) const;
};
