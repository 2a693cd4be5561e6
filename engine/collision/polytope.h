// Polytope: convex cells of a box cut by the planes of a collision BSP tree, and their deepest point.
#pragma once

#include "core/tVector.h"
#include "math/box3F.h"
#include "math/matrixF.h"
#include "math/planeF.h"

class SimObject;

/// A node of an object's collision BSP tree; a node with neither child is a leaf.
struct BSPNode
{
   U32 value; ///< a leaf's material
   PlaneF plane;
   BSPNode* front;
   BSPNode* back;
};

class Polytope
{
public:
   struct Edge
   {
      U32 vertex[2];
      U32 face[2];
      S32 next; ///< the next edge of the same cell, -1 at the end
   };
   struct Face
   {
      PlaneF plane;
      U32 fromBox; ///< 1 for the starting box's faces, 0 for faces made by cuts
      U32 vertex;  ///< the last vertex the current cut made on this face
   };
   struct Vertex
   {
      Point3F point;
      U32 side; ///< stamp of the cut or search that last classified it
   };
   struct Volume
   {
      S32 edgeList; ///< first edge of its chain
      S32 material; ///< the leaf's value; -1 for the starting box
      SimObject* object;
   };
   struct Collision
   {
      SimObject* object = nullptr;
      S32 material = 0;
      PlaneF plane;
      Point3F point;
      F32 distance = 0.0f;
   };

   Polytope();

   /// One cell, with the corners and faces of Polyhedron::buildBox.
   void buildBox(const MatrixF& transform, const Box3F& box);
   /// Cuts the cells by the tree: one new cell per leaf reached; the starting cell stays first.
   void intersect(SimObject* object, const BSPNode* root);
   /// Builds in out the prism swept by face `face` of the first cell moved along `vector`.
   void extrudeFace(U32 face, const Point3F& vector, Polytope& out);
   /// The vertex of the cut cells (made by a cut) deepest along `vector`, when nearer than what
   /// `collision` holds.
   bool findCollision(const Point3F& vector, Collision& collision);
   void render() const;

   U32 sideCount = 0;
   Vector<Edge> edgeList;
   Vector<Face> faceList;
   Vector<Vertex> vertexList;
   Vector<Volume> volumeList;

private:
   /// Appends an edge at the head of a chain.
   void chainEdge(S32& chain, U32 v0, U32 v1, U32 f0, U32 f1);
};
