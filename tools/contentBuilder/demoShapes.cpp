// The demo shapes: geometry from a few primitives (boxes, prisms, a lumpy ball, a sail fan, a cloth
// grid) put together by TSShapeBuilder, textured from small painted atlases and animated by keys
// made from angle functions, so that every shape the demo uses is ours and made at build time.
#include "demoShapes.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>
#include <algorithm>
#include <functional>

#include "console/core/console.h"
#include "core/fileStream.h"
#include "dgl/gBitmap.h"
#include "ts/tsMaterialList.h"
#include "ts/tsShape.h"
#include "ts/tsShapeBuilder.h"

namespace
{
   typedef TSShapeBuilder::Mesh Mesh;

   constexpr F32 Tau = 6.2831853f;

   /// The part of a texture a box shows on each of its faces (an atlas holds several materials).
   struct UvRect
   {
      F32 u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 1.0f;
   };

   /// A box mesh of half extents around a centre, one material, as triangle strips per face
   /// (finer details) or one triangle list (coarse), with per-face normals.
   void addBoxGeometry(Mesh& mesh, const Point3F& centre, const Point3F& half, U32 material, bool strips,
                       const UvRect& uv = UvRect())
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
            mesh.texCoords.push_back(
               Point2F(uv.u0 + (uv.u1 - uv.u0) * (0.5f + 0.5f * c[0]), uv.v0 + (uv.v1 - uv.v0) * (0.5f + 0.5f * c[1])));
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

   /// A block with its coarser details sharing the finest one's arrays; each coarser detail leaves out
   /// one more face from the end (the bottom first) unless `keepFaces` is set.
   void addDetailedBox(TSShapeBuilder& b, const char* name, S32 node, S32 visible, const Point3F& centre,
                       const Point3F& half, U32 material, bool keepFaces = false)
   {
      const S32 object = b.addObject(name, node, visible);
      const S32 first = b.objects[object].firstMesh;
      addBoxGeometry(b.meshes[first], centre, half, material, true);
      for (S32 d = 1; d < visible; d++)
         shareCoarse(b.meshes[first + d], b.meshes[first], first, keepFaces ? 6u : U32(6 - d));
   }

   /// A block of `visible` details and a collision box of the same size, on one root node.
   TSShape* makeBlock(const char* name, S32 visible, const Point3F& centre, const Point3F& half,
                      bool keepFaces = false)
   {
      TSShapeBuilder b;
      const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
      addDetailedBox(b, name, root, visible, centre, half, 0, keepFaces);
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

   /// A key of a turn by `angles.x` about x, then `angles.y` about y, then `angles.z` about z (radians,
   /// counter-clockwise looking down the axis). Shapes store the inverse of a node's rotation, hence
   /// the negated vector part.
   QuaternionS16 turnKey(const Point3F& angles)
   {
      const F32 cx = std::cos(0.5f * angles.x), sx = std::sin(0.5f * angles.x);
      const F32 cy = std::cos(0.5f * angles.y), sy = std::sin(0.5f * angles.y);
      const F32 cz = std::cos(0.5f * angles.z), sz = std::sin(0.5f * angles.z);
      return TSShapeBuilder::packRotation(-(sx * cy * cz - cx * sy * sz), -(cx * sy * cz + sx * cy * sz),
                                          -(cx * cy * sz - sx * sy * cz), cx * cy * cz + sx * sy * sz);
   }

   /// How one node moves along a sequence, as functions of the fraction played (0 to 1): its turn
   /// (angles as turnKey takes them) and, when given, its place on its parent.
   struct Motion
   {
      S32 node;
      std::function<Point3F(F32)> turn;
      std::function<Point3F(F32)> place = nullptr;
   };

   /// The keys of a sequence just added, one per keyframe and node; a cyclic sequence's keys stop a
   /// step short of its end, which loops back to its first key.
   void addMotions(TSShapeBuilder& b, TSShape::Sequence& sequence, std::vector<Motion> motions)
   {
      // Keys are stored by node in ascending order, as the sets iterate.
      std::sort(motions.begin(), motions.end(), [](const Motion& a, const Motion& c) { return a.node < c.node; });
      const S32 keys = sequence.keyframeCount;
      const bool cyclic = (sequence.flags & TSShape::Sequence::SeqCyclic) != 0;
      auto fraction = [&](S32 k) { return cyclic ? F32(k) / F32(keys) : keys > 1 ? F32(k) / F32(keys - 1) : 0.0f; };
      for (const Motion& motion : motions)
         if (motion.turn)
         {
            sequence.rotationSet.set(U32(motion.node));
            for (S32 k = 0; k < keys; k++)
               b.keyRotations.push_back(turnKey(motion.turn(fraction(k))));
         }
      for (const Motion& motion : motions)
         if (motion.place)
         {
            sequence.translationSet.set(U32(motion.node));
            for (S32 k = 0; k < keys; k++)
               b.keyTranslations.push_back(motion.place(fraction(k)));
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

   /// One box of a part: centre and half extents on the part's node, and the atlas area it shows.
   struct Block
   {
      Point3F centre, half;
      UvRect uv;
   };

   /// A part of a figure or machine: an object of two details on `node`, the coarse one sharing the
   /// fine one's arrays and drawing its first `coarseBlocks` boxes (all of them when 0).
   /// A round body: a prism of `sides` faces about an axis through `centre` (0 x, 1 y, 2 z), its
   /// round face showing `side` of the texture and its two ends `ends`.
   struct Prism
   {
      Point3F centre;
      S32 axis;
      F32 radius, halfLength;
      UvRect side, ends;
      S32 sides = 8;
   };

   /// A triangle wound clockwise seen from the side its normal points to, as shapes draw front faces.
   void addTriangle(Mesh& mesh, const Point3F (&corners)[3], const Point2F (&uvs)[3], const Point3F& normal)
   {
      const Point3F turn = mCross(corners[1] - corners[0], corners[2] - corners[0]);
      const bool clockwise = mDot(turn, normal) < 0.0f;
      for (S32 k : { 0, clockwise ? 1 : 2, clockwise ? 2 : 1 })
      {
         mesh.indices.push_back(U16(mesh.vertices.size()));
         mesh.vertices.push_back(corners[k]);
         mesh.normals.push_back(normal);
         mesh.texCoords.push_back(uvs[k]);
      }
   }

   void addPrismGeometry(Mesh& mesh, const Prism& prism)
   {
      // Two axes across the prism's axis, and the axis itself.
      const Point3F axes[3] = { Point3F(1, 0, 0), Point3F(0, 1, 0), Point3F(0, 0, 1) };
      const Point3F along = axes[prism.axis], across = axes[(prism.axis + 1) % 3], up = axes[(prism.axis + 2) % 3];
      const U16 start = U16(mesh.indices.size());
      auto rim = [&](S32 i, F32 end)
      {
         const F32 a = F32(i) * Tau / F32(prism.sides);
         return prism.centre + across * (prism.radius * std::cos(a)) + up * (prism.radius * std::sin(a)) +
                along * (prism.halfLength * end);
      };
      auto mix = [](const UvRect& r, F32 u, F32 v)
      { return Point2F(r.u0 + (r.u1 - r.u0) * u, r.v0 + (r.v1 - r.v0) * v); };
      for (S32 i = 0; i < prism.sides; i++)
      {
         const F32 a = (F32(i) + 0.5f) * Tau / F32(prism.sides);
         const Point3F out = across * std::cos(a) + up * std::sin(a);
         const F32 u0 = F32(i) / F32(prism.sides), u1 = F32(i + 1) / F32(prism.sides);
         addTriangle(mesh, { rim(i, -1), rim(i + 1, -1), rim(i, 1) },
                     { mix(prism.side, u0, 0), mix(prism.side, u1, 0), mix(prism.side, u0, 1) }, out);
         addTriangle(mesh, { rim(i + 1, -1), rim(i + 1, 1), rim(i, 1) },
                     { mix(prism.side, u1, 0), mix(prism.side, u1, 1), mix(prism.side, u0, 1) }, out);
         for (const F32 end : { -1.0f, 1.0f })
         {
            const F32 a0 = F32(i) * Tau / F32(prism.sides), a1 = a0 + Tau / F32(prism.sides);
            addTriangle(mesh, { prism.centre + along * (prism.halfLength * end), rim(i, end), rim(i + 1, end) },
                        { mix(prism.ends, 0.5f, 0.5f),
                          mix(prism.ends, 0.5f + 0.5f * std::cos(a0), 0.5f + 0.5f * std::sin(a0)),
                          mix(prism.ends, 0.5f + 0.5f * std::cos(a1), 0.5f + 0.5f * std::sin(a1)) },
                        along * end);
         }
      }
      mesh.primitives.push_back({ start, U16(mesh.indices.size() - start), TSMesh::Primitive::Triangles | 0 });
      mesh.verticesPerFrame = S32(mesh.vertices.size());
   }

   /// A part of a figure or machine: an object of two details on `node`, its boxes then its prisms;
   /// the coarse detail shares the fine one's arrays and draws its first `coarseBlocks` boxes (all
   /// of it when 0).
   void addPart(TSShapeBuilder& b, const char* name, S32 node, std::initializer_list<Block> blocks,
                U32 coarseBlocks = 0, std::initializer_list<Prism> prisms = {})
   {
      const S32 object = b.addObject(name, node, 2);
      const S32 first = b.objects[object].firstMesh;
      for (const Block& block : blocks)
         addBoxGeometry(b.meshes[first], block.centre, block.half, 0, true, block.uv);
      for (const Prism& prism : prisms)
         addPrismGeometry(b.meshes[first], prism);
      const U32 keep = coarseBlocks ? 6 * coarseBlocks : U32(b.meshes[first].primitives.size());
      shareCoarse(b.meshes[first + 1], b.meshes[first], first, keep);
   }

   /// A quarter of a 64 x 64 atlas (column, row), a pixel in from its edges so that filtering
   /// never reaches the next one.
   UvRect quarter(S32 column, S32 row)
   {
      const F32 inset = 1.0f / 64.0f;
      return { 0.5f * F32(column) + inset, 0.5f * F32(row) + inset, 0.5f * F32(column + 1) - inset,
               0.5f * F32(row + 1) - inset };
   }

   // The player's atlas: skin, shirt, trousers, and leather for boots and hair.
   const UvRect Skin = quarter(0, 0), Shirt = quarter(1, 0), Trousers = quarter(0, 1), Leather = quarter(1, 1);

   /// The figure's joints; index 0 of a pair is the left one (-x), 1 the right.
   struct Figure
   {
      S32 root, pelvis, spine, spine1, spine2, neck, head;
      S32 upperArm[2], forearm[2], thigh[2], calf[2], foot[2];
   };

   // The figure's measures: it stands on the origin facing +y.
   constexpr F32 PelvisHeight = 1.1f;
   /// The pelvis above the seat in the seated pose.
   constexpr F32 SeatedPelvisHeight = 0.12f;
   constexpr F32 ShoulderWidth = 0.33f, ShoulderHeight = 0.15f, UpperArm = 0.36f, Forearm = 0.32f, Hand = 0.07f;
   constexpr F32 HipWidth = 0.13f, HipDrop = 0.05f, Thigh = 0.5f, Calf = 0.47f;
   // The aim: the right arm raised forward with the elbow a little bent, the hand before the chest.
   constexpr F32 AimShoulder = 1.0f, AimElbow = 0.5f;

   /// Where the right hand is in the aim, on the upper spine node (the weapon's mount point).
   Point3F aimingHand()
   {
      const F32 reach = Forearm + Hand;
      return Point3F(ShoulderWidth, UpperArm * std::sin(AimShoulder) + reach * std::sin(AimShoulder + AimElbow),
                     ShoulderHeight - UpperArm * std::cos(AimShoulder) - reach * std::cos(AimShoulder + AimElbow));
   }

   /// The skeleton, its clothes and skin, and the eye, camera and weapon nodes.
   Figure buildFigure(TSShapeBuilder& b)
   {
      Figure f;
      f.root = b.addNode("root", -1, Point3F(0, 0, 0));
      f.pelvis = b.addNode("Bip01 Pelvis", f.root, Point3F(0, 0, PelvisHeight));
      f.spine = b.addNode("Bip01 Spine", f.pelvis, Point3F(0, 0, 0.1f));
      f.spine1 = b.addNode("Bip01 Spine1", f.spine, Point3F(0, 0, 0.2f));
      f.spine2 = b.addNode("Bip01 Spine2", f.spine1, Point3F(0, 0, 0.2f));
      f.neck = b.addNode("Bip01 Neck", f.spine2, Point3F(0, 0, 0.22f));
      f.head = b.addNode("Bip01 Head", f.neck, Point3F(0, 0, 0.08f));
      // The eye at 2.2, where the first-person view has always been.
      b.addNode("eye", f.head, Point3F(0, 0.15f, 0.3f));
      b.addNode("cam", f.root, Point3F(0, -4.0f, 2.6f));
      // The weapon hangs on the chest where the aiming hand holds it, so that it stays level
      // whatever the arms do.
      b.addNode("mount0", f.spine2, aimingHand());
      const char* const sides[2][4] = { { "Bip01 L UpperArm", "Bip01 L Forearm", "Bip01 L Thigh", "Bip01 L Calf" },
                                        { "Bip01 R UpperArm", "Bip01 R Forearm", "Bip01 R Thigh", "Bip01 R Calf" } };
      const char* const feet[2] = { "Bip01 L Foot", "Bip01 R Foot" };
      for (S32 i = 0; i < 2; i++)
      {
         const F32 side = i ? 1.0f : -1.0f;
         f.upperArm[i] = b.addNode(sides[i][0], f.spine2, Point3F(side * ShoulderWidth, 0, ShoulderHeight));
         f.forearm[i] = b.addNode(sides[i][1], f.upperArm[i], Point3F(0, 0, -UpperArm));
         f.thigh[i] = b.addNode(sides[i][2], f.pelvis, Point3F(side * HipWidth, 0, -HipDrop));
         f.calf[i] = b.addNode(sides[i][3], f.thigh[i], Point3F(0, 0, -Thigh));
         f.foot[i] = b.addNode(feet[i], f.calf[i], Point3F(0, 0, -Calf));
      }

      addPart(b, "hips", f.pelvis, { { Point3F(0, 0, 0), Point3F(0.2f, 0.13f, 0.14f), Trousers } });
      addPart(b, "belly", f.spine1, { { Point3F(0, 0, 0), Point3F(0.21f, 0.13f, 0.14f), Shirt } });
      addPart(b, "chest", f.spine2, { { Point3F(0, 0, 0.06f), Point3F(0.26f, 0.14f, 0.17f), Shirt } });
      addPart(b, "neck", f.neck, { { Point3F(0, 0, 0.04f), Point3F(0.06f, 0.06f, 0.06f), Skin } });
      addPart(b, "head", f.head,
              { { Point3F(0, 0.01f, 0.17f), Point3F(0.13f, 0.14f, 0.15f), Skin },
                { Point3F(0, -0.02f, 0.29f), Point3F(0.14f, 0.14f, 0.06f), Leather },
                { Point3F(0, 0.16f, 0.15f), Point3F(0.03f, 0.03f, 0.04f), Skin },
                { Point3F(-0.055f, 0.142f, 0.2f), Point3F(0.025f, 0.004f, 0.015f), Leather },
                { Point3F(0.055f, 0.142f, 0.2f), Point3F(0.025f, 0.004f, 0.015f), Leather } },
              2);
      const char* const parts[2][5] = { { "upperArmL", "forearmL", "thighL", "calfL", "footL" },
                                        { "upperArmR", "forearmR", "thighR", "calfR", "footR" } };
      for (S32 i = 0; i < 2; i++)
      {
         addPart(b, parts[i][0], f.upperArm[i],
                 { { Point3F(0, 0, -0.5f * UpperArm), Point3F(0.075f, 0.075f, 0.5f * UpperArm + 0.03f), Shirt } });
         addPart(b, parts[i][1], f.forearm[i],
                 { { Point3F(0, 0, -0.5f * Forearm), Point3F(0.06f, 0.06f, 0.5f * Forearm), Skin },
                   { Point3F(0, 0.01f, -Forearm - Hand), Point3F(0.045f, 0.06f, Hand), Skin } });
         addPart(b, parts[i][2], f.thigh[i],
                 { { Point3F(0, 0, -0.5f * Thigh), Point3F(0.095f, 0.1f, 0.5f * Thigh + 0.02f), Trousers } });
         addPart(b, parts[i][3], f.calf[i],
                 { { Point3F(0, 0, -0.5f * Calf), Point3F(0.08f, 0.085f, 0.5f * Calf), Trousers } });
         // The boot: its sole on the ground under the ankle, its toe forward.
         const F32 ankle = PelvisHeight - HipDrop - Thigh - Calf;
         addPart(b, parts[i][4], f.foot[i],
                 { { Point3F(0, 0.05f, -0.5f * ankle), Point3F(0.085f, 0.15f, 0.5f * ankle), Leather },
                   { Point3F(0, -0.01f, 0.08f), Point3F(0.085f, 0.095f, 0.09f), Leather } },
                 1);
      }
      addCollision(b, f.root, 2, Point3F(0, 0, 1.15f), Point3F(0.5f, 0.5f, 1.15f));
      b.addSubshape();
      addDetails(b, 2);
      return f;
   }

   /// A turn held through the whole sequence.
   std::function<Point3F(F32)> held(const Point3F& angles)
   {
      return [angles](F32) { return angles; };
   }

   /// A turn from `from` to `to` along the sequence, easing in and out.
   std::function<Point3F(F32)> eased(const Point3F& from, const Point3F& to)
   {
      return [from, to](F32 t)
      {
         const F32 s = t * t * (3.0f - 2.0f * t);
         return from + (to - from) * s;
      };
   }

   /// The legs and arms of a stride over one cycle: the legs swing about `axis` (x for forward
   /// strides, y for side steps) by `legSwing`, the knees bend on the leg's way forward and the
   /// arms swing against the legs by `armSwing`. `direction` -1 plays the stride backwards. The left
   /// leg is furthest out a quarter into the cycle, when its foot comes down.
   std::vector<Motion> stride(const Figure& f, bool sideways, F32 legSwing, F32 armSwing, F32 direction)
   {
      std::vector<Motion> motions;
      for (S32 i = 0; i < 2; i++)
      {
         // The right side runs half a cycle behind the left.
         const F32 phase = i ? 0.5f : 0.0f;
         auto swing = [=](F32 t) { return std::sin(Tau * (direction * t + phase)); };
         // The knee bends while the leg comes forward (the swing rising), straight as the foot lands.
         auto knee = [=](F32 t)
         { return 0.15f + 0.9f * std::max(0.0f, std::cos(Tau * (direction * t + phase)) * direction); };
         // Side steps spread the legs outward: the left leg out to -x, the right to +x.
         const F32 outward = i ? -1.0f : 1.0f;
         motions.push_back({ f.thigh[i], [=](F32 t)
                             {
                                return sideways ? Point3F(0.1f, outward * legSwing * std::max(0.0f, swing(t)), 0)
                                                : Point3F(legSwing * swing(t), 0, 0);
                             } });
         motions.push_back({ f.calf[i], [=](F32 t) { return Point3F(-knee(t) * (sideways ? 0.3f : 1.0f), 0, 0); } });
         motions.push_back({ f.foot[i], [=](F32 t) { return Point3F(sideways ? 0.0f : 0.3f * knee(t), 0, 0); } });
         motions.push_back({ f.upperArm[i], [=](F32 t) { return Point3F(-armSwing * swing(t), outward * 0.1f, 0); } });
         motions.push_back({ f.forearm[i], held(Point3F(0.6f, 0, 0)) });
      }
      return motions;
   }

   /// The player's sequences, in the order the shape keeps them.
   void addPlayerSequences(TSShapeBuilder& b, const Figure& f)
   {
      // Idle: the chest rises and falls, the arms hang a little away from the body.
      addMotions(b, addSequence(b, "root", 4, 1.0f, true),
                 { { f.spine, [](F32 t) { return Point3F(0.03f * std::sin(Tau * t), 0, 0); } },
                   { f.upperArm[0], [](F32 t) { return Point3F(0.02f * std::sin(Tau * t), 0.08f, 0); } },
                   { f.upperArm[1], [](F32 t) { return Point3F(0.02f * std::sin(Tau * t), -0.08f, 0); } },
                   { f.forearm[0], held(Point3F(0.15f, 0, 0)) },
                   { f.forearm[1], held(Point3F(0.15f, 0, 0)) } });

      // Running forward: long strides, the body leaning into them and bobbing twice a cycle.
      {
         std::vector<Motion> motions = stride(f, false, 0.75f, 0.7f, 1.0f);
         motions.push_back({ f.spine, held(Point3F(-0.2f, 0, 0)) });
         motions.push_back({ f.pelvis, [](F32 t) { return Point3F(0, 0, 0.08f * std::sin(Tau * t)); },
                             [](F32 t)
                             { return Point3F(0, 0, PelvisHeight - 0.06f * std::fabs(std::cos(Tau * t))); } });
         TSShape::Sequence& run = addSequence(b, "run", 8, 0.8f, true, Point3F(0, 6.4f, 0));
         addFootsteps(b, run);
         addMotions(b, run, motions);
      }
      // Backwards: the same stride played the other way, shorter, upright.
      {
         std::vector<Motion> motions = stride(f, false, 0.45f, 0.35f, -1.0f);
         motions.push_back({ f.spine, held(Point3F(0.08f, 0, 0)) });
         TSShape::Sequence& back = addSequence(b, "back", 8, 0.8f, true, Point3F(0, -4.8f, 0));
         addFootsteps(b, back);
         addMotions(b, back, motions);
      }
      // Side steps to the left, the legs opening and closing.
      {
         std::vector<Motion> motions = stride(f, true, 0.45f, 0.2f, 1.0f);
         motions.push_back({ f.pelvis, [](F32 t) { return Point3F(0, 0.06f * std::sin(Tau * t), 0); } });
         TSShape::Sequence& side = addSequence(b, "side", 8, 0.8f, true, Point3F(-4.8f, 0, 0));
         addFootsteps(b, side);
         addMotions(b, side, motions);
      }
      // Falling: the arms thrown out and the legs kicking.
      addMotions(b, addSequence(b, "fall", 4, 1.0f, true),
                 { { f.upperArm[0], [](F32 t) { return Point3F(0.3f, 1.3f + 0.2f * std::sin(Tau * t), 0); } },
                   { f.upperArm[1], [](F32 t) { return Point3F(0.3f, -1.3f - 0.2f * std::sin(Tau * t), 0); } },
                   { f.forearm[0], held(Point3F(0.4f, 0, 0)) },
                   { f.forearm[1], held(Point3F(0.4f, 0, 0)) },
                   { f.thigh[0], [](F32 t) { return Point3F(0.4f + 0.3f * std::sin(Tau * t), 0, 0); } },
                   { f.thigh[1], [](F32 t) { return Point3F(0.4f - 0.3f * std::sin(Tau * t), 0, 0); } },
                   { f.calf[0], held(Point3F(-0.7f, 0, 0)) },
                   { f.calf[1], held(Point3F(-0.5f, 0, 0)) } });
      // The jumps: from a crouch the body stretches, the arms swinging up; a running jump leads
      // with one knee.
      auto takeOff = [&](const char* name, F32 knee)
      {
         addMotions(b, addSequence(b, name, 4, 0.5f, false),
                    { { f.pelvis, nullptr, eased(Point3F(0, 0, PelvisHeight - 0.25f), Point3F(0, 0, PelvisHeight)) },
                      { f.spine, eased(Point3F(-0.4f, 0, 0), Point3F(0.05f, 0, 0)) },
                      { f.thigh[0], eased(Point3F(0.9f, 0, 0), Point3F(knee, 0, 0)) },
                      { f.thigh[1], eased(Point3F(0.9f, 0, 0), Point3F(-0.1f, 0, 0)) },
                      { f.calf[0], eased(Point3F(-1.3f, 0, 0), Point3F(-1.4f * knee, 0, 0)) },
                      { f.calf[1], eased(Point3F(-1.3f, 0, 0), Point3F(-0.1f, 0, 0)) },
                      { f.foot[0], eased(Point3F(0.4f, 0, 0), Point3F(-0.2f, 0, 0)) },
                      { f.foot[1], eased(Point3F(0.4f, 0, 0), Point3F(-0.4f, 0, 0)) },
                      { f.upperArm[0], eased(Point3F(-0.6f, 0, 0), Point3F(2.2f, 0.2f, 0)) },
                      { f.upperArm[1], eased(Point3F(-0.6f, 0, 0), Point3F(2.2f, -0.2f, 0)) } });
      };
      takeOff("jump", 1.2f);
      takeOff("standjump", 0.1f);
      // Landing: the knees give and the body sinks, then rises again.
      {
         auto dip = [](F32 t) { return std::sin(3.1415927f * std::min(1.0f, t * 1.3f)); };
         addMotions(b, addSequence(b, "land", 5, 0.4f, false),
                    { { f.pelvis, nullptr, [=](F32 t) { return Point3F(0, 0, PelvisHeight - 0.3f * dip(t)); } },
                      { f.spine, [=](F32 t) { return Point3F(-0.5f * dip(t), 0, 0); } },
                      { f.thigh[0], [=](F32 t) { return Point3F(1.0f * dip(t), 0, 0); } },
                      { f.thigh[1], [=](F32 t) { return Point3F(1.0f * dip(t), 0, 0); } },
                      { f.calf[0], [=](F32 t) { return Point3F(-1.6f * dip(t), 0, 0); } },
                      { f.calf[1], [=](F32 t) { return Point3F(-1.6f * dip(t), 0, 0); } },
                      { f.foot[0], [=](F32 t) { return Point3F(0.6f * dip(t), 0, 0); } },
                      { f.foot[1], [=](F32 t) { return Point3F(0.6f * dip(t), 0, 0); } } });
      }
      // Pitch -80 to +80 degrees along the sequence: the upper body bends with it and the right arm
      // holds the weapon forward, its hand on the mount point.
      addMotions(b, addSequence(b, "look", 5, 1.0f, false),
                 { { f.spine2, eased(Point3F(1.3962634f, 0, 0), Point3F(-1.3962634f, 0, 0)) },
                   { f.upperArm[1], held(Point3F(AimShoulder, 0, 0)) },
                   { f.forearm[1], held(Point3F(AimElbow, 0, 0)) } });
      // The linear turn the head threads place by: a pitch of the head, a yaw of the neck.
      auto linear = [](const Point3F& from, const Point3F& to)
      { return [=](F32 t) { return from + (to - from) * t; }; };
      addMotions(b, addSequence(b, "head", 5, 1.0f, false),
                 { { f.head, linear(Point3F(1.3962634f, 0, 0), Point3F(-1.3962634f, 0, 0)) } });
      addMotions(b, addSequence(b, "headside", 5, 1.0f, false),
                 { { f.neck, linear(Point3F(0, 0, 1.5f), Point3F(0, 0, -1.5f)) } });
      // The recoils kick the middle of the back and settle, so that at rest (either end) they hold
      // it straight: nothing else moves that node, whose thread is there all the time.
      const char* const recoils[] = { "light_recoil", "medium_recoil", "heavy_recoil" };
      for (S32 i = 0; i < 3; i++)
      {
         const F32 kick = 0.1f * F32(i + 1);
         addMotions(b, addSequence(b, recoils[i], 3, 0.3f, false),
                    { { f.spine1, [=](F32 t) { return Point3F(kick * std::sin(3.1415927f * t), 0, 0); } } });
      }
      // Two deaths: the first topples backwards, sliding back as it falls; the second crumples onto
      // its right side. The pelvis comes down to lie on the ground. They outrank the aim, whose
      // thread comes first and would otherwise hold the right arm up as the body falls.
      TSShape::Sequence& death1 = addSequence(b, "death1", 6, 1.2f, false, Point3F(0, -1.0f, 0));
      death1.priority = 1;
      addMotions(b, death1,
                 { { f.pelvis, eased(Point3F(0, 0, 0), Point3F(1.5f, 0, 0)),
                     eased(Point3F(0, 0, PelvisHeight), Point3F(0, 0, 0.2f)) },
                   { f.spine, eased(Point3F(0, 0, 0), Point3F(0.1f, 0, 0)) },
                   { f.thigh[0], [](F32 t) { return Point3F(0.9f * std::sin(3.1415927f * t), 0, 0); } },
                   { f.thigh[1], [](F32 t) { return Point3F(0.6f * std::sin(3.1415927f * t), 0, 0); } },
                   { f.calf[0], [](F32 t) { return Point3F(-1.4f * std::sin(3.1415927f * t), 0, 0); } },
                   { f.calf[1], [](F32 t) { return Point3F(-1.0f * std::sin(3.1415927f * t), 0, 0); } },
                   { f.upperArm[0], eased(Point3F(0, 0, 0), Point3F(2.4f, 0.8f, 0)) },
                   { f.upperArm[1], eased(Point3F(0, 0, 0), Point3F(2.4f, -0.8f, 0)) } });
      TSShape::Sequence& death2 = addSequence(b, "Death2", 6, 1.2f, false);
      death2.priority = 1;
      addMotions(b, death2,
                 { { f.pelvis, eased(Point3F(0, 0, 0), Point3F(0, 1.5f, 0.3f)),
                     eased(Point3F(0, 0, PelvisHeight), Point3F(0, 0, 0.2f)) },
                   { f.spine, eased(Point3F(0, 0, 0), Point3F(-0.3f, 0, 0)) },
                   { f.thigh[0], eased(Point3F(0, 0, 0), Point3F(0.8f, 0, 0)) },
                   { f.thigh[1], eased(Point3F(0, 0, 0), Point3F(0.3f, 0, 0)) },
                   { f.calf[0], eased(Point3F(0, 0, 0), Point3F(-1.2f, 0, 0)) },
                   { f.calf[1], eased(Point3F(0, 0, 0), Point3F(-0.4f, 0, 0)) },
                   { f.upperArm[0], eased(Point3F(0, 0, 0), Point3F(0.6f, 0, 0)) },
                   { f.upperArm[1], eased(Point3F(0, 0, 0), Point3F(1.4f, 0, 0)) } });
      // Seated (in a vehicle): the seat at the origin, which a rider's mount node places on the
      // vehicle's seat; thighs forward, shins down.
      addMotions(b, addSequence(b, "sitting", 2, 1.0f, true),
                 { { f.pelvis, nullptr, held(Point3F(0, 0, SeatedPelvisHeight)) },
                   { f.thigh[0], held(Point3F(1.5f, 0, 0)) },
                   { f.thigh[1], held(Point3F(1.5f, 0, 0)) },
                   { f.calf[0], held(Point3F(-1.4f, 0, 0)) },
                   { f.calf[1], held(Point3F(-1.4f, 0, 0)) },
                   { f.upperArm[0], held(Point3F(0.8f, 0, 0)) },
                   { f.forearm[0], held(Point3F(0.6f, 0, 0)) } });
      // The script action: both arms up, waving.
      addMotions(b, addSequence(b, "celebrate", 8, 2.0f, false),
                 { { f.upperArm[0], [](F32 t) { return Point3F(0, 2.6f + 0.3f * std::sin(2.0f * Tau * t), 0); } },
                   { f.upperArm[1], [](F32 t) { return Point3F(0, -2.6f - 0.3f * std::sin(2.0f * Tau * t), 0); } },
                   { f.spine, [](F32 t) { return Point3F(0.15f * std::sin(3.1415927f * t), 0, 0); } } });
      // Swimming: the body lies forward in the water, the arms pull round in turn and the legs kick.
      {
         std::vector<Motion> motions;
         motions.push_back(
            { f.pelvis, held(Point3F(-1.3f, 0, 0)), [](F32) { return Point3F(0, 0, PelvisHeight - 0.2f); } });
         for (S32 i = 0; i < 2; i++)
         {
            const F32 phase = i ? 0.5f : 0.0f;
            motions.push_back({ f.upperArm[i], [=](F32 t) { return Point3F(Tau * (t + phase), 0, 0); } });
            motions.push_back(
               { f.forearm[i], [=](F32 t) { return Point3F(0.3f + 0.3f * std::sin(Tau * (t + phase)), 0, 0); } });
            motions.push_back(
               { f.thigh[i], [=](F32 t) { return Point3F(0.25f * std::sin(2.0f * Tau * (t + phase)), 0, 0); } });
            motions.push_back({ f.calf[i], held(Point3F(-0.2f, 0, 0)) });
            motions.push_back({ f.foot[i], held(Point3F(-0.8f, 0, 0)) });
         }
         addMotions(b, addSequence(b, "swim", 8, 1.4f, true), motions);
      }
   }

   // The player: a figure 2.3 units tall of head, chest, arms and legs on the six spine nodes the
   // player looks up, with its eye, its third-person camera point and the weapon's mount by the
   // right hand; the eight table sequences with ground motion in run (+y), back (-y) and side (-x),
   // look and head poses, recoils, two deaths, a seated pose, a script action and a swim.
   TSShape* makePlayer()
   {
      TSShapeBuilder b;
      const Figure figure = buildFigure(b);
      addPlayerSequences(b, figure);
      return b.build(oneMaterial("player"));
   }

   // Blocks that stand in the light keep every face at their coarse details, as the crate does: their
   // shadows are drawn from a coarse detail and cast only through the faces turned away from the light.
   TSShape* makeBox()
   {
      return makeBlock("box", 3, Point3F(0, 0, 0.5f), Point3F(0.5f, 0.5f, 0.5f), true);
   }

   TSShape* makeHealthPack()
   {
      return makeBlock("healthPack", 2, Point3F(0, 0, 0.3f), Point3F(0.4f, 0.3f, 0.3f), true);
   }

   // The crate's shadow is drawn from its coarse detail, and a one-sided mesh casts only through
   // faces turned away from the light: the bottom stays, so that the whole box casts.
   TSShape* makeCrate()
   {
      return makeBlock("crate", 2, Point3F(0, 0, 0.6f), Point3F(0.8f, 0.6f, 0.6f), true);
   }

   // A rigid shape turns about its origin, so this crate has its origin at its centre.
   TSShape* makeRigidCrate()
   {
      return makeBlock("rigidCrate", 2, Point3F(0, 0, 0), Point3F(0.5f, 0.5f, 0.5f), true);
   }

   // A vehicle's body: a low hull with a seat on top, the driver's eye and a camera node behind it.
   TSShape* makeVehicleBody()
   {
      return makeMountedBlock(
         "vehicleBody", Point3F(0, 0, 0), Point3F(1.0f, 2.0f, 0.5f),
         { { "mount0", Point3F(0, 0, 0.5f) }, { "eye", Point3F(0, 0.2f, 1.4f) }, { "cam", Point3F(0, -0.5f, 1.5f) } });
   }

   /// A non-cyclic sequence of one second moving nodes through translation keyframes
   /// (`keys[node][k]`, the same count for every node).
   void addSlide(TSShapeBuilder& b, const char* name,
                 std::initializer_list<std::pair<S32, std::initializer_list<Point3F>>> keys)
   {
      TSShape::Sequence sequence;
      sequence.nameIndex = b.name(name);
      sequence.duration = 1.0f;
      sequence.baseTranslation = S32(b.keyTranslations.size());
      for (const auto& [node, points] : keys)
      {
         sequence.translationSet.set(U32(node));
         sequence.keyframeCount = S32(points.size());
      }
      // Keys are stored by node in ascending order, as the set iterates.
      std::vector<std::pair<S32, std::initializer_list<Point3F>>> sorted(keys);
      std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& c) { return a.first < c.first; });
      for (const auto& entry : sorted)
         for (const Point3F& p : entry.second)
            b.keyTranslations.push_back(p);
      b.sequences.push_back(sequence);
   }

   /// A non-cyclic sequence of one second turning nodes about z from -angle to +angle over three keys
   /// (position 0.5 is the rest pose).
   void addSwing(TSShapeBuilder& b, const char* name, std::initializer_list<S32> nodes, F32 angle)
   {
      TSShape::Sequence sequence;
      sequence.nameIndex = b.name(name);
      sequence.duration = 1.0f;
      sequence.keyframeCount = 3;
      sequence.baseRotation = S32(b.keyRotations.size());
      std::vector<S32> sorted(nodes);
      std::sort(sorted.begin(), sorted.end());
      for (S32 node : sorted)
      {
         sequence.rotationSet.set(U32(node));
         for (F32 a : { -angle, 0.0f, angle })
            b.keyRotations.push_back(TSShapeBuilder::packRotation(0.0f, 0.0f, std::sin(a * 0.5f), std::cos(a * 0.5f)));
      }
      b.sequences.push_back(sequence);
   }

   /// A vehicle hull of half extents `half` centred on its origin with the rider's nodes: "mount0"
   /// on the seat (where the seated rider's seat goes).
   struct HullNodes
   {
      TSShapeBuilder b;
      S32 root;
      HullNodes(const Point3F& half, const Point3F& seat)
      {
         root = b.addNode("root", -1, Point3F(0, 0, 0));
         b.addNode("mount0", root, seat);
         b.addNode("eye", root, Point3F(0, 0.2f, half.z + 0.9f));
         b.addNode("cam", root, Point3F(0, -0.5f, half.z + 1.0f));
      }
      /// The shape with the body's parts given (on the root) and a collision box of the hull's size.
      TSShape* finish(const char* name, const Point3F& half, std::initializer_list<Block> body,
                      std::initializer_list<Prism> round = {})
      {
         addPart(b, name, root, body, 0, round);
         addCollision(b, root, 2, Point3F(0, 0, 0), half);
         b.addSubshape();
         addDetails(b, 2);
         return b.build(oneMaterial(name));
      }
   };

   // A machine's atlas: painted panels, glass, bare metal, and two accents (lamps, rubber, trim)
   // side by side in the last quarter.
   const UvRect Paint = quarter(0, 0), Glass = quarter(1, 0), Metal = quarter(0, 1);
   const UvRect AccentA = { 0.5f + 1.0f / 64.0f, 0.5f + 1.0f / 64.0f, 0.75f - 1.0f / 64.0f, 1.0f - 1.0f / 64.0f };
   const UvRect AccentB = { 0.75f + 1.0f / 64.0f, 0.5f + 1.0f / 64.0f, 1.0f - 1.0f / 64.0f, 1.0f - 1.0f / 64.0f };

   // The car: the vehicle body's hull on four hubs, two mirrored pairs with the front at +y. Each
   // spring sequence lowers its hub by the travel; "steering" swings the front hubs from full right
   // (0) through straight (0.5) to full left (1); "brakelight" slides its lamp node.
   TSShape* makeCar()
   {
      const Point3F half(1.0f, 2.0f, 0.5f);
      // The seat: on the tub, before the seat back.
      HullNodes hull(half, Point3F(0, -0.22f, 0.16f));
      TSShapeBuilder& b = hull.b;
      constexpr F32 Travel = 0.5f;
      const Point3F hubs[4] = {
         { -1.1f, 1.3f, -0.3f }, { 1.1f, 1.3f, -0.3f }, { -1.1f, -1.3f, -0.3f }, { 1.1f, -1.3f, -0.3f }
      };
      S32 hubNodes[4];
      for (S32 i = 0; i < 4; i++)
      {
         char name[8];
         std::snprintf(name, sizeof(name), "hub%d", i);
         hubNodes[i] = b.addNode(name, hull.root, hubs[i]);
      }
      const S32 lamp = b.addNode("brakeLamp", hull.root, Point3F(0, -half.y, 0));
      for (S32 i = 0; i < 4; i++)
      {
         char name[10];
         std::snprintf(name, sizeof(name), "spring%d", i);
         addSlide(b, name, { { hubNodes[i], { hubs[i], hubs[i] - Point3F(0, 0, Travel) } } });
      }
      addSwing(b, "steering", { hubNodes[0], hubNodes[1] }, 0.5f);
      addSlide(b, "brakelight", { { lamp, { Point3F(0, -half.y, 0), Point3F(0, -half.y - 0.05f, 0) } } });
      // An open buggy inside the hull's box (its size sets the car's inertia): a low tub, the bonnet
      // before the windscreen, the seat, a raised rear deck, bumpers, head lamps (AccentA) and tail
      // lamps (AccentB).
      return hull.finish("car", half,
                         { { Point3F(0, 0, -0.12f), Point3F(0.95f, 1.95f, 0.28f), Paint },
                           { Point3F(0, 1.15f, 0.22f), Point3F(0.9f, 0.78f, 0.08f), Paint },
                           { Point3F(0, 0.34f, 0.33f), Point3F(0.85f, 0.03f, 0.17f), Glass },
                           { Point3F(0, -1.45f, 0.22f), Point3F(0.9f, 0.5f, 0.08f), Paint },
                           { Point3F(0, -0.5f, 0.3f), Point3F(0.6f, 0.1f, 0.2f), Metal },
                           { Point3F(-0.92f, 0, 0.2f), Point3F(0.05f, 1.2f, 0.06f), Metal },
                           { Point3F(0.92f, 0, 0.2f), Point3F(0.05f, 1.2f, 0.06f), Metal },
                           { Point3F(0, 1.96f, -0.25f), Point3F(0.98f, 0.04f, 0.09f), Metal },
                           { Point3F(0, -1.96f, -0.25f), Point3F(0.98f, 0.04f, 0.09f), Metal },
                           { Point3F(-0.6f, 1.96f, 0.05f), Point3F(0.16f, 0.02f, 0.07f), AccentA },
                           { Point3F(0.6f, 1.96f, 0.05f), Point3F(0.16f, 0.02f, 0.07f), AccentA },
                           { Point3F(-0.7f, -1.96f, 0.05f), Point3F(0.14f, 0.02f, 0.06f), AccentB },
                           { Point3F(0.7f, -1.96f, 0.05f), Point3F(0.14f, 0.02f, 0.06f), AccentB } });
   }

   // A tire: its axle along y, its radius 0.4 (half its height), 0.3 wide: a rubber tread round a
   // grey hub.
   TSShape* makeTire()
   {
      TSShapeBuilder b;
      const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
      const UvRect tread = { 1.0f / 64.0f, 1.0f / 64.0f, 1.0f - 1.0f / 64.0f, 0.5f - 1.0f / 64.0f };
      const UvRect hub = { 1.0f / 64.0f, 0.5f + 1.0f / 64.0f, 1.0f - 1.0f / 64.0f, 1.0f - 1.0f / 64.0f };
      addPart(b, "tire", root, {}, 0, { { Point3F(0, 0, 0), 1, 0.4f, 0.15f, tread, hub, 12 } });
      addCollision(b, root, 2, Point3F(0, 0, 0), Point3F(0.4f, 0.15f, 0.4f));
      b.addSubshape();
      addDetails(b, 2);
      return b.build(oneMaterial("tire"));
   }

   // The flyer: a flat hull with forward, backward and downward jets, four contrail points at its
   // wing tips and the nozzles' activation and maintain sequences.
   TSShape* makeFlyer()
   {
      const Point3F half(1.5f, 2.5f, 0.4f);
      // The seat: on the fuselage, under the canopy.
      HullNodes hull(half, Point3F(0, 0.45f, 0.35f));
      TSShapeBuilder& b = hull.b;
      const S32 back0 = b.addNode("JetNozzle0", hull.root, Point3F(-0.5f, -half.y, 0));
      const S32 back1 = b.addNode("JetNozzle1", hull.root, Point3F(0.5f, -half.y, 0));
      b.addNode("JetNozzleX", hull.root, Point3F(0, half.y, 0));
      const S32 bot0 = b.addNode("JetNozzle2", hull.root, Point3F(-0.8f, 0, -half.z));
      const S32 bot1 = b.addNode("JetNozzle3", hull.root, Point3F(0.8f, 0, -half.z));
      for (S32 i = 0; i < 4; i++)
      {
         char name[10];
         std::snprintf(name, sizeof(name), "contrail%d", i);
         b.addNode(name, hull.root, Point3F(i < 2 ? -half.x : half.x, i % 2 ? -1.0f : 1.0f, 0));
      }
      addSwing(b, "activateBack", { back0, back1 }, 0.3f);
      addSwing(b, "maintainBack", { back0, back1 }, 0.1f);
      addSwing(b, "activateBot", { bot0, bot1 }, 0.3f);
      addSwing(b, "maintainBot", { bot0, bot1 }, 0.1f);
      // A fuselage with its canopy over the seat, wings out to the contrail points with trim on the
      // tips (AccentA), a tail fin and plane, two jet pods at the back and lift jets underneath.
      return hull.finish("flyer", half,
                         { { Point3F(0, 0.1f, 0), Point3F(0.5f, 2.3f, 0.35f), Paint },
                           { Point3F(0, 2.55f, -0.05f), Point3F(0.34f, 0.3f, 0.22f), Paint },
                           { Point3F(0, 0.9f, 0.48f), Point3F(0.36f, 0.75f, 0.16f), Glass },
                           { Point3F(0, -0.4f, -0.05f), Point3F(1.45f, 0.7f, 0.05f), Paint },
                           { Point3F(-1.45f, -0.4f, -0.05f), Point3F(0.06f, 0.72f, 0.07f), AccentA },
                           { Point3F(1.45f, -0.4f, -0.05f), Point3F(0.06f, 0.72f, 0.07f), AccentA },
                           { Point3F(0, -2.05f, 0.7f), Point3F(0.05f, 0.4f, 0.38f), Paint },
                           { Point3F(0, -2.2f, 0.2f), Point3F(0.85f, 0.28f, 0.04f), Paint },
                           { Point3F(-0.8f, 0, -0.36f), Point3F(0.18f, 0.18f, 0.06f), Metal },
                           { Point3F(0.8f, 0, -0.36f), Point3F(0.18f, 0.18f, 0.06f), Metal } },
                         { { Point3F(-0.5f, -2.0f, 0), 1, 0.24f, 0.5f, Metal, AccentB },
                           { Point3F(0.5f, -2.0f, 0), 1, 0.24f, 0.5f, Metal, AccentB } });
   }

   // The hovercraft: a wide low hull with its jets and the back nozzle's two sequences.
   TSShape* makeHovercraft()
   {
      const Point3F half(1.2f, 2.2f, 0.4f);
      // The seat: on the cockpit, behind the windscreen.
      HullNodes hull(half, Point3F(0, 0.35f, 0.22f));
      TSShapeBuilder& b = hull.b;
      const S32 back0 = b.addNode("JetNozzle0", hull.root, Point3F(-0.5f, -half.y, 0));
      const S32 back1 = b.addNode("JetNozzle1", hull.root, Point3F(0.5f, -half.y, 0));
      b.addNode("JetNozzleX", hull.root, Point3F(0, half.y, 0));
      b.addNode("JetNozzle2", hull.root, Point3F(-0.8f, 0, -half.z));
      b.addNode("JetNozzle3", hull.root, Point3F(0.8f, 0, -half.z));
      addSwing(b, "activateBack", { back0, back1 }, 0.3f);
      addSwing(b, "maintainBack", { back0, back1 }, 0.1f);
      // Inside the hull's box (its ends and middle height place the hover springs): a deck on its
      // rubber skirt (AccentA), a cockpit with its windscreen forward, two ducted fans at the back
      // with their blades (AccentB) and a rudder behind each.
      return hull.finish("hovercraft", half,
                         { { Point3F(0, 0, -0.27f), Point3F(1.2f, 2.2f, 0.13f), AccentA },
                           { Point3F(0, 0, -0.08f), Point3F(1.05f, 2.05f, 0.08f), Paint },
                           { Point3F(0, 0.75f, 0.1f), Point3F(0.7f, 0.7f, 0.12f), Paint },
                           { Point3F(0, 1.4f, 0.2f), Point3F(0.65f, 0.05f, 0.2f), Glass },
                           { Point3F(-0.6f, -1.93f, 0.14f), Point3F(0.22f, 0.02f, 0.04f), AccentB },
                           { Point3F(-0.6f, -1.93f, 0.14f), Point3F(0.04f, 0.02f, 0.22f), AccentB },
                           { Point3F(0.6f, -1.93f, 0.14f), Point3F(0.22f, 0.02f, 0.04f), AccentB },
                           { Point3F(0.6f, -1.93f, 0.14f), Point3F(0.04f, 0.02f, 0.22f), AccentB },
                           { Point3F(-0.6f, -2.12f, 0.14f), Point3F(0.03f, 0.08f, 0.24f), Paint },
                           { Point3F(0.6f, -2.12f, 0.14f), Point3F(0.03f, 0.08f, 0.24f), Paint } },
                         { { Point3F(-0.6f, -1.8f, 0.14f), 1, 0.26f, 0.11f, Metal, Metal, 10 },
                           { Point3F(0.6f, -1.8f, 0.14f), 1, 0.26f, 0.11f, Metal, Metal, 10 } });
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
      // The cloth's bones, a chain from the pole outward, a third of the cloth's width apart.
      constexpr S32 Bones = 3;
      constexpr F32 Width = 2.0f, Top = 3.0f, Height = 1.0f, Spacing = Width / F32(Bones);
      S32 bones[Bones];
      bones[0] = b.addNode("clothInner", pole, Point3F(0.0f, 0.0f, Top));
      bones[1] = b.addNode("clothOuter", bones[0], Point3F(Spacing, 0.0f, 0.0f));
      bones[2] = b.addNode("clothTip", bones[1], Point3F(Spacing, 0.0f, 0.0f));
      addDetailedBox(b, "pole", pole, 2, Point3F(0, 0, 1.75f), Point3F(0.05f, 0.05f, 1.75f), 0);

      // The cloth: a 7 x 5 grid from the pole outward, each vertex shared between the two bones
      // either side of it by its distance from them (the last third held by the tip bone alone);
      // drawn from both sides, so the grid comes twice, its front copy facing -y and its back +y.
      const S32 cloth = b.addObject("cloth", root, 2);
      const S32 first = b.objects[cloth].firstMesh;
      Mesh& skin = b.meshes[first];
      skin.type = TSMesh::SkinMeshType;
      const S32 columns = 7, rows = 5, side = columns * rows;
      for (const F32 facing : { -1.0f, 1.0f })
         for (S32 r = 0; r < rows; r++)
            for (S32 c = 0; c < columns; c++)
            {
               const F32 x = Width * F32(c) / F32(columns - 1);
               skin.initialVertices.push_back(Point3F(x, 0.0f, Top - Height * F32(r) / F32(rows - 1)));
               skin.initialNormals.push_back(Point3F(0, facing, 0));
               skin.texCoords.push_back(Point2F(x / Width, F32(r) / F32(rows - 1)));
               const S32 v = S32(skin.initialVertices.size() - 1);
               const S32 nearBone = std::min(S32(x / Spacing), Bones - 1);
               const F32 w = nearBone + 1 < Bones ? x / Spacing - F32(nearBone) : 0.0f;
               skin.vertexIndices.push_back(v);
               skin.boneIndices.push_back(nearBone);
               skin.weights.push_back(1.0f - w);
               if (w > 0.0f)
               {
                  skin.vertexIndices.push_back(v);
                  skin.boneIndices.push_back(nearBone + 1);
                  skin.weights.push_back(w);
               }
            }
      for (S32 i = 0; i < Bones; i++)
      {
         MatrixF toBone(true);
         toBone.setPosition(Point3F(-Spacing * F32(i), 0.0f, -Top));
         skin.initialTransforms.push_back(toBone);
         skin.nodeIndices.push_back(bones[i]);
      }
      // One strip per band between two rows, front then back: clockwise seen from the front (-y)
      // with the lower row first, from the back with the upper row first. `step` takes every
      // step-th row and column: the coarse cloth draws the same vertices with a quarter the faces.
      auto addBands = [&](Mesh& mesh, S32 step)
      {
         for (S32 r = 0; r + step < rows; r += step)
            for (const S32 back : { 0, 1 })
            {
               const U16 start = U16(mesh.indices.size());
               const S32 upper = back * side + r * columns, lower = upper + step * columns;
               for (S32 c = 0; c < columns; c += step)
               {
                  mesh.indices.push_back(U16((back ? upper : lower) + c));
                  mesh.indices.push_back(U16((back ? lower : upper) + c));
               }
               mesh.primitives.push_back({ start, U16(mesh.indices.size() - start), TSMesh::Primitive::Strip | 1 });
            }
      };
      addBands(skin, 1);
      skin.verticesPerFrame = S32(skin.initialVertices.size());
      Mesh& coarse = b.meshes[first + 1];
      coarse = skin;
      coarse.sourceMesh = first;
      coarse.indices.clear();
      coarse.primitives.clear();
      addBands(coarse, 2);
      addCollision(b, root, 2, Point3F(0, 0, 1.75f), Point3F(0.1f, 0.1f, 1.75f));
      b.addSubshape();
      addDetails(b, 2);

      // "wave": each bone swings about the pole's axis a little later and further than the one
      // before it, so that ripples run out along the cloth, in 8 keys over 2 seconds.
      std::vector<Motion> ripples;
      for (S32 i = 0; i < Bones; i++)
         ripples.push_back({ bones[i], [i](F32 t) {
                               return Point3F(0, 0, (0.2f + 0.2f * F32(i)) * std::sin(Tau * (t - 0.18f * F32(i))));
                            } });
      addMotions(b, addSequence(b, "wave", 8, 2.0f, true), ripples);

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

   // A rock: a lumpy stone within the half extents given, a ball of 8 sides and 5 rings whose
   // points stand out or sink in by a fixed pattern, flat faces catching the light each its own way.
   TSShape* makeRock(const Point3F& half)
   {
      TSShapeBuilder b;
      const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
      const S32 object = b.addObject("rock", root, 1);
      Mesh& mesh = b.meshes[b.objects[object].firstMesh];
      constexpr S32 Sides = 8, Rings = 5;
      auto point = [&](S32 ring, S32 sideIndex)
      {
         const F32 polar = 3.1415927f * F32(ring) / F32(Rings);
         const F32 around = Tau * F32(sideIndex % Sides) / F32(Sides);
         const U32 h = U32(ring * 31 + (sideIndex % Sides) * 17) * 2654435761u;
         // The poles stay put so that every ring closes; the rest is pushed from 0.8 to 1 out.
         const F32 lump = (ring == 0 || ring == Rings) ? 0.9f : 0.8f + 0.2f * F32((h >> 8) & 0xFF) / 255.0f;
         return Point3F(half.x * lump * std::sin(polar) * std::cos(around),
                        half.y * lump * std::sin(polar) * std::sin(around), half.z * lump * std::cos(polar));
      };
      for (S32 ring = 0; ring < Rings; ring++)
         for (S32 side = 0; side < Sides; side++)
         {
            const Point3F a = point(ring, side), c = point(ring, side + 1), d = point(ring + 1, side),
                          e = point(ring + 1, side + 1);
            const Point2F ta(F32(side) / Sides, F32(ring) / Rings), tc(F32(side + 1) / Sides, F32(ring) / Rings),
               td(F32(side) / Sides, F32(ring + 1) / Rings), te(F32(side + 1) / Sides, F32(ring + 1) / Rings);
            // Each face's normal points away from the rock's middle.
            auto outward = [](const Point3F& p, const Point3F& q, const Point3F& r)
            {
               Point3F n = mCross(q - p, r - p);
               n.normalizeSafe();
               return mDot(n, p + q + r) < 0.0f ? -n : n;
            };
            if (ring > 0)
               addTriangle(mesh, { a, c, d }, { ta, tc, td }, outward(a, c, d));
            if (ring + 1 < Rings)
               addTriangle(mesh, { c, e, d }, { tc, te, td }, outward(c, e, d));
         }
      mesh.primitives.push_back({ 0, U16(mesh.indices.size()), TSMesh::Primitive::Triangles | 0 });
      mesh.verticesPerFrame = S32(mesh.vertices.size());
      b.addSubshape();
      addDetails(b, 1);
      return b.build(oneMaterial("rock"));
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

   /// Smooth value noise in [0, 1] over a lattice of `cell` pixels, the same on every build.
   F32 valueNoise(F32 x, F32 y, F32 cell, U32 seed)
   {
      auto lattice = [seed](S32 i, S32 j)
      {
         U32 h = U32(i) * 374761393u + U32(j) * 668265263u + seed * 2246822519u;
         h = (h ^ (h >> 13)) * 1274126177u;
         return F32((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
      };
      const F32 fx = x / cell, fy = y / cell;
      const S32 i = S32(std::floor(fx)), j = S32(std::floor(fy));
      const F32 u = fx - F32(i), v = fy - F32(j);
      const F32 su = u * u * (3.0f - 2.0f * u), sv = v * v * (3.0f - 2.0f * v);
      const F32 top = lattice(i, j) + (lattice(i + 1, j) - lattice(i, j)) * su;
      const F32 bottom = lattice(i, j + 1) + (lattice(i + 1, j + 1) - lattice(i, j + 1)) * su;
      return top + (bottom - top) * sv;
   }

   /// A colour scaled by a brightness, held to a byte.
   void shade(U8* p, F32 r, F32 g, F32 b, F32 brightness)
   {
      p[0] = U8(std::clamp(r * brightness, 0.0f, 255.0f));
      p[1] = U8(std::clamp(g * brightness, 0.0f, 255.0f));
      p[2] = U8(std::clamp(b * brightness, 0.0f, 255.0f));
   }

   /// The player's atlas in four 32-pixel quarters: skin (top left), a twill shirt (top right),
   /// trousers of fine vertical threads (bottom left) and grained leather (bottom right).
   void paintPlayer(GBitmap& bitmap)
   {
      for (U32 y = 0; y < 64; y++)
         for (U32 x = 0; x < 64; x++)
         {
            U8* p = bitmap.getAddress(x, y);
            const F32 fx = F32(x), fy = F32(y);
            const F32 grain = valueNoise(fx, fy, 2.0f, 7);
            const F32 blotch = valueNoise(fx, fy, 8.0f, 3);
            if (y < 32 && x < 32)
               shade(p, 214, 168, 132, 0.92f + 0.1f * blotch + 0.03f * grain);
            else if (y < 32)
            {
               const bool twill = ((x + y) % 4) < 2;
               const bool seam = x % 32 == 16 || y % 32 == 20;
               shade(p, 78, 102, 64, (twill ? 1.0f : 0.86f) * (seam ? 0.7f : 1.0f) * (0.9f + 0.15f * blotch));
            }
            else if (x < 32)
            {
               const bool thread = x % 2 == 0;
               shade(p, 58, 64, 88, (thread ? 1.0f : 0.88f) * (0.85f + 0.25f * blotch));
            }
            else
               shade(p, 82, 54, 34, 0.75f + 0.35f * grain * blotch + 0.15f * blotch);
         }
   }

   struct Colour
   {
      F32 r, g, b;
   };

   /// A machine's atlas in 32-pixel quarters: painted panels with seams and rivets (top left),
   /// glass with a sky sheen (top right), brushed bare metal (bottom left), and two accents side by
   /// side (bottom right).
   void paintMachine(GBitmap& bitmap, const Colour& paint, const Colour& accentA, const Colour& accentB)
   {
      for (U32 y = 0; y < 64; y++)
         for (U32 x = 0; x < 64; x++)
         {
            U8* p = bitmap.getAddress(x, y);
            const F32 fx = F32(x), fy = F32(y);
            const F32 blotch = valueNoise(fx, fy, 8.0f, 11), fine = valueNoise(fx, fy, 1.5f, 5);
            if (y < 32 && x < 32)
            {
               const bool seam = x % 16 == 0 || y % 16 == 0;
               const bool rivet = (x % 16 == 3 || x % 16 == 13) && y % 16 == 3;
               const F32 light = (seam ? 0.55f : rivet ? 1.3f : 1.0f) * (0.9f + 0.12f * blotch + 0.04f * fine);
               shade(p, paint.r, paint.g, paint.b, light);
            }
            else if (y < 32)
            {
               // Darker below, a light streak across.
               const F32 sheen = std::max(0.0f, 1.0f - std::fabs(F32(x - 32) - F32(y) * 0.6f - 6.0f) / 4.0f);
               shade(p, 40 + 90 * sheen, 55 + 90 * sheen, 75 + 90 * sheen, 1.2f - 0.015f * F32(y));
            }
            else if (x < 32)
               shade(p, 120, 124, 130, 0.75f + 0.2f * valueNoise(fx * 0.2f, fy * 4.0f, 1.0f, 9) + 0.06f * fine);
            else
            {
               const Colour& accent = x < 48 ? accentA : accentB;
               shade(p, accent.r, accent.g, accent.b, 0.88f + 0.12f * blotch + 0.05f * fine);
            }
         }
   }

   /// The tire's texture: a tread of blocks on dark rubber (top half) and a grey hub with its
   /// nuts round a dark centre (bottom half, a disc).
   void paintTire(GBitmap& bitmap)
   {
      for (U32 y = 0; y < 64; y++)
         for (U32 x = 0; x < 64; x++)
         {
            U8* p = bitmap.getAddress(x, y);
            if (y < 32)
            {
               const bool groove = (x % 8) < 2 || (y > 14 && y < 18);
               shade(p, 38, 38, 40, groove ? 0.45f : 0.9f + 0.15f * valueNoise(F32(x), F32(y), 2.0f, 4));
               continue;
            }
            const F32 dx = (F32(x) - 31.5f) / 31.5f, dy = (F32(y) - 47.5f) / 15.5f;
            const F32 r = std::sqrt(dx * dx + dy * dy);
            const F32 a = std::atan2(dy, dx);
            const bool nut = r > 0.35f && r < 0.55f && std::fabs(std::remainder(a, Tau / 5.0f)) < 0.2f;
            if (r > 0.8f)
               shade(p, 38, 38, 40, 0.85f);
            else if (r < 0.2f || nut)
               shade(p, 70, 70, 74, 1.0f);
            else
               shade(p, 165, 168, 172, 0.9f + 0.1f * (1.0f - r));
         }
   }

   /// One colour pattern per shape name; all 64 x 64.
   void paint(GBitmap& bitmap, const char* name)
   {
      if (!std::strcmp(name, "player"))
         return paintPlayer(bitmap);
      // The car red with white head lamps and red tail lamps, the flyer pale blue-grey with orange
      // tips and glowing nozzles, the hovercraft yellow on a black skirt with dark blades.
      if (!std::strcmp(name, "car"))
         return paintMachine(bitmap, { 176, 38, 32 }, { 250, 244, 210 }, { 210, 24, 20 });
      if (!std::strcmp(name, "flyer"))
         return paintMachine(bitmap, { 172, 184, 198 }, { 232, 122, 30 }, { 255, 160, 60 });
      if (!std::strcmp(name, "hovercraft"))
         return paintMachine(bitmap, { 222, 178, 40 }, { 34, 34, 36 }, { 60, 62, 66 });
      if (!std::strcmp(name, "tire"))
         return paintTire(bitmap);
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
               // Red and white bands of woven cloth, its hem along the free edge darker.
               const bool stripe = (y / 16) % 2 == 0;
               const F32 weave = (x + y) % 2 ? 1.0f : 0.92f;
               const F32 light =
                  weave * (x > 60 ? 0.75f : 1.0f) * (0.94f + 0.08f * valueNoise(F32(x), F32(y), 6.0f, 2));
               r = U8(std::min(255.0f, (stripe ? 200.0f : 240.0f) * light));
               g = U8(std::min(255.0f, (stripe ? 30.0f : 240.0f) * light));
               bl = U8(std::min(255.0f, (stripe ? 40.0f : 240.0f) * light));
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
               // Grey stone in wavy layers of lighter and darker grain, flecked, with patches of
               // yellow-green lichen.
               const F32 fx = F32(x), fy = F32(y);
               const F32 layer = std::sin((fy + 4.0f * valueNoise(fx, fy, 12.0f, 8)) * 0.7f);
               const F32 light = 0.82f + 0.1f * layer + 0.12f * valueNoise(fx, fy, 3.0f, 6) +
                                 (valueNoise(fx, fy, 1.0f, 12) > 0.93f ? 0.2f : 0.0f);
               const F32 lichen = std::max(0.0f, valueNoise(fx, fy, 10.0f, 14) - 0.72f) * 3.0f;
               r = U8(std::clamp((125.0f + 15.0f * lichen) * light, 0.0f, 255.0f));
               g = U8(std::clamp((122.0f + 28.0f * lichen) * light, 0.0f, 255.0f));
               bl = U8(std::clamp((116.0f - 25.0f * lichen) * light, 0.0f, 255.0f));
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
            else if (!std::strcmp(name, "box"))
            {
               // Brown cardboard, its fibres mottled, a strip of paler tape across the middle and
               // the folded edges darker.
               const F32 fx = F32(x), fy = F32(y);
               const bool tape = std::fabs(fx - 31.5f) < 7.0f;
               const bool edge = x < 2 || x > 61 || y < 2 || y > 61;
               const F32 light = (edge ? 0.72f : 1.0f) *
                                 (0.9f + 0.12f * valueNoise(fx, fy, 4.0f, 21) + 0.05f * valueNoise(fx, fy, 1.0f, 22));
               r = U8(std::clamp((tape ? 212.0f : 176.0f) * light, 0.0f, 255.0f));
               g = U8(std::clamp((tape ? 184.0f : 128.0f) * light, 0.0f, 255.0f));
               bl = U8(std::clamp((tape ? 130.0f : 76.0f) * light, 0.0f, 255.0f));
            }
            else if (!std::strcmp(name, "healthPack"))
            {
               // A white case with a red cross, its rim grey.
               const S32 dx = std::abs(S32(x) * 2 - 63), dy = std::abs(S32(y) * 2 - 63);
               const bool cross = (dx < 14 && dy < 44) || (dy < 14 && dx < 44);
               const bool rim = x < 3 || x > 60 || y < 3 || y > 60;
               r = rim ? 150 : cross ? 200 : 236;
               g = rim ? 152 : cross ? 28 : 236;
               bl = rim ? 156 : cross ? 32 : 230;
            }
            else
            {
               // Painted steel (the vehicle body): olive, scuffed.
               const F32 light = 0.85f + 0.15f * valueNoise(F32(x), F32(y), 6.0f, 31);
               r = U8(104 * light);
               g = U8(112 * light);
               bl = U8(84 * light);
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

const char* const DemoShapes::Names[] = { "box",   "crate",      "windmill",   "flag",        "turret", "barrel",
                                          "shot",  "player",     "rigidCrate", "vehicleBody", "car",    "tire",
                                          "flyer", "hovercraft", "healthPack", nullptr };
const char* const DemoShapes::EffectNames[] = { "fireball", "rock", "crateDebris", "casing", nullptr };

TSShape* DemoShapes::make(const char* name)
{
   if (!std::strcmp(name, "box"))
      return makeBox();
   if (!std::strcmp(name, "crate"))
      return makeCrate();
   if (!std::strcmp(name, "healthPack"))
      return makeHealthPack();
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
      return makeRock(Point3F(0.25f, 0.2f, 0.15f));
   if (!std::strcmp(name, "crateDebris"))
      return makeCrateDebris();
   if (!std::strcmp(name, "casing"))
      return makePiece("casing", Point3F(0.04f, 0.1f, 0.04f));
   if (!std::strcmp(name, "rigidCrate"))
      return makeRigidCrate();
   if (!std::strcmp(name, "vehicleBody"))
      return makeVehicleBody();
   if (!std::strcmp(name, "car"))
      return makeCar();
   if (!std::strcmp(name, "tire"))
      return makeTire();
   if (!std::strcmp(name, "flyer"))
      return makeFlyer();
   if (!std::strcmp(name, "hovercraft"))
      return makeHovercraft();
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
