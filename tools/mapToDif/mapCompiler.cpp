// The compile, in order:
//   1. brushes: worldspawn and detail brushes are solid, portal brushes mark doorways, collision
//      brushes give hulls only; trigger brushes are left out;
//   2. a solid BSP: cells are split by brush faces until each lies inside a solid brush, inside
//      a portal brush only, or holds no brush;
//   3. leaf portals: each node's plane, clipped to the node's cell, pushed down both sides gives
//      the faces between neighbouring leaves;
//   4. zones: empty leaves joined across leaf portals; the group holding the outside is zone 0,
//      every other group a zone; a portal brush between exactly two zones becomes a portal and
//      its leaves join the higher zone, one touching more or fewer zones joins them;
//   5. surfaces: each drawn brush face pushed down the BSP; the parts reaching empty leaves are
//      drawn in those leaves' zones (the whole face when all of it is seen from one zone);
//   6. a hull per solid and collision brush, with feature and poly-list strings, and the bins;
//      the same hulls again for vehicles, over their own points;
//   7. light maps: each surface a rectangle of one lit colour (dimmer indoors), packed in shelves.
// Trigger brushes become the file's trigger records.
#include "mapCompiler.h"
#include "materialTextures.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "collision/convexBrush.h"
#include "console/core/console.h"
#include "core/fileStream.h"
#include "dgl/gBitmap.h"
#include "dgl/materialList.h"
#include "interior/interior.h"
#include "interior/interiorMapResource.h"
#include "interior/interiorRes.h"
#include "interior/interiorResObjects.h"
#include "platform/platformFile.h"
#include "platform/platformString.h"

namespace
{
   using Winding = std::vector<Point3F>;

   // The tolerance of clipFront and classify: a point no further than this from a plane counts as
   // lying on it. Both use the same value, so a polygon that classify finds on both sides also has
   // a part for clipFront to cut off on each side.
   constexpr F32 Epsilon = ConvexBrush::PlaneEpsilon;
   // The marks buildSolidLeaves puts into a child word of the written tree. A plain node index
   // carries neither; an empty leaf in zone 3 becomes 0x80003 and solid leaf 3 becomes 0xC0003.
   // The number below the marks must not reach into them.
   constexpr U32 LeafBit = 0x80000, SolidBit = 0x40000;
   /// The surface flag of a surface seen from the outside zone.
   constexpr U8 OutsideSurface = 0x10;
   // Bounds the pieces kept at once: pushDown counts its output list and the stored leaf portals
   // together against it, so a map that shatters fails with a message instead of filling memory.
   constexpr U32 MaxLeafPortals = 1u << 20;
   constexpr U32 MaxPoints = 1u << 20;
   /// Texels per world unit start at 2 and halve until a surface fits its light map.
   constexpr U32 FirstLightMapShift = 7;
   /// The light map of a face outdoors that a mission lights (0..1; the renderer doubles it). The
   /// mission's sun gives a face turned away from it nothing, not even its ambient: this is what
   /// such a face shows.
   constexpr F32 OutsideSkyLight = 0.4f;
   /// The painted materials' brightness in a building a mission lights: its sunlit walls take
   /// light maps near full, which the renderer doubles.
   constexpr F32 MissionLitMaterialShade = 0.75f;

   // The kind decides which steps see a brush. Solid brushes shape the tree first, portal brushes
   // split just the cells that hold no solid brush, and collision brushes stay out of the tree and
   // go straight to addHull.
   enum class Kind
   {
      Solid,
      Portal,
      Collision,
   };

   // One side of a brush. Its position in Brush::faces is also its bit in the 64-bit masks of
   // Brush and CellBrush, so faces must not be reordered or removed once the brush has been
   // gathered.
   struct Face
   {
      U16 plane;       ///< outward, with the reverse bit
      Winding winding; ///< counter-clockwise seen from outside
      S32 material;    ///< -1: not drawn
      InteriorTexGen texGen;
   };

   // A map brush in the compiler's own form. Its position in mBrushes is its name in CellBrush,
   // Leaf, mBrushSurfaces and the portal lists, so the list stays as gatherBrushes leaves it.
   struct Brush
   {
      Kind kind;
      std::vector<Face> faces;
      std::vector<Point3F> vertices;
      Box3F bounds;
      // One bit for each face, the value that CellBrush::reached has to equal before a cell counts
      // as inside the brush. A box with six faces has 63.
      U64 allFaces;
   };

   /// A BSP child: a node index, or the complement of a leaf index.
   struct Node
   {
      U16 plane;
      S32 front;
      S32 back;
   };

   // A cell of the finished tree. Children name it by the complement of its index in mLeaves. The
   // zone stays NoZone until assignZones runs, and solid leaves keep that value.
   struct Leaf
   {
      bool solid;
      S32 portalBrush;          ///< the portal brush holding an empty leaf, -1 for none
      std::vector<U32> brushes; ///< a solid leaf's brushes
      S32 zone = Interior::NoZone;
   };

   // A brush as one cell of buildTree sees it. The same brush can be in several cells at once,
   // each with its own mask, because a split hands a copy to both sides.
   struct CellBrush
   {
      U32 brush;
      U64 reached; ///< faces whose planes bound the cell
   };

   // A piece of a node's plane with exactly one leaf on either side of it. Two leaves can share
   // several pieces. The flood that makes zones and the doorway polygons of addPortals both come
   // from these.
   struct LeafPortal
   {
      U32 front, back; ///< leaves in front of and behind the plane
      U16 plane;
      Winding winding;
   };

   // A piece of a polygon together with the leaf it ended in, as pushDown hands it out.
   struct Fragment
   {
      Winding winding;
      U32 leaf;
   };

   // Rounded coordinates as a hash key, so that values differing by floating-point noise meet in
   // one entry. Planes use all four numbers; points leave d at zero and live in maps of their own.
   struct PlaneKey
   {
      S64 x, y, z, d;
      bool operator==(const PlaneKey&) const = default;
   };
   struct PlaneKeyHash
   {
      size_t operator()(const PlaneKey& k) const
      {
         // Mixes the four numbers into one. Different keys may collide here; the comparison above
         // still tells them apart.
         return size_t(k.x * 73856093 ^ k.y * 19349663 ^ k.z * 83492791 ^ k.d * 2654435761);
      }
   };

   PlaneF inverted(PlaneF p)
   {
      p.invert();
      return p;
   }

   /// The part of a convex polygon on or in front of a plane.
   Winding clipFront(const Winding& w, const PlaneF& plane)
   {
      // Walks the edges once and keeps the corners in their order, so the result winds as the
      // input did. The distances are worked out first because each is needed for two edges.
      std::vector<F32> dist(w.size());
      bool anyFront = false, anyBack = false;
      for (size_t i = 0; i < w.size(); i++)
      {
         dist[i] = plane.distToPlane(w[i]);
         anyFront = anyFront || dist[i] > Epsilon;
         anyBack = anyBack || dist[i] < -Epsilon;
      }
      // Nothing lies behind: the polygon comes back unchanged, even when it lies wholly in the
      // plane.
      if (!anyBack)
         return w;
      // Something lies behind and nothing clearly in front: touching the plane with a corner or an
      // edge leaves no area, so the result is empty.
      if (!anyFront)
         return {};
      Winding out;
      for (size_t i = 0; i < w.size(); i++)
      {
         const size_t j = (i + 1) % w.size();
         // Corners on the plane are kept here, and the test below adds a cut just for an edge that
         // runs from clearly one side to clearly the other. A corner on the plane is therefore not
         // added a second time as a cut.
         if (dist[i] >= -Epsilon)
            out.push_back(w[i]);
         // The cut divides the edge by the two distances. With 3 at one end and -1 at the other it
         // lies 3 / (3 + 1) = 0.75 of the way along; walked the other way it is -1 / (-1 - 3) =
         // 0.25.
         if ((dist[i] > Epsilon && dist[j] < -Epsilon) || (dist[i] < -Epsilon && dist[j] > Epsilon))
            out.push_back(w[i] + (w[j] - w[i]) * (dist[i] / (dist[i] - dist[j])));
      }
      // Fewer than three corners enclose nothing. Callers test for an empty winding, so such a
      // remnant is turned into one.
      return out.size() >= 3 ? out : Winding{};
   }

   /// -1 behind, +1 in front, 0 on the plane, 2 on both sides.
   S32 classify(const Winding& w, const PlaneF& plane)
   {
      // The points need no order, which lets buildTree pass a brush's loose vertices as well as a
      // winding.
      bool front = false, back = false;
      for (const Point3F& p : w)
      {
         const F32 d = plane.distToPlane(p);
         front = front || d > Epsilon;
         back = back || d < -Epsilon;
      }
      return front && back ? 2 : front ? 1 : back ? -1 : 0;
   }

   /// A square on the plane, larger than the whole map.
   Winding baseWinding(const PlaneF& plane, F32 size)
   {
      const Point3F n = plane.getNormal();
      // A point p is on the plane when its dot product with the normal plus d is zero, so -d times
      // the unit normal is the plane's point nearest the origin. The square is centred there.
      const Point3F centre = n * -plane.d;
      // The helper axis must not be nearly parallel to the normal, or the cross product would
      // shrink towards zero and could not be normalized. Steep normals, with z of 0.9 or more
      // either way, take the x axis instead of z.
      Point3F u = mCross(std::fabs(n.z) < 0.9f ? Point3F(0, 0, 1) : Point3F(1, 0, 0), n);
      u.normalize();
      const Point3F v = mCross(n, u);
      // The corners go round the square rather than across it, as clipFront needs neighbouring
      // corners to form real edges. Each side is twice the given size long.
      return { centre + (u + v) * size, centre + (u - v) * size, centre - (u + v) * size, centre - (u - v) * size };
   }

   /// The strip order of a polygon given counter-clockwise: its fan order is the polygon.
   std::vector<U32> stripOrder(U32 count)
   {
      // Holds strip positions in the order that walks round the polygon: 0, the odd ones upwards,
      // then the even ones downwards. For five corners that is 0, 1, 3, 4, 2.
      std::vector<U32> fan;
      fan.push_back(0);
      for (U32 i = 1; i < count; i += 2)
         fan.push_back(i);
      // Starts at the highest even position: 4 for five corners and also 4 for six. The unsigned
      // counter stops at 0, which is already in the list.
      for (U32 i = (count - 1) & ~1u; i >= 2; i -= 2)
         fan.push_back(i);
      // The inverse of the fan order. For five corners it holds 0, 1, 4, 2, 3.
      std::vector<U32> strip(count);
      for (U32 k = 0; k < count; k++)
         strip[fan[k]] = k;
      return strip;
   }

   // High byte first: 300 becomes 1, 44. Bits above the sixteenth are dropped, so callers must
   // stay within 0xFFFF; addHull refuses a brush with more vertices than that.
   void appendBE16(Vector<U8>& bytes, U32 v)
   {
      bytes.push_back(U8(v >> 8));
      bytes.push_back(U8(v));
   }

   /// The tables a hull is written into: the collision hulls or the vehicle hulls.
   struct HullTables
   {
      // References into the Interior, so what addHull appends lands there directly. tablesOf fills
      // them by position: a member added or moved here must move in both of its lists too, since
      // several share a type and a swap would still compile.
      Vector<InteriorHull>& hulls;
      Vector<U8>& featureStrings;
      Vector<U32>& indices;
      Vector<U32>& featureStringIndices;
      Vector<U32>& surfaceIndices;
      Vector<U16>& planeIndices;
      Vector<U16>& polyListPlanes;
      Vector<U32>& polyListPoints;
      Vector<U8>& polyListStrings;
   };

   HullTables tablesOf(Interior& o, bool vehicle)
   {
      if (vehicle)
         return { o.vehicleHulls,
                  o.vehicleHullFeatureStrings,
                  o.vehicleHullIndices,
                  o.vehicleHullFeatureStringIndices,
                  o.vehicleHullSurfaceIndices,
                  o.vehicleHullPlaneIndices,
                  o.vehiclePolyListPlanes,
                  o.vehiclePolyListPoints,
                  o.vehiclePolyListStrings };
      return { o.hulls,
               o.hullFeatureStrings,
               o.hullIndices,
               o.hullFeatureStringIndices,
               o.hullSurfaceIndices,
               o.hullPlaneIndices,
               o.polyListPlanes,
               o.polyListPoints,
               o.polyListStrings };
   }

   // One compile of one map, run once. The steps hand results on through the members: brushes and
   // planes, then nodes and leaves, leaf portals, zones, surfaces, hulls, bins and light maps.
   // Each step reads what the earlier ones stored, so their order in run is fixed.
   class Compiler
   {
   public:
      // Both arguments are kept by reference and must outlive the object. compile satisfies this
      // by calling run on a temporary within one expression.
      Compiler(const InteriorMapResource& map, const MapCompiler::Options& options) : mMap(map), mOptions(options) {}

      Interior* run();

   private:
      // Reports just the first failure, since later ones tend to follow from it. It returns false
      // so that a step can end with "return fail(...)"; the recursive steps, which have no such
      // result, look at mFailed themselves.
      bool fail(const char* message)
      {
         if (!mFailed)
            Con::errorf("MapCompiler: %s", message);
         mFailed = true;
         return false;
      }
      // Resolves an index that may carry the reverse bit into a plane facing the way the index
      // means. It returns a copy, so mOut's table keeps its own orientation.
      PlaneF planeOf(U16 index) const
      {
         const PlaneF& p = mOut->planes[Interior::planeIndexOf(index)];
         return Interior::planeIsReversed(index) ? inverted(p) : p;
      }
      bool planeIndex(const PlaneF& plane, U16& out);
      U32 pointIndex(const Point3F& p);

      bool gatherBrushes();
      S32 buildTree(const std::vector<CellBrush>& cell, U32 depth);
      S32 newLeaf(bool solid, S32 portalBrush, std::vector<U32> brushes = {});
      void makeLeafPortals(S32 child, std::vector<std::pair<U16, bool>>& path);
      void pushDown(const Winding& w, S32 child, const Point3F& look, std::vector<Fragment>& out);
      U32 leafAt(const Point3F& p) const;
      bool assignZones();
      void addPortals(const std::vector<std::vector<U32>>& portalLeaves, const std::vector<S32>& componentZone,
                      const std::vector<S32>& leafComponent);
      bool buildSurfaces();
      void addSurface(const Face& face, const Winding& w, S32 zone, U32 brush);
      void buildSolidLeaves();
      bool buildHulls();
      void addHull(const Brush& brush, U32 brushIndex, bool vehicle);
      U32 vehiclePointIndex(const Point3F& p);
      void buildBins();
      void buildLightMaps();

      const InteriorMapResource& mMap;
      const MapCompiler::Options& mOptions;
      Interior* mOut = nullptr;
      bool mFailed = false;
      // Holds indices without the reverse bit; planeIndex adds the bit when the opposite plane is
      // asked for.
      std::unordered_map<PlaneKey, U16, PlaneKeyHash> mPlaneIndex;
      std::unordered_map<PlaneKey, U32, PlaneKeyHash> mPointIndex;
      // Separate from mPointIndex because vehicle hulls number their points in a table of their
      // own: the same corner can have a different index in each.
      std::unordered_map<PlaneKey, U32, PlaneKeyHash> mVehiclePointIndex;
      std::vector<Brush> mBrushes;
      std::vector<Node> mNodes;
      std::vector<Leaf> mLeaves;
      // Filled by makeLeafPortals after the tree is complete and read by assignZones, addPortals
      // and the limit in pushDown.
      std::vector<LeafPortal> mLeafPortals;
      S32 mRoot = 0;
      // The reach of baseWinding's squares, set by gatherBrushes. It has to be known before
      // makeLeafPortals runs.
      F32 mWorldSize = 0;
      // Starts at 1 because zone 0 belongs to the outside even before a leaf has been numbered.
      U32 mZoneCount = 1;
      /// Per brush, its surfaces.
      std::vector<std::vector<U32>> mBrushSurfaces;
      // The zone of each surface, parallel to mOut->surfaces. addSurface appends to both, and
      // buildSurfaces sorts the surfaces into zone lists by it.
      std::vector<S32> mSurfaceZone;
   };

   bool Compiler::planeIndex(const PlaneF& plane, U16& out)
   {
      // Normals are rounded to 1/10000 and distances to 1/100. Distances 12.336 and 12.344 both
      // give 1234 and share a plane; two close values on different sides of a rounding step stay
      // apart.
      auto keyOf = [](const PlaneF& p)
      {
         return PlaneKey{ S64(std::lround(p.x * 1e4f)), S64(std::lround(p.y * 1e4f)), S64(std::lround(p.z * 1e4f)),
                          S64(std::llround(F64(p.d) * 1e2)) };
      };
      auto found = mPlaneIndex.find(keyOf(plane));
      if (found != mPlaneIndex.end())
         return out = found->second, true;
      // A plane and its opposite share one entry, told apart by the reverse bit. buildTree relies
      // on this: it finds a brush's face looking the other way by flipping that bit.
      found = mPlaneIndex.find(keyOf(inverted(plane)));
      if (found != mPlaneIndex.end())
         return out = U16(found->second | Interior::PlaneReversed), true;
      // An index that reached the reverse bit would read as a turned plane, so the table must stay
      // below it.
      if (mOut->planes.size() >= Interior::PlaneReversed)
         return fail("the map has more planes than a plane index can name");
      out = U16(mOut->planes.size());
      mPlaneIndex.emplace(keyOf(plane), out);
      mOut->planes.push_back(plane);
      return true;
   }

   U32 Compiler::pointIndex(const Point3F& p)
   {
      // Rounds to 1/1000 of a unit: 0.9996 and 1.0004 both give 1000 and become one point, with
      // the coordinates of whichever came first. This rejoins corners that separate cuts worked
      // out slightly differently.
      const PlaneKey key{ S64(std::llround(F64(p.x) * 1e3)), S64(std::llround(F64(p.y) * 1e3)),
                          S64(std::llround(F64(p.z) * 1e3)), 0 };
      const auto found = mPointIndex.find(key);
      if (found != mPointIndex.end())
         return found->second;
      // The 0 is just something to return. The failure is recorded, and run throws the whole
      // Interior away.
      if (mOut->points.size() >= MaxPoints)
         return fail("the map makes too many points"), 0;
      const U32 index = mOut->points.size();
      mPointIndex.emplace(key, index);
      mOut->points.push_back({ p.x, p.y, p.z, 0.0f });
      return index;
   }

   bool Compiler::gatherBrushes()
   {
      // Faces with these exact, case-sensitive names still bound their brush, split cells and
      // collide, but make no surface. compileFile has the same list for skipping textures; the two
      // need to agree.
      static const char* const Untextured[] = { "NULL", "ORIGIN", "TRIGGER", "FORCEFIELD" };
      // Every map texture joins the material list, whose reader refuses a name that is empty.
      for (StringTableEntry name : mMap.textures)
         if (!name || !*name)
            return fail("a face has an empty texture name");
      const F32 g = mMap.geometryScale;
      // Starts inside out, so the first extend sets both corners.
      Box3F all(F32_MAX, F32_MAX, F32_MAX, -F32_MAX, -F32_MAX, -F32_MAX);
      for (const ConvexBrush* source : mMap.brushes)
      {
         if (source->status != ConvexBrush::Built)
            continue;
         Kind kind;
         if (source->type == ConvexBrush::Structural || source->type == ConvexBrush::Detail)
            kind = Kind::Solid;
         else if (source->type == ConvexBrush::Portal)
            kind = Kind::Portal;
         else if (source->type == ConvexBrush::Collision)
            kind = Kind::Collision;
         else
            continue;
         if (mBrushes.size() >= MapCompiler::MaxBrushes)
            return fail("the map has too many brushes");
         Brush brush;
         brush.kind = kind;
         brush.vertices.assign(source->faces.mPoints.begin(), source->faces.mPoints.end());
         brush.bounds = source->bounds;
         for (U32 f = 0; f < source->getFaceCount(); f++)
         {
            // Faces with fewer than three corners are dropped here, so the compiler's face numbers
            // can differ from the source's. Material and texture planes are therefore read with f,
            // the source's number.
            U32 count = 0;
            const U32* indices = source->getFaceIndices(f, &count);
            if (count < 3)
               continue; // a plane that touches the brush nowhere bounds nothing
            Face face;
            if (!planeIndex(source->getFacePlane(f), face.plane))
               return false;
            // Two source faces can round to one plane, and the second is dropped. buildTree marks
            // one face per brush and plane, so a twin's bit would stay clear, the brush would
            // never count as containing a cell, and the same plane could be chosen again until the
            // depth limit.
            bool repeated = false;
            for (const Face& other : brush.faces)
               repeated = repeated || other.plane == face.plane;
            if (repeated)
               continue;
            // The brush winds clockwise seen from outside; surfaces go the other way.
            for (U32 k = count; k-- > 0;)
               face.winding.push_back(source->faces.mPoints[indices[k]]);
            // An index outside the texture list becomes -1, the same as a face that is not drawn,
            // so that later uses as an index stay within the list.
            const S32 material = source->getFaceMaterial(f);
            face.material = material >= 0 && U32(material) < mMap.textures.size() ? material : -1;
            for (const char* name : Untextured)
               if (face.material >= 0 && std::strcmp(mMap.textures[face.material], name) == 0)
                  face.material = -1;
            // The direction part is multiplied by the geometry scale and both parts are divided by
            // the texture size. With a scale of 32, a texture of 256 pixels and an x component of
            // 1, the result is 0.125 per unit: the texture repeats every 8 units.
            const ConvexBrush::TexGen& t = source->texGens[f];
            const F32 k = g / mOptions.textureSize;
            face.texGen.planeX.set(t.sPlane.x * k, t.sPlane.y * k, t.sPlane.z * k, t.sPlane.d / mOptions.textureSize);
            face.texGen.planeY.set(t.tPlane.x * k, t.tPlane.y * k, t.tPlane.z * k, t.tPlane.d / mOptions.textureSize);
            brush.faces.push_back(face);
         }
         // Fewer than four planes cannot close off a volume. A brush left out here also does not
         // stretch the map's box.
         if (brush.faces.size() < 4)
            continue;
         // Shifting a 64-bit one by 64 is undefined, so a full set of 64 faces gets its mask
         // directly. Six faces give (1 << 6) - 1 = 63.
         brush.allFaces = brush.faces.size() >= 64 ? ~U64(0) : (U64(1) << brush.faces.size()) - 1;
         all.extend(brush.bounds.min);
         all.extend(brush.bounds.max);
         mBrushes.push_back(std::move(brush));
      }
      bool anySolid = false;
      for (const Brush& b : mBrushes)
         anySolid = anySolid || b.kind == Kind::Solid;
      if (!anySolid)
         return fail("the map holds no solid brush");
      // The box covers portal and collision brushes as well as solid ones. assignZones later looks
      // for the outside just beyond its lowest corner.
      mOut->boundingBox = all;
      mOut->boundingSphere = SphereF(all.getCenter(), (all.max - all.getCenter()).len());
      // No point of the map is further from the origin than the sphere's centre distance plus its
      // radius. Doubling that and adding 64 leaves room on every plane through the map: a centre
      // 100 away with radius 50 gives 2 * 150 + 64 = 364.
      mWorldSize = 2.0f * (mOut->boundingSphere.center.len() + mOut->boundingSphere.radius) + 64.0f;
      return true;
   }

   S32 Compiler::newLeaf(bool solid, S32 portalBrush, std::vector<U32> brushes)
   {
      mLeaves.push_back({ solid, portalBrush, std::move(brushes) });
      // Leaf 0 is returned as -1 and leaf 5 as -6. Negative children are thus leaves, and 0
      // remains free for the first node.
      return ~S32(mLeaves.size() - 1);
   }

   S32 Compiler::buildTree(const std::vector<CellBrush>& cell, U32 depth)
   {
      // After a failure each pending call ends at once with a leaf, so the recursion unwinds while
      // the child numbers still name something.
      if (mFailed)
         return newLeaf(true, -1);
      std::vector<U32> solidInside;
      bool anySolid = false;
      S32 portalInside = -1;
      for (const CellBrush& c : cell)
      {
         const Brush& b = mBrushes[c.brush];
         // A set bit means the cell is known to lie behind that face. With every face's bit set,
         // the cell lies within the brush.
         const bool inside = c.reached == b.allFaces;
         if (b.kind == Kind::Solid)
         {
            anySolid = true;
            if (inside)
               solidInside.push_back(c.brush);
         }
         else if (inside && portalInside < 0)
            portalInside = S32(c.brush);
      }
      // Solid wins over portal: where a portal brush runs into a wall, the shared cell is solid.
      // All solid brushes covering the cell go into the leaf, since buildSolidLeaves lists the
      // surfaces of each.
      if (!solidInside.empty())
         return newLeaf(true, -1, std::move(solidInside));
      // A portal brush containing the cell settles it just when no solid brush is left in it;
      // otherwise the cell is split further by the solid ones. Of several such portal brushes, the
      // first in the cell's list takes the leaf.
      if (!anySolid && (portalInside >= 0 || cell.empty()))
         return newLeaf(false, portalInside);

      // The splitter: among the first unreached faces of the brushes to split, the one that cuts
      // the fewest other brushes.
      const Kind splitKind = anySolid ? Kind::Solid : Kind::Portal;
      U16 best = 0;
      // The count of tried faces runs on across brushes, so at most 16 planes are weighed in a
      // cell, however many brushes it has. Each trial tests all the cell's brushes, and this keeps
      // large cells affordable.
      U32 bestCuts = ~0u, tried = 0;
      for (const CellBrush& c : cell)
      {
         const Brush& b = mBrushes[c.brush];
         if (b.kind != splitKind)
            continue;
         for (U32 f = 0; f < b.faces.size() && tried < 16; f++)
         {
            if (c.reached & (U64(1) << f))
               continue;
            tried++;
            const PlaneF plane = planeOf(b.faces[f].plane);
            U32 cuts = 0;
            // Counts every brush with vertices on both sides, portal brushes too, since each would
            // be carried into both halves. It looks at the whole brush, even where part of it lies
            // outside the cell.
            for (const CellBrush& other : cell)
               cuts += classify(mBrushes[other.brush].vertices, plane) == 2 ? 1 : 0;
            // On equal counts the earlier face stays, which makes the choice repeatable. At least
            // one candidate exists here: if every brush of the kind being split had all its faces
            // reached, a leaf would have been returned above.
            if (cuts < bestCuts)
               best = b.faces[f].plane, bestCuts = cuts;
         }
      }
      if (depth >= MapCompiler::MaxDepth || mNodes.size() >= MapCompiler::MaxNodes)
      {
         fail("the map's BSP grows past its bounds");
         return newLeaf(true, -1);
      }

      // The node is added before its children, so the root is node 0. The recursion below grows
      // mNodes and may move it in memory; the children are therefore written through this index
      // afterwards, not through a reference held across the calls.
      const U32 index = mNodes.size();
      mNodes.push_back({ best, 0, 0 });
      const PlaneF plane = planeOf(best);
      std::vector<CellBrush> front, back;
      for (const CellBrush& c : cell)
      {
         const Brush& b = mBrushes[c.brush];
         // Finds whether the splitting plane is one of the brush's own, facing either way.
         // Deciding this by index rather than by distance means rounding cannot send the brush to
         // the wrong side, and it sets the bit that brings the brush closer to containing the
         // cell.
         S32 own = -1, reversed = -1;
         for (U32 f = 0; f < b.faces.size(); f++)
         {
            if (b.faces[f].plane == best)
               own = S32(f);
            else if (b.faces[f].plane == (best ^ Interior::PlaneReversed))
               reversed = S32(f);
         }
         // A brush lies behind its own faces.
         if (own >= 0)
            back.push_back({ c.brush, c.reached | (U64(1) << own) });
         else if (reversed >= 0)
            front.push_back({ c.brush, c.reached | (U64(1) << reversed) });
         else
         {
            // The plane is not one of the brush's, so its vertices decide. A brush on both sides
            // goes to both with its mask unchanged, because this split says nothing about its own
            // faces.
            const S32 side = classify(b.vertices, plane);
            if (side == 1 || side == 2)
               front.push_back(c);
            if (side == -1 || side == 2)
               back.push_back(c);
         }
      }
      const S32 frontChild = buildTree(front, depth + 1);
      mNodes[index].front = frontChild;
      const S32 backChild = buildTree(back, depth + 1);
      mNodes[index].back = backChild;
      return S32(index);
   }

   /// Splits a polygon down the tree; a polygon lying in a node's plane goes to the side it
   /// looks into.
   void Compiler::pushDown(const Winding& w, S32 child, const Point3F& look, std::vector<Fragment>& out)
   {
      if (mFailed)
         return;
      // A negative child is a leaf. The piece is recorded whatever the leaf holds; callers choose
      // between solid and empty.
      if (child < 0)
      {
         if (out.size() + mLeafPortals.size() >= MaxLeafPortals)
            return void(fail("the map splits into too many pieces"));
         out.push_back({ w, U32(~child) });
         return;
      }
      const Node& node = mNodes[child];
      const PlaneF plane = planeOf(node.plane);
      const S32 side = classify(w, plane);
      // A polygon in the plane has no side of its own, so the given direction decides. A wall's
      // face is pushed with its outward normal and so ends in the space in front of the wall, not
      // in the wall's own leaf.
      if (side == 0)
         return pushDown(w, mDot(look, plane.getNormal()) > 0 ? node.front : node.back, look, out);
      if (side == 1 || side == 2)
      {
         // A polygon wholly on one side goes on as it is. Only a real crossing is clipped, so no
         // corners are added where none are needed.
         const Winding part = side == 1 ? w : clipFront(w, plane);
         if (!part.empty())
            pushDown(part, node.front, look, out);
      }
      if (side == -1 || side == 2)
      {
         const Winding part = side == -1 ? w : clipFront(w, inverted(plane));
         if (!part.empty())
            pushDown(part, node.back, look, out);
      }
   }

   void Compiler::makeLeafPortals(S32 child, std::vector<std::pair<U16, bool>>& path)
   {
      if (child < 0 || mFailed)
         return;
      const Node node = mNodes[child];
      const PlaneF plane = planeOf(node.plane);
      // The square starts far larger than the map and is cut by each ancestor's plane on the side
      // the path took. What is left is the part of this node's plane inside the node's own cell.
      Winding w = baseWinding(plane, mWorldSize);
      for (const auto& [ancestor, front] : path)
      {
         w = clipFront(w, front ? planeOf(ancestor) : inverted(planeOf(ancestor)));
         if (w.empty())
            break;
      }
      if (!w.empty())
      {
         // First the polygon is divided among the leaves in front, then each piece among the
         // leaves behind. A piece that comes out of both has one leaf on either side. The opposite
         // directions keep pieces lying in a deeper, coinciding plane next to this one.
         std::vector<Fragment> fronts;
         pushDown(w, node.front, plane.getNormal(), fronts);
         for (const Fragment& f : fronts)
         {
            std::vector<Fragment> backs;
            pushDown(f.winding, node.back, -plane.getNormal(), backs);
            for (Fragment& b : backs)
               mLeafPortals.push_back({ f.leaf, b.leaf, node.plane, std::move(b.winding) });
         }
      }
      // The path describes the way from the root: one entry per ancestor, true for its front side.
      // The entry is turned for the second child and removed at the end, so the caller gets its
      // path back unchanged. The children are visited even when this node's polygon vanished.
      path.push_back({ node.plane, true });
      makeLeafPortals(node.front, path);
      path.back().second = false;
      makeLeafPortals(node.back, path);
      path.pop_back();
   }

   U32 Compiler::leafAt(const Point3F& p) const
   {
      S32 child = mRoot;
      while (child >= 0)
      {
         const Node& node = mNodes[child];
         // A point exactly on a plane counts as in front.
         child = planeOf(node.plane).distToPlane(p) >= 0 ? node.front : node.back;
      }
      return U32(~child);
   }

   bool Compiler::assignZones()
   {
      // Groups of open leaves (empty and outside every portal brush), joined by union-find.
      std::vector<S32> parent(mLeaves.size());
      for (U32 i = 0; i < parent.size(); i++)
         parent[i] = S32(i);
      // Follows the links to the group's representative and shortens the chain as it goes, so
      // later lookups are quicker. The representative can change after each unite, so a result
      // must not be kept across one.
      auto find = [&](S32 x)
      {
         while (parent[x] != x)
            x = parent[x] = parent[parent[x]];
         return x;
      };
      auto unite = [&](S32 a, S32 b) { parent[find(a)] = find(b); };
      auto open = [&](U32 leaf) { return !mLeaves[leaf].solid && mLeaves[leaf].portalBrush < 0; };
      // Solid leaves and portal-brush leaves do not join here. That keeps the rooms on either side
      // of a doorway apart.
      for (const LeafPortal& p : mLeafPortals)
         if (open(p.front) && open(p.back))
            unite(S32(p.front), S32(p.back));

      // One unit beyond the box's lowest corner, where no brush reaches. The leaf found there
      // stands for the outside.
      const U32 outside = leafAt(mOut->boundingBox.min - Point3F(1, 1, 1));
      if (!open(outside))
         return fail("the outside of the map lies in no open leaf");

      // A portal brush separates two groups; one touching fewer or more joins what it touches,
      // which may join others, so this runs until nothing changes.
      std::vector<std::vector<U32>> portalLeaves(mBrushes.size());
      for (U32 i = 0; i < mLeaves.size(); i++)
         if (!mLeaves[i].solid && mLeaves[i].portalBrush >= 0)
            portalLeaves[mLeaves[i].portalBrush].push_back(i);
      std::vector<bool> joined(mBrushes.size(), false);
      // Lists the different open groups that border the brush's leaves. Each leaf portal is looked
      // at from both sides, as the brush may be in front or behind. Leaves of other portal brushes
      // are not open and do not count.
      auto touched = [&](U32 brush)
      {
         std::vector<S32> groups;
         for (const LeafPortal& p : mLeafPortals)
            for (const auto& [inner, other] : { std::pair{ p.front, p.back }, std::pair{ p.back, p.front } })
               if (mLeaves[inner].portalBrush == S32(brush) && !mLeaves[inner].solid && open(other))
               {
                  const S32 g = find(S32(other));
                  if (std::find(groups.begin(), groups.end(), g) == groups.end())
                     groups.push_back(g);
               }
         return groups;
      };
      // Joining groups for one brush can leave another, already passed, with a single group where
      // it had two. Another pass then catches it. Each pass that changes something marks at least
      // one more brush as joined, so the loop ends.
      for (bool changed = true; changed;)
      {
         changed = false;
         for (U32 b = 0; b < mBrushes.size(); b++)
         {
            if (portalLeaves[b].empty() || joined[b])
               continue;
            const std::vector<S32> groups = touched(b);
            if (groups.size() == 2)
               continue;
            joined[b] = true;
            changed = true;
            // With three or more groups the rest are joined to the first. With one or none there
            // is nothing to unite, and the brush is just marked so that it is not looked at again.
            for (U32 g = 1; g < groups.size(); g++)
               unite(groups[g], groups[0]);
         }
      }

      // Zone 0 is the outside's group; the others are numbered in leaf order. A leaf that meets
      // no other has no volume (a sliver between planes a hair apart) and is in no zone.
      std::vector<bool> hasNeighbour(mLeaves.size(), false);
      for (const LeafPortal& p : mLeafPortals)
         hasNeighbour[p.front] = hasNeighbour[p.back] = true;
      std::vector<S32> leafComponent(mLeaves.size(), -1);
      std::vector<S32> componentZone(mLeaves.size(), -1);
      // The outside gets its number before the leaves are numbered, so it is zone 0 wherever its
      // leaves come in the list.
      componentZone[find(S32(outside))] = 0;
      for (U32 i = 0; i < mLeaves.size(); i++)
      {
         if (!open(i) || !hasNeighbour[i])
            continue;
         const S32 c = find(S32(i));
         leafComponent[i] = c;
         if (componentZone[c] < 0)
         {
            // NoZone marks the absence of a zone, so real zone numbers must stay below it.
            if (mZoneCount >= Interior::NoZone)
               return fail("the map has too many zones");
            componentZone[c] = S32(mZoneCount++);
         }
         mLeaves[i].zone = componentZone[c];
      }
      for (U32 b = 0; b < mBrushes.size(); b++)
      {
         if (portalLeaves[b].empty())
            continue;
         // The groups are asked for again, because the joins above may have changed them. The
         // brush's leaves take the highest zone number among them: between zones 0 and 2 they
         // become part of 2. A brush that touches no open leaf keeps NoZone.
         const std::vector<S32> groups = touched(b);
         S32 zone = Interior::NoZone;
         if (!groups.empty())
         {
            zone = componentZone[groups[0]];
            for (S32 g : groups)
               zone = std::max(zone, componentZone[g]);
         }
         for (U32 leaf : portalLeaves[b])
            mLeaves[leaf].zone = zone;
      }
      addPortals(portalLeaves, componentZone, leafComponent);
      return !mFailed;
   }

   void Compiler::addPortals(const std::vector<std::vector<U32>>& portalLeaves, const std::vector<S32>& componentZone,
                             const std::vector<S32>& leafComponent)
   {
      for (U32 b = 0; b < mBrushes.size(); b++)
      {
         if (portalLeaves[b].empty())
            continue;
         // The portal lies where the brush meets the lower zone: its leaves belong to the higher.
         const S32 inner = mLeaves[portalLeaves[b][0]].zone;
         InteriorPortal portal = {};
         bool found = false;
         S32 lower = -1;
         for (const LeafPortal& p : mLeafPortals)
         {
            const bool frontInside = mLeaves[p.front].portalBrush == S32(b) && !mLeaves[p.front].solid;
            const bool backInside = mLeaves[p.back].portalBrush == S32(b) && !mLeaves[p.back].solid;
            // Keeps just the pieces on the brush's border: those with both sides inside the brush,
            // or neither, are not part of it.
            if (frontInside == backInside)
               continue;
            const U32 other = frontInside ? p.back : p.front;
            // Solid leaves, leaves of portal brushes and leaves without a neighbour have no group,
            // and so nothing to look through to.
            if (leafComponent[other] < 0)
               continue;
            const S32 zone = componentZone[leafComponent[other]];
            // Pieces facing the zone the brush already belongs to are no doorway. A brush that
            // joined its surroundings has no other kind, so it makes no portal.
            if (zone == inner)
               continue;
            // The plane is turned so that the lower zone lies in front.
            const U16 plane = frontInside ? U16(p.plane ^ Interior::PlaneReversed) : p.plane;
            // The first usable piece fixes the portal's plane and lower zone. The fan start is
            // taken at that moment; the later pieces are appended directly after it, so start and
            // count describe one unbroken range.
            if (!found)
            {
               portal.planeIndex = plane;
               portal.triFanStart = mOut->windingIndices.size();
               portal.zoneFront = U16(zone);
               portal.zoneBack = U16(inner);
               lower = zone;
               found = true;
            }
            // A portal has a single plane. Pieces on another side of the brush, or towards another
            // zone, are left out.
            if (plane != portal.planeIndex || zone != lower)
               continue;
            // The start is read before the corners are appended, and the length comes from the
            // winding, so the range covers exactly this piece.
            InteriorWindingRange range = { mOut->windings.size(), U32(p.winding.size()) };
            for (const Point3F& point : p.winding)
               mOut->windings.push_back(pointIndex(point));
            mOut->windingIndices.push_back(range);
            portal.triFanCount++;
         }
         if (found)
            mOut->portals.push_back(portal);
      }
   }

   void Compiler::addSurface(const Face& face, const Winding& w, S32 zone, U32 brush)
   {
      // A fan mask holds 32 corners: a longer polygon is drawn as several.
      if (w.size() > Interior::MaxWindingPoints)
      {
         // Each part is a fan from corner 0 and begins with the corner the last one ended on, so
         // they leave no gap. With a limit of 32, a polygon of 40 corners gives 0 with 1 to 31,
         // then 0 with 31 to 39.
         for (size_t start = 1; start + 1 < w.size(); start += Interior::MaxWindingPoints - 2)
         {
            Winding part{ w[0] };
            for (size_t k = start; k < w.size() && part.size() < Interior::MaxWindingPoints; k++)
               part.push_back(w[k]);
            addSurface(face, part, zone, brush);
         }
         return;
      }
      InteriorSurface s = {};
      s.windingStart = mOut->windings.size();
      s.windingCount = U32(w.size());
      const std::vector<U32> strip = stripOrder(U32(w.size()));
      mOut->windings.setSize(s.windingStart + s.windingCount);
      for (U32 k = 0; k < w.size(); k++)
         mOut->windings[s.windingStart + strip[k]] = pointIndex(w[k]);
      s.planeIndex = face.plane;
      s.textureIndex = U16(face.material);
      s.texGenIndex = mOut->texGens.size();
      mOut->texGens.push_back(face.texGen);
      s.surfaceFlags = zone == 0 ? OutsideSurface : 0;
      // One bit per corner: five corners give 31. Shifting a 32-bit one by 32 is undefined, so the
      // full mask is written out.
      s.fanMask = w.size() >= 32 ? 0xFFFFFFFFu : (1u << w.size()) - 1;
      // The number is noted before the surface is appended, while the table's size is still the
      // surface's index to be.
      mBrushSurfaces[brush].push_back(mOut->surfaces.size());
      mSurfaceZone.push_back(zone);
      mOut->surfaces.push_back(s);
   }

   bool Compiler::buildSurfaces()
   {
      // Sized for all brushes, though just the solid ones get entries; addHull and
      // buildSolidLeaves look brushes up by number.
      mBrushSurfaces.resize(mBrushes.size());
      for (U32 b = 0; b < mBrushes.size() && !mFailed; b++)
      {
         if (mBrushes[b].kind != Kind::Solid)
            continue;
         for (const Face& face : mBrushes[b].faces)
         {
            if (face.material < 0)
               continue;
            std::vector<Fragment> parts;
            // The outward normal is the direction to look, so the parts lying against open space
            // land in the leaves from which the face can be seen.
            pushDown(face.winding, mRoot, planeOf(face.plane).getNormal(), parts);
            std::vector<const Fragment*> seen;
            for (const Fragment& f : parts)
               if (!mLeaves[f.leaf].solid)
                  seen.push_back(&f);
            // All of the face lies against or inside other solid brushes, so nobody can see it.
            if (seen.empty())
               continue;
            // The whole face is used when no part is hidden and all parts share a zone, which
            // saves needless cuts. If a part is buried or the zones differ, each visible part
            // becomes a surface of its own.
            bool oneZone = seen.size() == parts.size();
            for (const Fragment* f : seen)
               oneZone = oneZone && mLeaves[f->leaf].zone == mLeaves[seen[0]->leaf].zone;
            if (oneZone)
               addSurface(face, face.winding, mLeaves[seen[0]->leaf].zone, b);
            else
               for (const Fragment* f : seen)
                  addSurface(face, f->winding, mLeaves[f->leaf].zone, b);
         }
      }
      // Zone lists store surface numbers in 16 bits.
      if (mOut->surfaces.size() > 0xFFFF)
         return fail("the map makes more surfaces than a zone list can name");
      if (mOut->surfaces.empty())
         return fail("the map has no surface to draw");

      // Zone surface lists, ascending within each zone.
      mOut->zones.setSize(mZoneCount);
      for (U32 z = 0; z < mZoneCount; z++)
      {
         InteriorZone& zone = mOut->zones[z];
         zone = {};
         zone.surfaceStart = mOut->zoneSurfaces.size();
         for (U32 s = 0; s < mOut->surfaces.size(); s++)
            if (mSurfaceZone[s] == S32(z))
               mOut->zoneSurfaces.push_back(U16(s));
         zone.surfaceCount = U16(std::min<U32>(mOut->zoneSurfaces.size() - zone.surfaceStart, 0xFFFF));
         zone.portalStart = U16(mOut->zonePortalList.size());
         // A portal goes into the lists of both zones it joins. Each zone's entries are added in
         // one go, so its start and count are enough to find them.
         for (U32 p = 0; p < mOut->portals.size(); p++)
            if (mOut->portals[p].zoneFront == z || mOut->portals[p].zoneBack == z)
               mOut->zonePortalList.push_back(U16(p));
         zone.portalCount = U16(mOut->zonePortalList.size() - zone.portalStart);
      }
      return true;
   }

   void Compiler::buildSolidLeaves()
   {
      // Empty leaves carry their zone; solid leaves list the surfaces of the brushes holding them.
      std::vector<S32> solidNumber(mLeaves.size(), -1);
      // Solid leaves are numbered in leaf order as they are written, and encode uses these
      // numbers. All must therefore be known before the nodes are written below.
      for (U32 i = 0; i < mLeaves.size(); i++)
      {
         if (!mLeaves[i].solid)
            continue;
         solidNumber[i] = S32(mOut->bspSolidLeaves.size());
         InteriorSolidLeaf leaf = { mOut->solidLeafSurfaces.size(), 0 };
         for (U32 b : mLeaves[i].brushes)
            for (U32 s : mBrushSurfaces[b])
               if (leaf.surfaceCount < 0xFFFF)
                  mOut->solidLeafSurfaces.push_back(s), leaf.surfaceCount++;
         mOut->bspSolidLeaves.push_back(leaf);
      }
      auto encode = [&](S32 child) -> U32
      {
         if (child >= 0)
            return U32(child);
         const U32 leaf = U32(~child);
         return mLeaves[leaf].solid ? LeafBit | SolidBit | U32(solidNumber[leaf]) : LeafBit | U32(mLeaves[leaf].zone);
      };
      // Nodes are copied in order, so a child's node index stays valid in the written tree.
      for (const Node& n : mNodes)
         mOut->bspNodes.push_back({ n.plane, encode(n.front), encode(n.back), 0 });
   }

   U32 Compiler::vehiclePointIndex(const Point3F& p)
   {
      const PlaneKey key{ S64(std::llround(F64(p.x) * 1e3)), S64(std::llround(F64(p.y) * 1e3)),
                          S64(std::llround(F64(p.z) * 1e3)), 0 };
      const auto found = mVehiclePointIndex.find(key);
      if (found != mVehiclePointIndex.end())
         return found->second;
      const U32 index = mOut->vehiclePoints.size();
      mVehiclePointIndex.emplace(key, index);
      mOut->vehiclePoints.push_back({ p.x, p.y, p.z, 0.0f });
      return index;
   }

   /// A hull over a brush's vertices. Collision hulls list the brush's drawn surfaces (a brush
   /// drawing nothing, its faces as null surfaces); vehicle hulls have their own points and
   /// list every face as a vehicle null surface.
   void Compiler::addHull(const Brush& brush, U32 brushIndex, bool vehicle)
   {
      Interior& o = *mOut;
      HullTables t = tablesOf(o, vehicle);
      InteriorHull h = {};
      h.minX = brush.bounds.min.x, h.maxX = brush.bounds.max.x;
      h.minY = brush.bounds.min.y, h.maxY = brush.bounds.max.y;
      h.minZ = brush.bounds.min.z, h.maxZ = brush.bounds.max.z;

      // Local vertex numbers of each face's corners.
      std::vector<U32> vertexPoint;
      // Corners in the brush's own numbering: 0 for the first vertex met, and so on. vertexPoint
      // leads from there to the point table. The strings below use the short local numbers; the
      // windings use the point indices.
      std::vector<std::vector<U32>> faceCorners(brush.faces.size());
      for (U32 f = 0; f < brush.faces.size(); f++)
         for (const Point3F& p : brush.faces[f].winding)
         {
            const U32 point = vehicle ? vehiclePointIndex(p) : pointIndex(p);
            auto at = std::find(vertexPoint.begin(), vertexPoint.end(), point);
            if (at == vertexPoint.end())
               at = vertexPoint.insert(vertexPoint.end(), point);
            faceCorners[f].push_back(U32(at - vertexPoint.begin()));
         }
      if (vertexPoint.size() > 0xFFFF)
         return void(fail("a brush has too many vertices"));

      h.hullStart = t.indices.size();
      h.hullCount = U16(vertexPoint.size());
      // One plane per face, in face order. A face number written into the strings below is
      // therefore also a place in this list.
      h.planeStart = t.planeIndices.size();
      for (const Face& face : brush.faces)
         t.planeIndices.push_back(face.plane);

      h.surfaceStart = t.surfaceIndices.size();
      if (brush.kind == Kind::Solid && !vehicle)
         for (U32 s : mBrushSurfaces[brushIndex])
            t.surfaceIndices.push_back(s);
      else
         for (U32 f = 0; f < brush.faces.size(); f++)
         {
            Vector<U32>& windings = vehicle ? o.vehicleWindings : o.windings;
            Vector<InteriorNullSurface>& nulls = vehicle ? o.vehicleNullSurfaces : o.nullSurfaces;
            // The start is the size of the windings before the corners are appended. The face goes
            // in with its corners in polygon order, not in strip order.
            InteriorNullSurface n = { windings.size(), brush.faces[f].plane, 0, U32(faceCorners[f].size()) };
            if (vehicle)
               o.vehicleWindingIndices.push_back({ windings.size(), n.windingCount });
            for (U32 v : faceCorners[f])
               windings.push_back(vertexPoint[v]);
            // The bit tells a null surface's number from that of a drawn one in the same list. The
            // size read here is the index the next line gives it.
            t.surfaceIndices.push_back(Interior::NullSurfaceBit | nulls.size());
            nulls.push_back(n);
         }
      // The count is stored in 16 bits; the table is cut back to match it, so the next hull starts
      // where this one really ends.
      h.surfaceCount = U16(std::min<U32>(t.surfaceIndices.size() - h.surfaceStart, 0xFFFF));
      t.surfaceIndices.setSize(h.surfaceStart + h.surfaceCount);

      // Feature strings: per vertex, the faces around it with their corners and edges.
      for (U32 v = 0; v < vertexPoint.size(); v++)
      {
         t.indices.push_back(vertexPoint[v]);
         t.featureStringIndices.push_back(t.featureStrings.size());
         // The vertex itself comes first and so is at position 0. At a corner of a box, three
         // faces bring in six more vertices: all but the opposite corner.
         std::vector<U32> pointsHere{ v };
         std::vector<U32> around;
         for (U32 f = 0; f < faceCorners.size(); f++)
            if (std::find(faceCorners[f].begin(), faceCorners[f].end(), v) != faceCorners[f].end())
            {
               around.push_back(f);
               for (U32 c : faceCorners[f])
                  if (std::find(pointsHere.begin(), pointsHere.end(), c) == pointsHere.end())
                     pointsHere.push_back(c);
            }
         auto position = [&](U32 vertex)
         { return U8(std::find(pointsHere.begin(), pointsHere.end(), vertex) - pointsHere.begin()); };
         // Counts and positions are written as single bytes. A vertex with more around it than a
         // byte can count is described by itself alone, without edges or faces.
         if (pointsHere.size() > 255 || around.size() > 255)
            pointsHere.resize(1), around.clear();
         std::vector<std::pair<U8, U8>> edges;
         for (U32 f : around)
         {
            const std::vector<U32>& c = faceCorners[f];
            const size_t at = std::find(c.begin(), c.end(), v) - c.begin();
            // The next and the previous corner give the face's two edges at this vertex.
            // Neighbouring faces share an edge, so repeats are dropped: a box corner meets six and
            // keeps three.
            for (U32 next : { c[(at + 1) % c.size()], c[(at + c.size() - 1) % c.size()] })
            {
               std::pair<U8, U8> e{ position(v), position(next) };
               if (std::find(edges.begin(), edges.end(), e) == edges.end() && edges.size() < 255)
                  edges.push_back(e);
            }
         }
         // Points, edges and faces follow, each group after its count. A box corner takes 8 bytes
         // for its points, 7 for its edges and 19 for its three faces of four corners: 34 in all.
         t.featureStrings.push_back(U8(pointsHere.size()));
         for (U32 p : pointsHere)
            t.featureStrings.push_back(U8(p));
         t.featureStrings.push_back(U8(edges.size()));
         for (const auto& [a, b] : edges)
            t.featureStrings.push_back(a), t.featureStrings.push_back(b);
         // A feature's faces take their normals from their corners, which run clockwise seen from
         // outside: the surfaces' order the other way round.
         t.featureStrings.push_back(U8(around.size()));
         for (U32 f : around)
         {
            t.featureStrings.push_back(U8(faceCorners[f].size()));
            t.featureStrings.push_back(U8(f));
            for (auto c = faceCorners[f].rbegin(); c != faceCorners[f].rend(); ++c)
               t.featureStrings.push_back(position(*c));
         }
      }

      // The poly-list string: planes, points and faces, each with a mask of plane bits.
      h.polyListPlaneStart = t.polyListPlanes.size();
      h.polyListPointStart = t.polyListPoints.size();
      h.polyListStringStart = t.polyListStrings.size();
      // A mask has eight bits, so with more than eight faces some share one: face 9 has the bit of
      // face 1.
      auto bit = [](U32 f) { return U8(1u << (f % 8)); };
      t.polyListStrings.push_back(U8(brush.faces.size()));
      for (U32 f = 0; f < brush.faces.size(); f++)
      {
         t.polyListPlanes.push_back(brush.faces[f].plane);
         t.polyListStrings.push_back(bit(f));
      }
      appendBE16(t.polyListStrings, U32(vertexPoint.size()));
      for (U32 v = 0; v < vertexPoint.size(); v++)
      {
         // The mask joins the bits of all the faces that meet at the vertex. A corner on faces 0,
         // 2 and 4 gets 1 + 4 + 16 = 21.
         U8 mask = 0;
         for (U32 f = 0; f < faceCorners.size(); f++)
            if (std::find(faceCorners[f].begin(), faceCorners[f].end(), v) != faceCorners[f].end())
               mask |= bit(f);
         t.polyListPoints.push_back(vertexPoint[v]);
         t.polyListStrings.push_back(mask);
      }
      t.polyListStrings.push_back(U8(brush.faces.size()));
      for (U32 f = 0; f < brush.faces.size(); f++)
      {
         // The count must fit a byte, and the loop below stops at the same 255, so the number
         // written matches the corners that follow.
         t.polyListStrings.push_back(U8(std::min<size_t>(faceCorners[f].size(), 255)));
         t.polyListStrings.push_back(bit(f));
         t.polyListStrings.push_back(U8(f));
         for (U32 k = 0; k < faceCorners[f].size() && k < 255; k++)
            appendBE16(t.polyListStrings, faceCorners[f][k]);
      }
      h.staticMesh = false;
      t.hulls.push_back(h);
   }

   bool Compiler::buildHulls()
   {
      for (U32 b = 0; b < mBrushes.size() && !mFailed; b++)
         if (mBrushes[b].kind != Kind::Portal)
         {
            // buildBins stores hull numbers in 16 bits.
            if (mOut->hulls.size() >= 0xFFFF)
               return fail("the map has more hulls than a bin can name");
            // The brush makes its collision hull and its vehicle hull one after the other, so it
            // has the same number in both hull tables.
            addHull(mBrushes[b], b, false);
            addHull(mBrushes[b], b, true);
         }
      // Vehicle null surfaces name their planes in a table of their own: the same planes.
      mOut->vehiclePlanes = mOut->planes;
      return !mFailed;
   }

   // Divides the map's box into a square grid seen from above and lists for each bin the hulls
   // whose extent in x and y meets it. Height plays no part. The hulls have to be complete first.
   void Compiler::buildBins()
   {
      const Box3F& box = mOut->boundingBox;
      const U32 n = Interior::NumCoordBins;
      for (U32 i = 0; i < n; i++)
         for (U32 j = 0; j < n; j++)
         {
            const F32 x0 = box.min.x + box.len_x() * F32(i) / n, x1 = box.min.x + box.len_x() * F32(i + 1) / n;
            const F32 y0 = box.min.y + box.len_y() * F32(j) / n, y1 = box.min.y + box.len_y() * F32(j + 1) / n;
            InteriorCoordBin& bin = mOut->coordBins[i * n + j];
            bin.binStart = mOut->coordBinIndices.size();
            for (U32 h = 0; h < mOut->hulls.size(); h++)
            {
               const InteriorHull& hull = mOut->hulls[h];
               // The borders count as inside, so a hull that ends exactly on the line between two
               // bins is listed in both.
               if (hull.minX <= x1 && hull.maxX >= x0 && hull.minY <= y1 && hull.maxY >= y0)
                  mOut->coordBinIndices.push_back(U16(h));
            }
            bin.binCount = mOut->coordBinIndices.size() - bin.binStart;
         }
   }

   void Compiler::buildLightMaps()
   {
      // Light maps are square with this side. The minimum of 16 leaves room for the border texels
      // added to every rectangle.
      const U32 side = std::max<U32>(mOptions.lightMapSize, 16);
      const Point3F sun = []
      {
         Point3F d(0.4f, 0.3f, 0.87f);
         d.normalize();
         return d;
      }();
      // The cursor starts at the far corner, so the first surface finds no room and opens the
      // first map through the same steps as any later one.
      U32 cursorX = side, cursorY = side, shelf = 0;
      GBitmap* map = nullptr;
      for (U32 i = 0; i < mOut->surfaces.size(); i++)
      {
         InteriorSurface& s = mOut->surfaces[i];
         const PlaneF plane = planeOf(s.planeIndex);
         const Point3F n = plane.getNormal();
         // The surface is projected along its normal's largest axis onto the other two.
         const U32 axis = std::fabs(n.x) >= std::fabs(n.y) && std::fabs(n.x) >= std::fabs(n.z) ? 0
                          : std::fabs(n.y) >= std::fabs(n.z)                                   ? 1
                                                                                               : 2;
         const U32 sAxis = axis == 0 ? 1 : 0, tAxis = axis == 2 ? 1 : 2;
         // The range of the corners on the two kept axes, started inside out so that the first
         // corner sets it.
         F32 lo[2] = { F32_MAX, F32_MAX }, hi[2] = { -F32_MAX, -F32_MAX };
         for (U32 k = 0; k < s.windingCount; k++)
         {
            const InteriorPoint& p = mOut->points[mOut->windings[s.windingStart + k]];
            const F32 c[3] = { p.x, p.y, p.z };
            lo[0] = std::min(lo[0], c[sAxis]), hi[0] = std::max(hi[0], c[sAxis]);
            lo[1] = std::min(lo[1], c[tAxis]), hi[1] = std::max(hi[1], c[tAxis]);
         }
         // Texels per unit halve until the rectangle fits the map, with a texel to spare round it.
         auto texels = [&](U32 shift, U32 k)
         { return std::ceil(F64(hi[k] - lo[k]) * F64(side) / std::ldexp(1.0, S32(shift))) + 2; };
         U32 shift = FirstLightMapShift;
         // With a side of 256, shift 7 gives 2 texels per unit. A wall 200 units long would need
         // 402, so shift 8 is taken: 1 per unit, 202 in all. The limit of 63 makes sure the loop
         // ends.
         while (shift < 63 && (texels(shift, 0) > side || texels(shift, 1) > side))
            shift++;
         const U32 w = U32(std::min<F64>(texels(shift, 0), side)), h = U32(std::min<F64>(texels(shift, 1), side));
         // No room left in the row: a new shelf begins below the tallest rectangle of the last
         // one. If that does not fit either, the next test opens a new map.
         if (cursorX + w > side)
            cursorX = 0, cursorY += shelf, shelf = 0;
         if (cursorY + h > side)
         {
            // The lists beside the light maps get an entry at the same time, so that one number
            // fits all of them.
            map = new GBitmap(side, side);
            mOut->lightMaps.push_back(map);
            mOut->lightDirMaps.push_back(nullptr);
            mOut->lightMapKeep.push_back(false);
            cursorX = cursorY = shelf = 0;
         }
         s.mapOffsetX = cursorX, s.mapOffsetY = cursorY, s.mapSizeX = w, s.mapSizeY = h;
         cursorX += w, shelf = std::max(shelf, h);

         // The fraction of the map covered by one unit: 1/128 at shift 7, which is 2 texels on a
         // map of 256.
         const F32 scale = std::ldexp(1.0f, -S32(shift));
         InteriorTexGen lm;
         F32 sx[3] = { 0, 0, 0 }, tx[3] = { 0, 0, 0 };
         sx[sAxis] = scale, tx[tAxis] = scale;
         // Sends the surface's lowest corner to one texel inside its rectangle. Subtracting lo
         // times the scale removes its position in the world.
         lm.planeX.set(sx[0], sx[1], sx[2], (F32(s.mapOffsetX) + 1.0f) / F32(side) - lo[0] * scale);
         lm.planeY.set(tx[0], tx[1], tx[2], (F32(s.mapOffsetY) + 1.0f) / F32(side) - lo[1] * scale);
         mOut->lmTexGens.push_back(lm);
         mOut->normalLMapIndices.push_back(mOut->lightMaps.size() - 1);
         mOut->alarmLMapIndices.push_back(mOut->lightMaps.size() - 1);

         // Indoors the sun comes in only through the openings: a dim light, and little of it
         // for the faces turned towards it, so that the lamps a mission puts inside show. A
         // mission's lighting never reaches indoors; outdoors it adds its own sun (Options).
         const F32 sunlit = std::max(0.0f, mDot(n, sun));
         // Without mission lighting a wall turned away from the sun gets 0.45 and one facing it
         // fully 1.0. A level roof, whose upward normal meets the sun at about 0.867, gets about
         // 0.93.
         const F32 outside = mOptions.missionLit ? OutsideSkyLight : 0.45f + 0.55f * sunlit;
         const F32 light = (s.surfaceFlags & OutsideSurface) ? outside : 0.4f + 0.15f * sunlit;
         // Green and blue are taken slightly lower than red for a warm tint. The light is at most
         // 1, so the products fit a byte.
         const ColorI color(U8(light * 255.0f), U8(light * 245.0f), U8(light * 225.0f), 255);
         // The whole rectangle is filled, the spare texels too, so that filtering at the surface's
         // edge finds its own colour and not a neighbour's.
         for (U32 y = 0; y < h; y++)
            for (U32 x = 0; x < w; x++)
               map->setColor(s.mapOffsetX + x, s.mapOffsetY + y, color);
      }
   }

   Interior* Compiler::run()
   {
      // The result under construction belongs to this call: it is deleted below on failure, else
      // handed to the caller.
      mOut = new Interior;
      mOut->detailLevel = 0;
      mOut->minPixels = 250;
      mOut->baseAmbient = ColorF(0, 0, 0, 1);
      mOut->alarmAmbient = ColorF(0, 0, 0, 1);
      Vector<const char*> names;
      for (StringTableEntry name : mMap.textures)
         names.push_back(name);
      // Built in the order of the map's texture list, because a face's material number is its
      // place in that list and becomes the surface's texture index.
      mOut->materialList = new MaterialList(names.size(), names.address());

      if (gatherBrushes())
      {
         std::vector<CellBrush> all;
         for (U32 b = 0; b < mBrushes.size(); b++)
            if (mBrushes[b].kind != Kind::Collision)
               all.push_back({ b, 0 });
         mRoot = buildTree(all, 0);
         // A negative root is a leaf. The written tree begins with a node, so a map without a
         // split cannot be expressed.
         if (!mFailed && mRoot < 0)
            fail("the map's solid brushes leave nothing to split");
      }
      if (!mFailed)
      {
         std::vector<std::pair<U16, bool>> path;
         makeLeafPortals(mRoot, path);
      }
      // Zones come before surfaces, which are sorted by zone, and surfaces before solid leaves and
      // hulls, which list them by number.
      if (!mFailed && assignZones() && buildSurfaces())
      {
         buildSolidLeaves();
         if (buildHulls())
         {
            buildBins();
            buildLightMaps();
            for (const InteriorSurface& s : mOut->surfaces)
               if (s.textureIndex >= mOut->materialList->size())
                  fail("a surface names a material outside the list");
         }
      }
      // The flags are sized here because portals, surfaces and hulls all add points; before this
      // the final number is not known.
      mOut->pointFlags.setSize(mOut->points.size());
      for (U8& f : mOut->pointFlags)
         f = 0;
      if (mFailed || !mOut->validate())
      {
         delete mOut;
         return nullptr;
      }
      mOut->buildDerivedTables();
      return mOut;
   }
}

namespace
{
   /// The material painted when it is a known one, else a two-tone check of a colour drawn from
   /// the name, for materials no one has painted yet.
   bool writeStandInTexture(const char* name, const char* directory, U32 side, F32 shade)
   {
      for (const char* c = name; *c; c++)
         if (!std::isalnum(U8(*c)) && *c != '_' && *c != '-')
         {
            // A name with a slash or a dot, say, is passed over with a warning. That counts as
            // success, so it does not stop the compile.
            Con::warnf("MapCompiler: no stand-in texture for the material \"%s\": not a plain name.", name);
            return true;
         }
      char path[1024];
      std::snprintf(path, sizeof(path), "%s/%s.png", directory, name);
      FileStream existing;
      // A file that can be opened is left as it is, so finished art is not painted over.
      if (existing.open(path, FileStream::Read))
         return true;
      GBitmap bitmap(side, side);
      if (!MaterialTextures::paint(name, bitmap, shade))
      {
         // The colours depend on the name alone, so a material looks the same in each run and
         // different names mostly differ.
         U32 hash = 2166136261u;
         for (const char* c = name; *c; c++)
            hash = (hash ^ U8(*c)) * 16777619u;
         // Three different parts of the hash choose the channels: red from 120 to 219, green from
         // 110 to 209, blue from 100 to 199. All fit a byte, and none is very dark.
         const ColorI light(U8(120 + hash % 100), U8(110 + (hash >> 8) % 100), U8(100 + (hash >> 16) % 100));
         const ColorI dark(U8(light.red * 3 / 4), U8(light.green * 3 / 4), U8(light.blue * 3 / 4));
         // Eight squares across: 8 pixels each at a side of 64. For sides below 8 the minimum of 1
         // avoids a division by zero.
         const U32 square = std::max<U32>(side / 8, 1);
         for (U32 y = 0; y < side; y++)
            for (U32 x = 0; x < side; x++)
               bitmap.setColor(x, y, ((x / square) + (y / square)) % 2 ? dark : light);
      }
      FileStream out;
      if (!out.open(path, FileStream::Write) || !bitmap.writePNG(out))
      {
         Con::errorf("MapCompiler: %s could not be written.", path);
         return false;
      }
      return true;
   }
}

// The Interior returned belongs to the caller; null means the compile failed and the reason has
// been logged.
Interior* MapCompiler::compile(const InteriorMapResource& map, const Options& options)
{
   return Compiler(map, options).run();
}

void MapCompiler::compileTriggers(const InteriorMapResource& map, Vector<InteriorTriggerRecord*>& triggers)
{
   for (const ConvexBrush* brush : map.brushes)
   {
      if (brush->type != ConvexBrush::Trigger || brush->status != ConvexBrush::Built)
         continue;
      // Allocated here and appended to the caller's list, which holds it from then on.
      InteriorTriggerRecord* trigger = new InteriorTriggerRecord;
      // A brush without an owner still gives a trigger with its volume, just without name,
      // datablock or further entries.
      if (const InteriorMapEntity* entity = brush->owner)
         for (const InteriorMapKeyValue& pair : entity->pairs)
         {
            if (!pair.key || !pair.value || Str::compareNoCase(pair.key, "classname") == 0)
               continue;
            if (Str::compareNoCase(pair.key, "name") == 0)
               Str::format(trigger->name, sizeof(trigger->name), "%s", pair.value);
            else if (Str::compareNoCase(pair.key, "datablock") == 0)
               trigger->dataBlock = gStringTable->insert(pair.value, true);
            else
               trigger->dictionary.entries.push_back({ pair.key, pair.value });
         }
      // The volume: the brush's points and outward planes, and each edge with the face that
      // winds it forward (clockwise seen from outside, as the brush winds) first.
      Polyhedron& volume = trigger->polyhedron;
      volume.pointList = brush->faces.mPoints;
      // Every face's plane goes in, even that of a face without corners, so a face number in the
      // edge list is also its place in this list.
      for (U32 f = 0; f < brush->getFaceCount(); f++)
         volume.planeList.push_back(brush->getFacePlane(f));
      for (U32 f = 0; f < brush->getFaceCount(); f++)
      {
         U32 count = 0;
         const U32* loop = brush->getFaceIndices(f, &count);
         for (U32 k = 0; k < count; k++)
         {
            const U32 a = loop[k], b = loop[(k + 1) % count];
            // Neighbouring faces run along a shared edge in opposite directions, so the edge a to
            // b is looked for as b to a. Searching just the later faces records each edge once: 12
            // for a box.
            for (U32 g = f + 1; g < brush->getFaceCount(); g++)
            {
               U32 otherCount = 0;
               const U32* other = brush->getFaceIndices(g, &otherCount);
               for (U32 j = 0; j < otherCount; j++)
                  if (other[j] == b && other[(j + 1) % otherCount] == a)
                     volume.edgeList.push_back({ { f, g }, { a, b } });
            }
         }
      }
      triggers.push_back(trigger);
   }
}

bool MapCompiler::compileFile(const char* mapPath, const char* difPath, const Options& options)
{
   InteriorMapResource map;
   if (!map.load(mapPath))
   {
      Con::errorf("MapCompiler: %s is not a readable map.", mapPath);
      return false;
   }
   Interior* level = compile(map, options);
   if (!level)
      return false;
   // The counts are put into text now and printed at the very end, once the file has proved
   // readable and the textures are written.
   char summary[256];
   Str::format(summary, sizeof(summary), "%u surfaces, %u BSP nodes, %u zones, %u portals, %u hulls, %u light maps",
               level->surfaces.size(), level->bspNodes.size(), level->zones.size(), level->portals.size(),
               level->hulls.size(), level->lightMaps.size());
   InteriorResource file;
   file.detailLevels.push_back(level);
   compileTriggers(map, file.triggers);

   // A file that the loader would refuse is not left behind to be shipped.
   FileStream out;
   const bool written = out.open(difPath, FileStream::Write) && file.write(out);
   // Closed before the file is opened again, so that the check reads everything that was written.
   out.close();
   FileStream in;
   InteriorResource check;
   const bool readBack = written && in.open(difPath, FileStream::Read) && check.read(in);
   // Closed before the deletion below, which some platforms refuse for an open file.
   in.close();
   if (!readBack)
   {
      if (written)
         Con::errorf("MapCompiler: %s does not read back.", difPath);
      else
         Con::errorf("MapCompiler: %s could not be written.", difPath);
      // Runs for both failures, so a partly written file does not remain either.
      Platform::fileDelete(difPath);
      return false;
   }

   if (options.textureDirectory)
   {
      static const char* const Untextured[] = { "NULL", "ORIGIN", "TRIGGER", "FORCEFIELD" };
      // The option is a floating-point number; as a bitmap side it is kept between 1 and 1024 and
      // cut to a whole number.
      const U32 side = U32(std::clamp(options.textureSize, 1.0f, 1024.0f));
      for (StringTableEntry name : map.textures)
      {
         // A null or empty name makes this false, and the comparisons below are then skipped
         // before they could read it.
         bool drawn = name && *name;
         for (const char* hidden : Untextured)
            drawn = drawn && std::strcmp(name, hidden) != 0;
         // A texture that cannot be written makes the compile fail, though the finished interior
         // file stays in place.
         if (drawn && !writeStandInTexture(name, options.textureDirectory, side,
                                           options.missionLit ? MissionLitMaterialShade : 1.0f))
            return false;
      }
   }

   Con::printf("%s: %s", difPath, summary);
   return true;
}
