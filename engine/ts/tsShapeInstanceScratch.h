// The class-wide scratch arrays of node animation, skins and collapse blending, grown to the
// largest shape seen and shared by every instance (so none of it is reentrant).
#pragma once

#include "core/tVector.h"
#include "math/matrixF.h"
#include "math/point.h"
#include "math/quaternionF.h"

class TSThread;

namespace TSShapeScratch
{
   // Node animation, per node.
   extern Vector<QuaternionF> rotations;
   extern Vector<Point3F> translations;
   extern Vector<TSThread*> rotationThreads, translationThreads, scaleThreads;
   extern Vector<F32> uniformScales;
   extern Vector<Point3F> alignedScales;
   extern Vector<QuaternionF> arbitraryScaleRots;
   extern Vector<Point3F> arbitraryScaleFactors;

   // Collapse blending: saved merge vertices and texture coordinates, by each mesh's offset.
   extern Vector<Point3F> mergeVertices;
   extern Vector<Point2F> mergeTexCoords;

   // Skins: the current geometry of the last skin updated and its bone matrices.
   extern Vector<Point3F> skinVertices, skinNormals;
   extern Vector<MatrixF> boneMatrices;

   /// Grows the node arrays to n (never shrinks).
   void sizeNodes(S32 n);
   void sizeMergeBuffers(S32 n);
   void release();
}
