// The player tests' mannequin, built in code (see playerTestShape.h).
#include "playerTestShape.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/memStream.h"
#include "dgl/gBitmap.h"
#include "ts/tsMaterialList.h"
#include "ts/tsShape.h"
#include "ts/tsShapeBuilder.h"

namespace
{
   // Assembles a jointed figure in a shape builder and encodes it, and its texture, into memory
   // buffers. Nodes come first, since boxes and keyframes refer to them by index, then the boxes,
   // the detail level and the sequences. Each sequence records where its entries begin in the
   // builder's shared key, ground and trigger arrays just before appending them, so the two steps
   // must stay together. The caller owns the shape that is built; the byte form frees its own
   // after writing it.
   typedef TSShapeBuilder::Mesh Mesh;

   /// A box of half extents around a centre as one triangle list, faces wound clockwise seen from
   /// outside as shapes draw them.
   void addBox(Mesh& mesh, const Point3F& centre, const Point3F& half)
   {
      static const F32 faces[6][3] = {
         { 1, 0, 0 }, { -1, 0, 0 }, { 0, 1, 0 }, { 0, -1, 0 }, { 0, 0, 1 }, { 0, 0, -1 }
      };
      const U16 start = U16(mesh.indices.size());
      for (const auto& f : faces)
      {
         const Point3F n(f[0], f[1], f[2]);
         // The helper axis must not be parallel to the normal, or the cross product would be zero.
         // Taking u x n, in that order, gives the clockwise winding: for the top face u is +x and
         // v is -y, so corners 0, 1, 2 run back left, back right, front left as seen from above.
         const Point3F u = std::fabs(n.z) > 0.5f ? Point3F(1, 0, 0) : Point3F(0, 0, 1);
         const Point3F v = mCross(u, n);
         // Every face gets four vertices of its own, because corners shared between faces could
         // not hold a separate flat normal for each; a box adds 24 vertices and 36 indices.
         const U16 base = U16(mesh.vertices.size());
         const F32 corners[4][2] = { { -1, -1 }, { 1, -1 }, { -1, 1 }, { 1, 1 } };
         for (const auto& c : corners)
         {
            const Point3F d = n + u * c[0] + v * c[1];
            mesh.vertices.push_back(Point3F(centre.x + d.x * half.x, centre.y + d.y * half.y, centre.z + d.z * half.z));
            mesh.normals.push_back(n);
            mesh.texCoords.push_back(Point2F(0.5f + 0.5f * c[0], 0.5f + 0.5f * c[1]));
         }
         for (U16 k : { 0, 1, 2, 2, 1, 3 })
            mesh.indices.push_back(U16(base + k));
      }
      // The primitive covers only the indices added since start, so a mesh could take several
      // boxes.
      mesh.primitives.push_back({ start, U16(mesh.indices.size() - start), TSMesh::Primitive::Triangles | 0 });
      mesh.verticesPerFrame = S32(mesh.vertices.size());
   }

   // Hangs a one-mesh box on a node; the centre is relative to that node, not to the ground.
   void addBoxObject(TSShapeBuilder& b, const char* name, S32 node, const Point3F& centre, const Point3F& half)
   {
      const S32 object = b.addObject(name, node, 1);
      addBox(b.meshes[b.objects[object].firstMesh], centre, half);
   }

   struct SequencePlan
   {
      const char* name;
      F32 duration;
      bool cyclic;
      Point3F ground; ///< ground translation over the whole sequence
      bool footsteps;
   };
}

TSShape* PlayerTestShape::make(const char* omit)
{
   TSShapeBuilder b;
   const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
   // Offsets are relative to the parent. The spine stands at 1.0 + 0.2 = 1.2 and the head at 2.0,
   // so the head box, centred 0.15 higher with a half height of 0.15, ends at 2.3; the eye is at
   // 2.1.
   const S32 pelvis = b.addNode("Bip01 Pelvis", root, Point3F(0, 0, 1.0f));
   const S32 spine = b.addNode("Bip01 Spine", pelvis, Point3F(0, 0, 0.2f));
   const S32 head = b.addNode("Bip01 Head", spine, Point3F(0, 0, 0.8f));
   b.addNode("eye", head, Point3F(0, 0.2f, 0.1f));
   b.addNode("cam", root, Point3F(0, 0, 2.0f));
   b.addNode("mount0", spine, Point3F(0.45f, 0.3f, 0.3f));
   addBoxObject(b, "legs", pelvis, Point3F(0, 0, -0.5f), Point3F(0.3f, 0.15f, 0.5f));
   addBoxObject(b, "torso", spine, Point3F(0, 0, 0.4f), Point3F(0.35f, 0.2f, 0.4f));
   addBoxObject(b, "head", head, Point3F(0, 0, 0.15f), Point3F(0.15f, 0.15f, 0.15f));
   b.addSubshape();
   b.addDetail("detail2", 0, 0, 2.0f);
   b.smallestVisibleDetail = 0;
   b.smallestVisibleSize = 2.0f;

   const SequencePlan plans[] = {
      { "root", 1.0f, true, Point3F(0, 0, 0), false },
      { "run", 1.0f, true, Point3F(0, RunSpeed, 0), true },
      { "back", 1.0f, true, Point3F(0, -BackSpeed, 0), true },
      { "side", 1.0f, true, Point3F(-SideSpeed, 0, 0), true },
      { "fall", 1.0f, true, Point3F(0, 0, 0), false },
      { "jump", 0.5f, false, Point3F(0, 0, 0), false },
      { "standjump", 0.5f, false, Point3F(0, 0, 0), false },
      { "land", 1.0f, false, Point3F(0, 0, 0), false },
      { "look", 1.0f, false, Point3F(0, 0, 0), false },
      { "head", 1.0f, false, Point3F(0, 0, 0), false },
      { "headside", 1.0f, false, Point3F(0, 0, 0), false },
      { "light_recoil", 0.5f, false, Point3F(0, 0, 0), false },
      { "death1", 1.0f, false, Point3F(0, -DeathSlide, 0), false },
      { "Death2", 1.0f, false, Point3F(0, 0, 0), false },
      { "swim", 1.0f, true, Point3F(0, 0, 0), false },
      { "Sitting", 1.0f, false, Point3F(0, 0, 0), false },
      { "celebrate", 1.0f, false, Point3F(0, 0, 0), false },
   };
   for (const SequencePlan& plan : plans)
   {
      // Skipping before anything is appended leaves no orphan keys, but moves later sequences down
      // one index. The match is case-sensitive, and an unknown name omits nothing.
      if (omit && !std::strcmp(omit, plan.name))
         continue;
      TSShape::Sequence sequence;
      sequence.nameIndex = b.name(plan.name);
      sequence.keyframeCount = 2;
      sequence.duration = plan.duration;
      sequence.flags = plan.cyclic ? U32(TSShape::Sequence::SeqCyclic) : 0u;
      // The spine bends forward over each sequence, so that positions show in the pose.
      sequence.baseRotation = S32(b.keyRotations.size());
      sequence.rotationSet.set(U32(spine));
      b.keyRotations.push_back(TSShapeBuilder::packRotation(0, 0, 0, 1));
      // Half the bend angle, as a quaternion needs: the second key turns the spine 0.4 radians
      // about x.
      const F32 half = 0.2f;
      b.keyRotations.push_back(TSShapeBuilder::packRotation(std::sin(half), 0, 0, std::cos(half)));
      if (plan.ground.len() > 0.0f)
      {
         // One ground frame holds the whole translation, so speed is distance over duration: "run"
         // covers 5 units in 1 second.
         sequence.flags |= TSShape::Sequence::SeqTracksPath;
         sequence.firstGroundFrame = S32(b.groundTranslations.size());
         sequence.groundFrameCount = 1;
         b.groundTranslations.push_back(plan.ground);
         b.groundRotations.push_back(TSShapeBuilder::packRotation(0, 0, 0, 1));
      }
      if (plan.footsteps)
      {
         // Taken before the pushes: with nothing omitted, "run", "back" and "side" start at
         // triggers 0, 2 and 4.
         sequence.firstTrigger = S32(b.triggers.size());
         sequence.triggerCount = 2;
         b.triggers.push_back({ 1u | TSShape::Trigger::StateOn, 0.25f });
         b.triggers.push_back({ 2u | TSShape::Trigger::StateOn, 0.75f });
      }
      b.sequences.push_back(sequence);
   }

   TSMaterialList* materials = new TSMaterialList;
   materials->push("player", TSMaterialList::MatWrapS | TSMaterialList::MatWrapT);
   return b.build(materials);
}

std::string PlayerTestShape::bytes(const char* omit)
{
   std::unique_ptr<TSShape> shape(make(omit));
   std::vector<char> buffer(1 << 20);
   MemStream out(U32(buffer.size()), buffer.data());
   if (!shape->write(out))
      return std::string();
   // Only the bytes written are returned, not the whole buffer; a failed write gives an empty
   // string instead.
   return std::string(buffer.data(), out.getPosition());
}

std::string PlayerTestShape::texturePng()
{
   GBitmap bitmap(16, 16);
   for (U32 y = 0; y < 16; y++)
      for (U32 x = 0; x < 16; x++)
      {
         U8* p = bitmap.getAddress(x, y);
         // The stripe fills rows 6, 7 and 8.
         const bool stripe = y >= 6 && y < 9;
         p[0] = stripe ? 230 : 40;
         p[1] = stripe ? 220 : 70;
         p[2] = stripe ? 120 : 170;
      }
   std::vector<char> buffer(64 << 10);
   MemStream out(U32(buffer.size()), buffer.data());
   if (!bitmap.writePNG(out))
      return std::string();
   return std::string(buffer.data(), out.getPosition());
}
