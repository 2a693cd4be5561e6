// The demo shapes: geometry from a few primitives (boxes, a sail fan, a cloth grid) put together
// by TSShapeBuilder, so that every shape the demo uses is ours and made at build time.
#include "demoShapes.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "console/core/console.h"
#include "core/fileStream.h"
#include "dgl/gBitmap.h"
#include "ts/tsMaterialList.h"
#include "ts/tsShape.h"
#include "ts/tsShapeBuilder.h"

namespace
{
   typedef TSShapeBuilder::Mesh Mesh;

   /// A box mesh of half extents around a centre, one material, as triangle strips per face
   /// (finer details) or one triangle list (coarse), with per-face normals.
   void addBoxGeometry(Mesh& mesh, const Point3F& centre, const Point3F& half, U32 material, bool strips)
   {
      static const F32 faces[6][3] = {
         { 1, 0, 0 }, { -1, 0, 0 }, { 0, 1, 0 }, { 0, -1, 0 }, { 0, 0, 1 }, { 0, 0, -1 }
      };
      for (const auto& f : faces)
      {
         const Point3F n(f[0], f[1], f[2]);
         // Two axes across the face, in the order that winds it clockwise seen from outside (shapes
         // draw with clockwise front faces, and hull planes face out for that winding).
         Point3F u = std::fabs(n.z) > 0.5f ? Point3F(1, 0, 0) : Point3F(0, 0, 1);
         Point3F v = mCross(u, n);
         const U16 base = U16(mesh.vertices.size());
         const F32 corners[4][2] = { { -1, -1 }, { 1, -1 }, { -1, 1 }, { 1, 1 } };
         for (const auto& c : corners)
         {
            const Point3F d(n.x + u.x * c[0] + v.x * c[1], n.y + u.y * c[0] + v.y * c[1],
                            n.z + u.z * c[0] + v.z * c[1]);
            mesh.vertices.push_back(Point3F(centre.x + d.x * half.x, centre.y + d.y * half.y, centre.z + d.z * half.z));
            mesh.normals.push_back(n);
            mesh.texCoords.push_back(Point2F(0.5f + 0.5f * c[0], 0.5f + 0.5f * c[1]));
         }
         const U16 start = U16(mesh.indices.size());
         if (strips)
         {
            for (U16 k : { U16(0), U16(1), U16(2), U16(3) })
               mesh.indices.push_back(U16(base + k));
            mesh.primitives.push_back({ start, 4, TSMesh::Primitive::Strip | material });
         }
         else
         {
            for (U16 k : { U16(0), U16(1), U16(2), U16(2), U16(1), U16(3) })
               mesh.indices.push_back(U16(base + k));
            mesh.primitives.push_back({ start, 6, TSMesh::Primitive::Triangles | material });
         }
      }
      mesh.verticesPerFrame = S32(mesh.vertices.size());
   }

   /// A mesh slot sharing the arrays of an earlier one with fewer primitives (a coarser detail).
   void shareCoarse(Mesh& mesh, const Mesh& source, S32 sourceSlot, U32 keepPrimitives)
   {
      mesh = Mesh();
      mesh.sourceMesh = sourceSlot;
      mesh.vertices = source.vertices;
      mesh.normals = source.normals;
      mesh.texCoords = source.texCoords;
      mesh.verticesPerFrame = source.verticesPerFrame;
      for (U32 p = 0; p < keepPrimitives && p < source.primitives.size(); p++)
         mesh.primitives.push_back(source.primitives[p]);
      mesh.indices = source.indices;
   }

   TSMaterialList* oneMaterial(const char* texture, U32 flags = TSMaterialList::MatWrapS | TSMaterialList::MatWrapT)
   {
      TSMaterialList* list = new TSMaterialList;
      list->push(texture, flags);
      return list;
   }

   /// Three details of a root object plus the collision detail, which has its own object.
   void addDetails(TSShapeBuilder& b, S32 visible)
   {
      static const char* const names[] = { "detail128", "detail64", "detail16" };
      static const F32 sizes[] = { 128.0f, 64.0f, 16.0f };
      for (S32 d = 0; d < visible; d++)
         b.addDetail(names[d], 0, d, sizes[d]);
      b.addDetail("Collision-1", 0, visible, -1.0f);
      b.smallestVisibleDetail = visible - 1;
      b.smallestVisibleSize = sizes[visible - 1];
   }

   /// An object holding only a collision mesh at object detail `visible`.
   void addCollision(TSShapeBuilder& b, S32 node, S32 visible, const Point3F& centre, const Point3F& half)
   {
      const S32 object = b.addObject("Col-1", node, visible + 1);
      const S32 first = b.objects[object].firstMesh;
      for (S32 d = 0; d < visible; d++)
         b.meshes[first + d].type = TSMesh::NullMeshType;
      Mesh& col = b.meshes[first + visible];
      addBoxGeometry(col, centre, half, TSMesh::Primitive::NoMaterial, false);
   }

   /// A block with its coarser details sharing the finest one's arrays.
   void addDetailedBox(TSShapeBuilder& b, const char* name, S32 node, S32 visible, const Point3F& centre,
                       const Point3F& half, U32 material)
   {
      const S32 object = b.addObject(name, node, visible);
      const S32 first = b.objects[object].firstMesh;
      addBoxGeometry(b.meshes[first], centre, half, material, true);
      for (S32 d = 1; d < visible; d++)
         shareCoarse(b.meshes[first + d], b.meshes[first], first, U32(6 - d));
   }

   /// A block of `visible` details and a collision box of the same size, on one root node.
   TSShape* makeBlock(const char* name, S32 visible, const Point3F& centre, const Point3F& half)
   {
      TSShapeBuilder b;
      const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
      addDetailedBox(b, name, root, visible, centre, half, 0);
      addCollision(b, root, visible, centre, half);
      b.addSubshape();
      addDetails(b, visible);
      return b.build(oneMaterial(name));
   }

   /// A block like makeBlock's, with extra named nodes on the root (mount and muzzle points).
   TSShape* makeMountedBlock(const char* name, const Point3F& centre, const Point3F& half,
                             std::initializer_list<std::pair<const char*, Point3F>> points)
   {
      TSShapeBuilder b;
      const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
      for (const auto& [pointName, at] : points)
         b.addNode(pointName, root, at);
      addDetailedBox(b, name, root, 2, centre, half, 0);
      addCollision(b, root, 2, centre, half);
      b.addSubshape();
      addDetails(b, 2);
      return b.build(oneMaterial(name));
   }

   // The turret's base carries its gun on mount point 0, on its top.
   TSShape* makeTurret()
   {
      return makeMountedBlock("turret", Point3F(0, 0, 0.75f), Point3F(0.6f, 0.6f, 0.75f),
                              { { "mount0", Point3F(0, 0, 1.6f) } });
   }

   // The gun: a long barrel along +y, held at its back, firing from its front, its shells thrown
   // out on its right.
   TSShape* makeBarrel()
   {
      return makeMountedBlock("barrel", Point3F(0, 0.6f, 0), Point3F(0.15f, 0.9f, 0.15f),
                              { { "mountPoint", Point3F(0, -0.2f, 0) },
                                { "muzzlePoint", Point3F(0, 1.6f, 0) },
                                { "ejectPoint", Point3F(0.2f, 0.1f, 0.1f) } });
   }

   // The turret's shot: a glowing streak along +y, which its flight turns the way it goes. It lights
   // itself, so that it shows in the shade and far off.
   TSShape* makeShot()
   {
      TSShapeBuilder b;
      const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
      const Point3F half(0.2f, 1.5f, 0.2f);
      addDetailedBox(b, "shot", root, 2, Point3F(0, 0, 0), half, 0);
      addCollision(b, root, 2, Point3F(0, 0, 0), half);
      b.addSubshape();
      addDetails(b, 2);
      return b.build(oneMaterial("shot", TSMaterialList::MatWrapS | TSMaterialList::MatWrapT |
                                            TSMaterialList::MatSelfIlluminating | TSMaterialList::MatNeverEnvMap));
   }

   /// A sequence of `keys` keyframes over `duration` seconds moving the ground by `ground` per play
   /// (none when zero); its node keys are added by the caller.
   TSShape::Sequence& addSequence(TSShapeBuilder& b, const char* name, S32 keys, F32 duration, bool cyclic,
                                  const Point3F& ground = Point3F(0, 0, 0))
   {
      TSShape::Sequence sequence;
      sequence.nameIndex = b.name(name);
      sequence.keyframeCount = keys;
      sequence.duration = duration;
      sequence.flags = cyclic ? U32(TSShape::Sequence::SeqCyclic) : 0u;
      sequence.baseRotation = S32(b.keyRotations.size());
      sequence.baseTranslation = S32(b.keyTranslations.size());
      if (ground.x != 0.0f || ground.y != 0.0f || ground.z != 0.0f)
      {
         sequence.flags |= TSShape::Sequence::SeqTracksPath;
         sequence.firstGroundFrame = S32(b.groundTranslations.size());
         sequence.groundFrameCount = 1;
         b.groundTranslations.push_back(ground);
         b.groundRotations.push_back(TSShapeBuilder::packRotation(0, 0, 0, 1));
      }
      b.sequences.push_back(sequence);
      return b.sequences.last();
   }

   /// Keys turning `node` about `axis` from angle `from` to `to` (radians), one per keyframe.
   void addNodeTurn(TSShapeBuilder& b, TSShape::Sequence& sequence, S32 node, const Point3F& axis, F32 from, F32 to)
   {
      sequence.rotationSet.set(U32(node));
      for (S32 k = 0; k < sequence.keyframeCount; k++)
      {
         const F32 t = sequence.keyframeCount > 1 ? F32(k) / F32(sequence.keyframeCount - 1) : 0.0f;
         const F32 half = 0.5f * (from + (to - from) * t);
         const F32 s = std::sin(half);
         b.keyRotations.push_back(TSShapeBuilder::packRotation(axis.x * s, axis.y * s, axis.z * s, std::cos(half)));
      }
   }

   /// Footsteps: the left foot (trigger 1) a quarter into the stride, the right (trigger 2) at three quarters.
   void addFootsteps(TSShapeBuilder& b, TSShape::Sequence& sequence)
   {
      sequence.firstTrigger = S32(b.triggers.size());
      sequence.triggerCount = 2;
      b.triggers.push_back({ 1u | TSShape::Trigger::StateOn, 0.25f });
      b.triggers.push_back({ 2u | TSShape::Trigger::StateOn, 0.75f });
   }

   // The player: a body 2.3 units tall on a spine of the six named nodes, with its eye, its
   // third-person camera point and the hand that holds a weapon; the eight table sequences with
   // ground motion in run (+y), back (-y) and side (-x), look and head poses, recoils, two deaths,
   // a seated pose and a script action.
   TSShape* makePlayer()
   {
      TSShapeBuilder b;
      const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
      const S32 pelvis = b.addNode("Bip01 Pelvis", root, Point3F(0, 0, 1.0f));
      const S32 spine = b.addNode("Bip01 Spine", pelvis, Point3F(0, 0, 0.2f));
      const S32 spine1 = b.addNode("Bip01 Spine1", spine, Point3F(0, 0, 0.2f));
      const S32 spine2 = b.addNode("Bip01 Spine2", spine1, Point3F(0, 0, 0.2f));
      const S32 neck = b.addNode("Bip01 Neck", spine2, Point3F(0, 0, 0.3f));
      const S32 head = b.addNode("Bip01 Head", neck, Point3F(0, 0, 0.15f));
      b.addNode("eye", head, Point3F(0, 0.15f, 0.15f));
      b.addNode("cam", root, Point3F(0, -4.0f, 2.6f));
      b.addNode("mount0", spine2, Point3F(0.35f, 0.35f, 0.0f));
      // Legs and body from the feet to the neck, the head above it: 2.3 in all.
      addDetailedBox(b, "body", pelvis, 2, Point3F(0, 0, -0.05f), Point3F(0.35f, 0.22f, 0.95f), 0);
      addDetailedBox(b, "head", head, 2, Point3F(0, 0.02f, 0.15f), Point3F(0.16f, 0.16f, 0.15f), 0);
      addCollision(b, root, 2, Point3F(0, 0, 1.15f), Point3F(0.5f, 0.5f, 1.15f));
      b.addSubshape();
      addDetails(b, 2);

      const F32 sway = 0.15f;
      addSequence(b, "root", 2, 1.0f, true);
      TSShape::Sequence& run = addSequence(b, "run", 3, 0.8f, true, Point3F(0, 6.4f, 0));
      addNodeTurn(b, run, pelvis, Point3F(0, 0, 1), -sway, sway);
      addFootsteps(b, run);
      TSShape::Sequence& back = addSequence(b, "back", 3, 0.8f, true, Point3F(0, -4.8f, 0));
      addNodeTurn(b, back, pelvis, Point3F(0, 0, 1), sway, -sway);
      addFootsteps(b, back);
      TSShape::Sequence& side = addSequence(b, "side", 3, 0.8f, true, Point3F(-4.8f, 0, 0));
      addNodeTurn(b, side, pelvis, Point3F(0, 1, 0), -sway, sway);
      addFootsteps(b, side);
      TSShape::Sequence& fall = addSequence(b, "fall", 2, 1.0f, true);
      addNodeTurn(b, fall, spine, Point3F(1, 0, 0), 0.2f, 0.2f);
      TSShape::Sequence& jump = addSequence(b, "jump", 2, 0.5f, false);
      addNodeTurn(b, jump, spine, Point3F(1, 0, 0), 0.0f, 0.3f);
      TSShape::Sequence& standjump = addSequence(b, "standjump", 2, 0.5f, false);
      addNodeTurn(b, standjump, spine, Point3F(1, 0, 0), 0.0f, -0.2f);
      TSShape::Sequence& land = addSequence(b, "land", 2, 0.4f, false);
      addNodeTurn(b, land, spine, Point3F(1, 0, 0), 0.0f, 0.5f);
      // Pitch -80 to +80 degrees along the sequence: the arm and head threads are placed by it.
      TSShape::Sequence& look = addSequence(b, "look", 5, 1.0f, false);
      addNodeTurn(b, look, spine2, Point3F(1, 0, 0), 1.3962634f, -1.3962634f);
      TSShape::Sequence& headPitch = addSequence(b, "head", 5, 1.0f, false);
      addNodeTurn(b, headPitch, head, Point3F(1, 0, 0), 1.3962634f, -1.3962634f);
      TSShape::Sequence& headSide = addSequence(b, "headside", 5, 1.0f, false);
      addNodeTurn(b, headSide, head, Point3F(0, 0, 1), 1.5f, -1.5f);
      const char* const recoils[] = { "light_recoil", "medium_recoil", "heavy_recoil" };
      for (S32 i = 0; i < 3; i++)
      {
         TSShape::Sequence& recoil = addSequence(b, recoils[i], 2, 0.3f, false);
         addNodeTurn(b, recoil, spine2, Point3F(1, 0, 0), 0.0f, -0.1f * F32(i + 1));
      }
      // Two deaths: the first slides the body back as it falls; the second is named with a capital.
      TSShape::Sequence& death1 = addSequence(b, "death1", 3, 1.2f, false, Point3F(0, -1.0f, 0));
      addNodeTurn(b, death1, pelvis, Point3F(1, 0, 0), 0.0f, -1.5f);
      TSShape::Sequence& death2 = addSequence(b, "Death2", 3, 1.2f, false);
      addNodeTurn(b, death2, pelvis, Point3F(0, 1, 0), 0.0f, 1.5f);
      TSShape::Sequence& sitting = addSequence(b, "sitting", 2, 1.0f, true);
      addNodeTurn(b, sitting, pelvis, Point3F(1, 0, 0), 0.6f, 0.6f);
      TSShape::Sequence& celebrate = addSequence(b, "celebrate", 5, 2.0f, false);
      addNodeTurn(b, celebrate, spine2, Point3F(0, 0, 1), 0.0f, 6.2831853f);

      return b.build(oneMaterial("player"));
   }

   TSShape* makeBox()
   {
      return makeBlock("box", 3, Point3F(0, 0, 0.5f), Point3F(0.5f, 0.5f, 0.5f));
   }

   TSShape* makeCrate()
   {
      return makeBlock("crate", 2, Point3F(0, 0, 0.6f), Point3F(0.8f, 0.6f, 0.6f));
   }

   // A rigid shape turns about its origin, so this crate has its origin at its centre.
   TSShape* makeRigidCrate()
   {
      return makeBlock("rigidCrate", 2, Point3F(0, 0, 0), Point3F(0.5f, 0.5f, 0.5f));
   }

   // A vehicle's body: a low hull with a seat on top, the driver's eye and a camera node behind it.
   TSShape* makeVehicleBody()
   {
      return makeMountedBlock(
         "vehicleBody", Point3F(0, 0, 0), Point3F(1.0f, 2.0f, 0.5f),
         { { "mount0", Point3F(0, 0, 0.5f) }, { "eye", Point3F(0, 0.2f, 1.4f) }, { "cam", Point3F(0, -0.5f, 1.5f) } });
   }

   /// A fan of four thin blades around the hub in the XZ plane. Shapes draw front faces only, so
   /// each blade is two faces back to back, each with its own normals: a sail shows from both sides.
   /// Primitives go front then back per blade, so a coarser detail keeping the first few keeps whole
   /// blades.
   void addSails(Mesh& mesh)
   {
      for (S32 k = 0; k < 4; k++)
      {
         const F32 a = F32(k) * 1.5707964f;
         const Point3F along(std::cos(a), 0.0f, std::sin(a));
         const Point3F across(-std::sin(a), 0.0f, std::cos(a));
         const F32 corners[4][2] = { { 0.2f, 0.15f }, { 2.0f, 0.3f }, { 0.2f, -0.15f }, { 2.0f, -0.3f } };
         for (const F32 facing : { -1.0f, 1.0f })
         {
            const U16 base = U16(mesh.vertices.size());
            for (const auto& c : corners)
            {
               mesh.vertices.push_back(along * c[0] + across * c[1]);
               mesh.normals.push_back(Point3F(0, facing, 0));
               mesh.texCoords.push_back(Point2F(c[0] / 2.0f, c[1] + 0.5f));
            }
            // Clockwise seen from the side the face looks at: (0, 1, 2, 3) from the front (-y), the
            // middle two swapped from the back.
            const U16 start = U16(mesh.indices.size());
            const bool front = facing < 0.0f;
            for (U16 i : { U16(0), U16(front ? 1 : 2), U16(front ? 2 : 1), U16(3) })
               mesh.indices.push_back(U16(base + i));
            mesh.primitives.push_back({ start, 4, TSMesh::Primitive::Strip | 1 });
         }
      }
      mesh.verticesPerFrame = S32(mesh.vertices.size());
   }

   /// A cyclic sequence turning one node about an axis by `halfAngle(k, keyframes)` (half the
   /// rotation angle) at keyframe k; the new sequence.
   template <class HalfAngle> TSShape::Sequence& addTurn(TSShapeBuilder& b, const char* name, S32 node, S32 keyframes,
                                                         F32 duration, const Point3F& axis, HalfAngle halfAngle)
   {
      TSShape::Sequence sequence;
      sequence.nameIndex = b.name(name);
      sequence.keyframeCount = keyframes;
      sequence.duration = duration;
      sequence.flags = TSShape::Sequence::SeqCyclic;
      sequence.baseRotation = S32(b.keyRotations.size());
      sequence.rotationSet.set(U32(node));
      for (S32 k = 0; k < keyframes; k++)
      {
         const F32 half = halfAngle(k, keyframes);
         const F32 s = std::sin(half);
         b.keyRotations.push_back(TSShapeBuilder::packRotation(axis.x * s, axis.y * s, axis.z * s, std::cos(half)));
      }
      b.sequences.push_back(sequence);
      return b.sequences.last();
   }

   TSShape* makeWindmill()
   {
      TSShapeBuilder b;
      const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
      const S32 tower = b.addNode("tower", root, Point3F(0, 0, 0));
      const S32 hub = b.addNode("hub", tower, Point3F(0, -0.8f, 5.0f));
      addDetailedBox(b, "tower", tower, 3, Point3F(0, 0, 2.5f), Point3F(0.7f, 0.7f, 2.5f), 0);
      const S32 sails = b.addObject("sails", hub, 3);
      const S32 first = b.objects[sails].firstMesh;
      addSails(b.meshes[first]);
      shareCoarse(b.meshes[first + 1], b.meshes[first], first, 8);
      shareCoarse(b.meshes[first + 2], b.meshes[first], first, 4);
      addCollision(b, root, 3, Point3F(0, 0, 2.5f), Point3F(0.7f, 0.7f, 2.5f));
      b.addSubshape();
      addDetails(b, 3);

      // "spin": the hub turns once about Y in 8 keys over 4 seconds, and fires trigger 1 halfway.
      TSShape::Sequence& spin =
         addTurn(b, "spin", hub, 8, 4.0f, Point3F(0, 1, 0), [](S32 k, S32 n) { return F32(k) * 3.14159265f / F32(n); });
      spin.firstTrigger = S32(b.triggers.size());
      spin.triggerCount = 1;
      b.triggers.push_back({ 1u | TSShape::Trigger::StateOn, 0.5f });

      TSMaterialList* materials = oneMaterial("windmill");
      materials->push("windmill", TSMaterialList::MatWrapS | TSMaterialList::MatWrapT);
      return b.build(materials);
   }

   TSShape* makeFlag()
   {
      TSShapeBuilder b;
      const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
      const S32 pole = b.addNode("pole", root, Point3F(0, 0, 0));
      const S32 inner = b.addNode("clothInner", pole, Point3F(0.0f, 0.0f, 3.0f));
      const S32 outer = b.addNode("clothOuter", inner, Point3F(1.0f, 0.0f, 0.0f));
      addDetailedBox(b, "pole", pole, 2, Point3F(0, 0, 1.75f), Point3F(0.05f, 0.05f, 1.75f), 0);

      // The cloth: a 5 x 3 grid from the pole outward, each vertex weighted between the two
      // cloth bones by its distance from the pole; drawn from both sides, so the grid comes twice,
      // its front copy facing -y and its back copy +y.
      const S32 cloth = b.addObject("cloth", root, 2);
      const S32 first = b.objects[cloth].firstMesh;
      Mesh& skin = b.meshes[first];
      skin.type = TSMesh::SkinMeshType;
      const S32 columns = 5, rows = 3, side = columns * rows;
      for (const F32 facing : { -1.0f, 1.0f })
         for (S32 r = 0; r < rows; r++)
            for (S32 c = 0; c < columns; c++)
            {
               const F32 x = 2.0f * F32(c) / F32(columns - 1);
               const Point3F p(x, 0.0f, 3.0f - 0.5f * F32(r));
               skin.initialVertices.push_back(p);
               skin.initialNormals.push_back(Point3F(0, facing, 0));
               skin.texCoords.push_back(Point2F(x / 2.0f, F32(r) / F32(rows - 1)));
               const S32 v = S32(skin.initialVertices.size() - 1);
               const F32 w = x / 2.0f;
               skin.vertexIndices.push_back(v);
               skin.boneIndices.push_back(0);
               skin.weights.push_back(1.0f - w);
               skin.vertexIndices.push_back(v);
               skin.boneIndices.push_back(1);
               skin.weights.push_back(w);
            }
      for (S32 bone : { inner, outer })
      {
         MatrixF toBone(true);
         toBone.setPosition(Point3F(bone == inner ? 0.0f : -1.0f, 0.0f, -3.0f));
         skin.initialTransforms.push_back(toBone);
         skin.nodeIndices.push_back(bone);
      }
      // One strip per band between two rows, front then back: clockwise seen from the front (-y)
      // with the lower row first, from the back with the upper row first.
      for (S32 r = 0; r + 1 < rows; r++)
         for (const S32 back : { 0, 1 })
         {
            const U16 start = U16(skin.indices.size());
            const S32 upper = back * side + r * columns, lower = upper + columns;
            for (S32 c = 0; c < columns; c++)
            {
               skin.indices.push_back(U16((back ? upper : lower) + c));
               skin.indices.push_back(U16((back ? lower : upper) + c));
            }
            skin.primitives.push_back({ start, U16(2 * columns), TSMesh::Primitive::Strip | 1 });
         }
      skin.verticesPerFrame = S32(skin.initialVertices.size());
      // The coarse cloth shares the skin and draws its top band only, both sides.
      Mesh& coarse = b.meshes[first + 1];
      coarse = skin;
      coarse.sourceMesh = first;
      coarse.primitives.setSize(2);
      addCollision(b, root, 2, Point3F(0, 0, 1.75f), Point3F(0.1f, 0.1f, 1.75f));
      b.addSubshape();
      addDetails(b, 2);

      // "wave": the outer cloth bone swings about Z and back in 6 keys over 2 seconds.
      addTurn(b, "wave", outer, 6, 2.0f, Point3F(0, 0, 1),
              [](S32 k, S32 n) { return 0.25f * std::sin(F32(k) * 6.2831853f / F32(n)); });

      TSMaterialList* materials = oneMaterial("flag");
      materials->push("flag", TSMaterialList::MatWrapS | TSMaterialList::MatWrapT | TSMaterialList::MatNeverEnvMap);
      return b.build(materials);
   }

   // The explosion's fireball: a glowing block that tumbles once through a quarter turn in its
   // one-second "ambient" sequence, which does not loop (the explosion lives as long as it plays).
   TSShape* makeFireball()
   {
      TSShapeBuilder b;
      const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
      const S32 ball = b.addNode("ball", root, Point3F(0, 0, 0));
      addDetailedBox(b, "fireball", ball, 2, Point3F(0, 0, 0), Point3F(0.5f, 0.5f, 0.5f), 0);
      b.addSubshape();
      addDetails(b, 2);
      TSShape::Sequence& ambient = addTurn(b, "ambient", ball, 4, 1.0f, Point3F(0, 0, 1),
                                           [](S32 k, S32 n) { return F32(k) * 0.3926991f / F32(n - 1); });
      ambient.flags = 0;
      return b.build(oneMaterial("fireball", TSMaterialList::MatWrapS | TSMaterialList::MatWrapT |
                                                TSMaterialList::MatSelfIlluminating | TSMaterialList::MatNeverEnvMap));
   }

   /// A small block with one detail and no collision: a piece that flies and bounces.
   TSShape* makePiece(const char* name, const Point3F& half)
   {
      TSShapeBuilder b;
      const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
      addDetailedBox(b, name, root, 1, Point3F(0, 0, 0), half, 0);
      b.addSubshape();
      addDetails(b, 1);
      return b.build(oneMaterial(name));
   }

   // The crate as it breaks: four boards, each an object of its own, so that it bursts into four.
   TSShape* makeCrateDebris()
   {
      TSShapeBuilder b;
      const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
      const F32 heights[4] = { 0.15f, 0.45f, 0.75f, 1.05f };
      const char* const names[4] = { "board0", "board1", "board2", "board3" };
      for (S32 i = 0; i < 4; i++)
         addDetailedBox(b, names[i], root, 1, Point3F(0, 0, heights[i]), Point3F(0.8f, 0.6f, 0.14f), 0);
      b.addSubshape();
      addDetails(b, 1);
      return b.build(oneMaterial("crate"));
   }

   /// One colour pattern per shape name; all 64 x 64.
   void paint(GBitmap& bitmap, const char* name)
   {
      const U32 seed = U32(std::strlen(name)) * 37u + U32(name[0]);
      for (U32 y = 0; y < 64; y++)
         for (U32 x = 0; x < 64; x++)
         {
            U8* p = bitmap.getAddress(x, y);
            U8 r, g, bl;
            if (!std::strcmp(name, "crate") || !std::strcmp(name, "rigidCrate"))
            {
               // Planks with dark seams.
               const bool seam = (y % 16) < 2 || x < 2 || x > 61;
               r = seam ? 60 : U8(150 + ((x * 7 + y * 3 + seed) % 20));
               g = seam ? 40 : U8(100 + ((x * 5 + seed) % 15));
               bl = seam ? 20 : 50;
            }
            else if (!std::strcmp(name, "flag"))
            {
               const bool stripe = (y / 16) % 2 == 0;
               r = stripe ? 200 : 240;
               g = stripe ? 30 : 240;
               bl = stripe ? 40 : 240;
            }
            else if (!std::strcmp(name, "turret") || !std::strcmp(name, "barrel"))
            {
               // Dull metal with rivet rows.
               const bool rivet = (x % 16) == 8 && (y % 16) == 8;
               r = rivet ? 40 : U8(110 + (x + y) % 12);
               g = rivet ? 40 : U8(115 + (x + y) % 12);
               bl = rivet ? 40 : 105;
            }
            else if (!std::strcmp(name, "shot"))
            {
               // White hot along the middle, orange at the edges.
               const F32 heat = 1.0f - std::fabs(F32(x) - 31.5f) / 32.0f;
               r = 255;
               g = U8(150.0f + 105.0f * heat);
               bl = U8(40.0f + 190.0f * heat * heat);
            }
            else if (!std::strcmp(name, "fireball"))
            {
               // Yellow at the heart, red at the rim.
               const F32 dx = F32(x) - 31.5f, dy = F32(y) - 31.5f;
               const F32 heat = 1.0f - std::min(1.0f, std::sqrt(dx * dx + dy * dy) / 45.0f);
               r = 255;
               g = U8(60.0f + 190.0f * heat);
               bl = U8(20.0f + 60.0f * heat * heat);
            }
            else if (!std::strcmp(name, "rock"))
            {
               const U32 n = (x * 73u + y * 151u + (x * y) % 17u) % 40u;
               r = U8(90 + n);
               g = U8(85 + n);
               bl = U8(80 + n);
            }
            else if (!std::strcmp(name, "casing"))
            {
               r = 200;
               g = U8(160 + (y % 8) * 4);
               bl = 60;
            }
            else if (!std::strcmp(name, "windmill"))
            {
               const bool brick = ((y / 8) % 2 ? (x + 8) / 16 : x / 16) % 2 == 0;
               r = brick ? 180 : 160;
               g = brick ? 170 : 150;
               bl = brick ? 150 : 130;
            }
            else
            {
               const bool check = ((x / 8) + (y / 8)) % 2 == 0;
               r = check ? 90 : 200;
               g = check ? 110 : 210;
               bl = check ? 160 : 220;
            }
            p[0] = r;
            p[1] = g;
            p[2] = bl;
         }
   }

   bool writeFile(const char* directory, const char* name, const char* extension, auto&& writer)
   {
      char path[512];
      std::snprintf(path, sizeof(path), "%s/%s%s", directory, name, extension);
      FileStream stream;
      if (!stream.open(path, FileStream::Write) || !writer(stream))
      {
         Con::errorf("DemoShapes: cannot write %s", path);
         return false;
      }
      return true;
   }
}

const char* const DemoShapes::Names[] = { "box",    "crate",  "windmill",   "flag",        "turret", "barrel",
                                          "shot",   "player", "rigidCrate", "vehicleBody", nullptr };
const char* const DemoShapes::EffectNames[] = { "fireball", "rock", "crateDebris", "casing", nullptr };

TSShape* DemoShapes::make(const char* name)
{
   if (!std::strcmp(name, "box"))
      return makeBox();
   if (!std::strcmp(name, "crate"))
      return makeCrate();
   if (!std::strcmp(name, "windmill"))
      return makeWindmill();
   if (!std::strcmp(name, "flag"))
      return makeFlag();
   if (!std::strcmp(name, "turret"))
      return makeTurret();
   if (!std::strcmp(name, "barrel"))
      return makeBarrel();
   if (!std::strcmp(name, "shot"))
      return makeShot();
   if (!std::strcmp(name, "player"))
      return makePlayer();
   if (!std::strcmp(name, "fireball"))
      return makeFireball();
   if (!std::strcmp(name, "rock"))
      return makePiece("rock", Point3F(0.25f, 0.2f, 0.15f));
   if (!std::strcmp(name, "crateDebris"))
      return makeCrateDebris();
   if (!std::strcmp(name, "casing"))
      return makePiece("casing", Point3F(0.04f, 0.1f, 0.04f));
   if (!std::strcmp(name, "rigidCrate"))
      return makeRigidCrate();
   if (!std::strcmp(name, "vehicleBody"))
      return makeVehicleBody();
   return nullptr;
}

GBitmap* DemoShapes::makeTexture(const char* name)
{
   GBitmap* bitmap = new GBitmap(64, 64, false, RGB);
   paint(*bitmap, name);
   return bitmap;
}

bool DemoShapes::writeAll(const char* directory)
{
   for (const char* const* name = Names; *name; name++)
      if (!writeOne(directory, *name))
         return false;
   for (const char* const* name = EffectNames; *name; name++)
      if (!writeOne(directory, *name))
         return false;
   return true;
}

bool DemoShapes::writeOne(const char* directory, const char* name)
{
   TSShape* shape = make(name);
   if (!shape)
   {
      Con::errorf("DemoShapes: no shape named %s", name);
      return false;
   }
   GBitmap* texture = makeTexture(name);
   bool ok = writeFile(directory, name, ".dts", [&](Stream& s) { return shape->write(s); }) &&
             writeFile(directory, name, ".png", [&](Stream& s) { return texture->writePNG(s); });
   if (ok && !std::strcmp(name, "windmill"))
      ok = writeFile(directory, "windmill_spin", ".dsq", [&](Stream& s) { return shape->exportSequences(s); });
   delete texture;
   delete shape;
   return ok;
}
