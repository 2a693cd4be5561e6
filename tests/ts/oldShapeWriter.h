// Test-only writer of the sequential shape layout of versions 13-18, from a builder's tables; it
// makes the fixtures of the old reader and does not ship.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "ts/tsShapeBuilder.h"

// Serializes a builder's tables into one byte string, field after field with no padding. Set the
// version and, where wanted, the skins, first skins, decal states and exporter version, then call
// write() once; it appends through the small typed helpers and leaves sequences and meshes to
// their own methods, which branch on the same version. triangle() and rigidSkin() supply ready
// geometry for the builder or the skin list. Fields carry no offsets, so one too many or too few
// shifts all that follows.
class OldShapeWriter
{
public:
   // write() appends here and does not clear it, so a second call would put a second file after
   // the first.
   std::string bytes;
   S32 version;
   /// Skin records (type 1 meshes) and the first skin of each detail, written after the materials.
   std::vector<TSShapeBuilder::Mesh> skins;
   std::vector<S32> firstSkin;
   /// Decal states as stored (before version 14 the reader adds one default per decal).
   std::vector<S32> storedDecalStates;
   // Goes in the upper 16 bits of the first word: version 18 with exporter version 1 gives
   // 0x10012.
   U32 exporterVersion = 0;

   explicit OldShapeWriter(S32 v) : version(v) {}

   /// A triangle of three vertices at height z, one strip.
   static TSShapeBuilder::Mesh triangle(F32 z)
   {
      TSShapeBuilder::Mesh mesh;
      for (S32 v = 0; v < 3; v++)
      {
         // The corners are (0, 0), (1, 0) and (2, 1); only the last is off the x axis, which gives
         // the triangle an area.
         mesh.vertices.push_back(Point3F(F32(v), F32(v == 2), z));
         mesh.normals.push_back(Point3F(0, 0, 1));
         mesh.texCoords.push_back(Point2F(0, 0));
         mesh.indices.push_back(U16(v));
      }
      mesh.primitives.push_back({ 0, 3, TSMesh::Primitive::Strip | 0 });
      mesh.verticesPerFrame = 3;
      return mesh;
   }

   /// A mesh as a skin whose every vertex follows node 0 alone.
   static TSShapeBuilder::Mesh rigidSkin(const TSShapeBuilder::Mesh& mesh)
   {
      TSShapeBuilder::Mesh skin = mesh;
      skin.type = TSMesh::SkinMeshType;
      skin.initialVertices = skin.vertices;
      skin.initialNormals = skin.normals;
      // The geometry now lives in the initial tables alone, while verticesPerFrame keeps its
      // count.
      skin.vertices.clear();
      skin.normals.clear();
      skin.initialTransforms.push_back(MatrixF(true));
      skin.nodeIndices.push_back(0);
      // The three lists run in parallel, one entry per influence: for triangle() they hold (0, 0,
      // 1), (1, 0, 1) and (2, 0, 1) as vertex, bone and weight. Bone 0 is the first entry of
      // nodeIndices, which names node 0.
      for (S32 v = 0; v < S32(skin.initialVertices.size()); v++)
      {
         skin.vertexIndices.push_back(v);
         skin.boneIndices.push_back(0);
         skin.weights.push_back(1.0f);
      }
      return skin;
   }

   void u8(U8 v) { bytes += char(v); }
   void s16(S16 v) { bytes.append(reinterpret_cast<const char*>(&v), 2); }
   void s32(S32 v) { bytes.append(reinterpret_cast<const char*>(&v), 4); }
   void f32(F32 v) { bytes.append(reinterpret_cast<const char*>(&v), 4); }
   // Copies the elements' memory as it is, so T must be trivially copyable. The count is not
   // written; the caller puts it first where the layout has one.
   template <class T> void raw(const T* data, size_t n)
   {
      bytes.append(reinterpret_cast<const char*>(data), n * sizeof(T));
   }

   // A record is 243 bytes from version 17 and 299 in older versions, which have one more word and
   // two more sets but keep the three base indices in a table of their own. The translation base
   // and set are not stored: write() pairs each key translation with a rotation.
   void sequence(const TSShape::Sequence& s)
   {
      s32(s.nameIndex);
      if (version >= 17)
         s32(s.keyframeCount);
      else
      {
         s32(0);
         s32(s.keyframeCount);
      }
      f32(s.duration);
      u8((s.flags & TSShape::Sequence::SeqBlend) ? 1 : 0);
      u8((s.flags & TSShape::Sequence::SeqCyclic) ? 1 : 0);
      u8((s.flags & TSShape::Sequence::SeqTracksPath) ? 1 : 0);
      s32(s.priority);
      s32(s.firstGroundFrame);
      s32(s.groundFrameCount);
      if (version >= 17)
      {
         s32(s.baseRotation);
         s32(s.baseObjectState);
         s32(s.baseDecalState);
      }
      s32(s.firstTrigger);
      s32(s.triggerCount);
      f32(s.sourceStartTime);
      // Each set takes 32 bytes: a zero word, the number of words that follow, and the words
      // themselves. Bits past the sixth word are not written.
      auto set = [&](const TSIntegerSet& x)
      {
         s32(0);
         s32(6);
         for (U32 w = 0; w < 6; w++)
            s32(S32(x.getWord(w)));
      };
      set(s.rotationSet);
      if (version < 17)
         set(TSIntegerSet());
      set(s.decalSet);
      set(s.iflSet);
      set(s.visibilitySet);
      set(s.frameSet);
      set(s.materialFrameSet);
      if (version < 17)
         set(TSIntegerSet());
   }

   // Writes no type word; write() puts one before the meshes of the table but not before the
   // skins. The type still decides which tables follow, so a skin record needs SkinMeshType.
   void mesh(const TSShapeBuilder::Mesh& m)
   {
      s32(m.frameCount);
      s32(m.materialFrameCount);
      s32(S32(m.vertices.size()));
      raw(m.vertices.address(), m.vertices.size());
      s32(S32(m.texCoords.size()));
      raw(m.texCoords.address(), m.texCoords.size());
      s32(S32(m.normals.size()));
      raw(m.normals.address(), m.normals.size());
      s32(S32(m.primitives.size()));
      for (const TSMesh::Primitive& p : m.primitives)
      {
         if (version > 17)
         {
            s16(S16(p.start));
            s16(S16(p.elementCount));
         }
         else
         {
            s32(p.start);
            s32(p.elementCount);
         }
         s32(S32(p.materialWord));
      }
      s32(S32(m.indices.size()));
      // Indices keep their bits at either width: 40000 is the same two bytes in version 18 and the
      // word 40000 in older ones.
      for (U16 i : m.indices)
         version > 17 ? s16(S16(i)) : s32(i);
      s32(m.verticesPerFrame);
      s32(S32(m.flags));
      if (m.type == TSMesh::SkinMeshType)
      {
         s32(S32(m.initialVertices.size()));
         raw(m.initialVertices.address(), m.initialVertices.size());
         s32(S32(m.initialNormals.size()));
         raw(m.initialNormals.address(), m.initialNormals.size());
         s32(S32(m.initialTransforms.size()));
         raw(m.initialTransforms.address(), m.initialTransforms.size());
         s32(S32(m.vertexIndices.size()));
         raw(m.vertexIndices.address(), m.vertexIndices.size());
         s32(S32(m.boneIndices.size()));
         raw(m.boneIndices.address(), m.boneIndices.size());
         s32(S32(m.nodeIndices.size()));
         raw(m.nodeIndices.address(), m.nodeIndices.size());
         s32(S32(m.weights.size()));
         raw(m.weights.address(), m.weights.size());
      }
      if (m.type == TSMesh::DecalMeshType)
      {
         s32(S32(m.frameStartPrimitive.size()));
         raw(m.frameStartPrimitive.address(), m.frameStartPrimitive.size());
         if (version > 16)
         {
            s32(0);
            s32(0);
         }
         s32(m.decalMaterial);
      }
   }

   /// The whole file of the builder's tables (one material "paint" per material word used).
   std::string write(const TSShapeBuilder& b, U32 materials)
   {
      s32(version | S32(exporterVersion << 16));
      for (S32 i = 0; i < 11; i++)
         f32(0.0f);
      s32(S32(b.nodes.size()));
      for (const TSShape::Node& n : b.nodes)
      {
         s32(n.nameIndex);
         s32(n.parentIndex);
         if (version < 17)
            u8(0xAB);
      }
      s32(S32(b.objects.size()));
      for (const TSShape::Object& o : b.objects)
         for (S32 w : { o.nameIndex, o.meshCount, o.firstMesh, o.nodeIndex })
            s32(w);
      s32(S32(b.decals.size()));
      for (const TSShape::Decal& d : b.decals)
         for (S32 w : { d.nameIndex, d.meshCount, d.firstMesh, d.objectIndex })
            s32(w);
      s32(S32(b.iflMaterials.size()));
      for (const TSShape::IflMaterial& i : b.iflMaterials)
      {
         s32(i.nameIndex);
         s32(i.materialSlot);
      }
      // The count stands only before the first table, so the three must be equally long. Two
      // subshapes give 2, n0, n1, 0, o0, o1, 0, d0, d1.
      s32(S32(b.subshapeFirstNode.size()));
      raw(b.subshapeFirstNode.address(), b.subshapeFirstNode.size());
      s32(0);
      raw(b.subshapeFirstObject.address(), b.subshapeFirstObject.size());
      s32(0);
      raw(b.subshapeFirstDecal.address(), b.subshapeFirstDecal.size());
      if (version < 16)
      {
         s32(S32(b.meshes.size()));
         for (U32 m = 0; m < b.meshes.size(); m++)
            s32(S32(m));
      }
      if (version < 17)
      {
         s32(S32(b.sequences.size()));
         // Node defaults come first in the key table below, so a rotation base is moved past them:
         // with 3 nodes, base 4 is stored as 7. From version 17 sequence() stores the base
         // unmoved.
         for (const TSShape::Sequence& s : b.sequences)
            for (S32 w : { s.baseRotation + S32(b.nodes.size()), s.baseObjectState, s.baseDecalState })
               s32(w);
      }
      s32(S32(b.nodes.size() + b.keyRotations.size()));
      for (U32 i = 0; i < b.nodes.size(); i++)
      {
         raw(&b.defaultRotations[i], 1);
         raw(&b.defaultTranslations[i], 1);
      }
      // Walks by the rotation count, so the builder needs a translation for each key rotation,
      // even for a node that only turns.
      for (U32 i = 0; i < b.keyRotations.size(); i++)
      {
         raw(&b.keyRotations[i], 1);
         raw(&b.keyTranslations[i], 1);
      }
      s32(S32(b.objectStates.size()));
      raw(b.objectStates.address(), b.objectStates.size());
      s32(S32(storedDecalStates.size()));
      raw(storedDecalStates.data(), storedDecalStates.size());
      s32(S32(b.triggers.size()));
      raw(b.triggers.address(), b.triggers.size());
      s32(S32(b.details.size()));
      for (const TSShape::Detail& d : b.details)
      {
         s32(d.nameIndex);
         s32(d.subshape);
         s32(d.objectDetail);
         f32(d.size);
      }
      s32(S32(b.sequences.size()));
      for (const TSShape::Sequence& s : b.sequences)
         sequence(s);
      s32(S32(b.meshes.size()));
      for (const TSShapeBuilder::Mesh& m : b.meshes)
      {
         s32(S32(m.type));
         if (m.type != TSMesh::NullMeshType)
            mesh(m);
      }
      s32(S32(b.names.size()));
      for (const char* name : b.names)
      {
         s32(S32(std::strlen(name)));
         bytes += name;
      }
      s32(1);
      u8(1);
      s32(S32(materials));
      for (U32 i = 0; i < materials; i++)
      {
         u8(5);
         bytes += "paint";
      }
      for (U32 i = 0; i < materials; i++)
         s32(0x4); // translucent, neither wrap bit
      // Three maps with one word per material: the first points each material at itself, the
      // others hold -1. Two materials give 0, 1, -1, -1, -1, -1.
      for (S32 map : { 0, -1, -1 })
         for (U32 i = 0; i < materials; i++)
            s32(map < 0 ? map : S32(i));
      for (U32 i = 0; i < materials; i++)
         f32(1.0f);
      s32(S32(skins.size()));
      for (const TSShapeBuilder::Mesh& skin : skins)
         mesh(skin);
      // Without skins the file ends at their zero count and firstSkin is ignored.
      if (!skins.empty())
      {
         s32(S32(firstSkin.size()));
         raw(firstSkin.data(), firstSkin.size());
      }
      return bytes;
   }
};
