// The ".map" reader and writer: entities and pairs, brush kinds and ids, both texture-axis forms,
// refused and truncated texts, and the write-then-read round trip.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <strings.h>
#include <string>
#include <vector>

#include "core/memStream.h"
#include "interior/interiorMapResource.h"
#include "sim/collision.h"
#include "support/capturedOutput.h"
#include "support/objectSystemEnvironment.h"

namespace
{
   ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new ObjectSystemEnvironment);

   /// The six faces of a box, each as three points whose plane faces out, in the Valve 220 form
   /// (or the Quake form) with the given axes part.
   std::string boxBrush(const Box3F& b, const char* texture, bool valve = true, const char* axes = nullptr)
   {
      // The normal n faces out of the box and u and v are edges lying in the face, chosen so that
      // u x v = n in each row. Swapping u and v in a row would turn that plane to face into the
      // box.
      struct Face
      {
         Point3F n, u, v;
      };
      // The row order is the order of the faces in the text, +x, -x, +y, -y, +z, -z; the
      // texture-axis test picks its face by this index.
      const Face faces[6] = {
         { Point3F(1, 0, 0), Point3F(0, 1, 0), Point3F(0, 0, 1) },
         { Point3F(-1, 0, 0), Point3F(0, 0, 1), Point3F(0, 1, 0) },
         { Point3F(0, 1, 0), Point3F(0, 0, 1), Point3F(1, 0, 0) },
         { Point3F(0, -1, 0), Point3F(1, 0, 0), Point3F(0, 0, 1) },
         { Point3F(0, 0, 1), Point3F(1, 0, 0), Point3F(0, 1, 0) },
         { Point3F(0, 0, -1), Point3F(0, 1, 0), Point3F(1, 0, 0) },
      };
      std::string out = "{\n";
      char line[512];
      for (const Face& f : faces)
      {
         const Point3F centre = b.getCenter();
         const Point3F half = b.getExtents() * 0.5f;
         // p2 is the centre of the face. For the box 0..8 and the +x row, centre and half are both
         // (4, 4, 4), so p2 = (8, 4, 4), p1 = (8, 5, 4) and p3 = (8, 4, 5), and (p1 - p2) x (p3 -
         // p2) = (1, 0, 0).
         const Point3F p2 = centre + Point3F(f.n.x * half.x, f.n.y * half.y, f.n.z * half.z);
         const Point3F p1 = p2 + f.u, p3 = p2 + f.v;
         // Given axes replace everything after the texture name, so they must be written in the
         // form that `valve` would have chosen: two bracketed axes and three numbers for Valve
         // 220, five bare numbers for Quake.
         const char* part = axes ? axes : (valve ? "[ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1" : "0 0 0 1 1");
         std::snprintf(line, sizeof(line), "( %g %g %g ) ( %g %g %g ) ( %g %g %g ) %s %s\n", p1.x, p1.y, p1.z, p2.x,
                       p2.y, p2.z, p3.x, p3.y, p3.z, texture, part);
         out += line;
      }
      return out + "}\n";
   }

   /// A prism of the given sides with a top and a bottom (16 high, radius 32), each plane given by
   /// three points with (p1 - p2) x (p3 - p2) facing out. A radius step moves each side out a
   /// little further than the one before, so that close planes stay distinct.
   std::string prismBrush(U32 sides, F32 radiusStep = 0.0f)
   {
      std::string text = "{\n";
      char line[512];
      // Writes one face from its middle point and two edges; the plane faces along u x v, so the
      // order of the edges decides which side is out.
      auto face = [&](const Point3F& p2, const Point3F& u, const Point3F& v)
      {
         const Point3F p1 = p2 + u, p3 = p2 + v;
         // Nine significant digits bring a 32-bit float back exactly. With plain %g the planes of
         // neighbouring sides could be rounded before the reader sees them.
         std::snprintf(line, sizeof(line),
                       "( %.9g %.9g %.9g ) ( %.9g %.9g %.9g ) ( %.9g %.9g %.9g ) s [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1\n",
                       p1.x, p1.y, p1.z, p2.x, p2.y, p2.z, p3.x, p3.y, p3.z);
         text += line;
      };
      for (U32 i = 0; i < sides; i++)
      {
         const F32 angle = 2.0f * F32(M_PI) * F32(i) / F32(sides);
         const Point3F normal(std::cos(angle), std::sin(angle), 0.0f);
         // The first edge runs along the side and the second straight up, and their cross product
         // is 64 times the normal. With a step of 0.05 and 58 sides the distance from the axis
         // grows from 32 to 32 + 0.05 * 57 = 34.85.
         face(normal * (32.0f + radiusStep * F32(i)), Point3F(-normal.y * 8.0f, normal.x * 8.0f, 0.0f),
              Point3F(0, 0, 8));
      }
      // The caps at z = 8 and z = -8 use the same two edges in opposite order, so one faces up and
      // the other down. They make the brush two faces larger than `sides`.
      face(Point3F(0, 0, 8), Point3F(8, 0, 0), Point3F(0, 8, 0));
      face(Point3F(0, 0, -8), Point3F(0, 8, 0), Point3F(8, 0, 0));
      return text + "}\n";
   }

   /// A brush of `planes` faces all through one point, their normals spread over the sphere.
   std::string concurrentBrush(U32 planes)
   {
      std::string text = "{\n";
      char line[512];
      for (U32 i = 0; i < planes; i++)
      {
         // Takes the middle of each of `planes` equal slices of z, so the poles are never hit and
         // r stays above zero. Four planes give z = 0.75, 0.25, -0.25 and -0.75.
         const F32 z = 1.0f - 2.0f * (F32(i) + 0.5f) / F32(planes);
         const F32 r = std::sqrt(1.0f - z * z);
         // Each normal is turned about 2.4 radians on from the one before, which keeps neighbours
         // in z from lining up.
         const F32 a = 2.39996323f * F32(i);
         const Point3F n(r * std::cos(a), r * std::sin(a), z);
         // The helper axis must not be close to parallel with n, or the cross product would shrink
         // toward zero and could not be normalized. Normals within 0.9 of a pole therefore use x
         // in place of z.
         Point3F u = mCross(n, std::fabs(n.z) < 0.9f ? Point3F(0, 0, 1) : Point3F(1, 0, 0));
         u.normalize();
         // As u is a unit vector at right angles to n, u x (n x u) = n, so the points u, origin, v
         // give a plane that faces along n.
         const Point3F v = mCross(n, u);
         // The middle point is the origin in every face, which is what makes all the planes meet
         // in one point.
         std::snprintf(line, sizeof(line),
                       "( %.9g %.9g %.9g ) ( 0 0 0 ) ( %.9g %.9g %.9g ) s [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1\n",
                       u.x * 8, u.y * 8, u.z * 8, v.x * 8, v.y * 8, v.z * 8);
         text += line;
      }
      return text + "}\n";
   }

   /// A resource manager for the test's span, when none stands.
   struct Resources
   {
      // Settled before the constructor body runs, so the destructor takes down a manager this
      // object made and leaves one that already stood.
      const bool made = !gResourceManager;
      Resources()
      {
         if (made)
            ResourceManager::create();
      }
      ~Resources()
      {
         if (made)
            ResourceManager::destroy();
      }
   };

   // The pairs come before the brushes and each must bring its own line end, since nothing is put
   // between the two parts.
   std::string worldspawn(const std::string& pairs, const std::string& brushes)
   {
      return "{\n\"classname\" \"worldspawn\"\n" + pairs + brushes + "}\n";
   }

   /// A resource read from the text; `ok` is what read returned.
   InteriorMapResource* readText(const std::string& text, bool* ok, bool downloaded = false)
   {
      // The caller owns the map, also when the read fails. `downloaded` has to be set before the
      // read, because the read itself decides by it which bounds apply.
      InteriorMapResource* map = new InteriorMapResource;
      map->downloaded = downloaded;
      MemStream stream(U32(text.size()), const_cast<char*>(text.data()), true, false);
      *ok = map->read(stream);
      return map;
   }

   const char* pairValue(const InteriorMapResource::Entity* entity, const char* key)
   {
      // Compared without case because the string table may hand back another spelling than the
      // text had. The first match wins, and null means the key is absent, which differs from a key
      // with an empty value.
      for (const InteriorMapResource::KeyValue& pair : entity->pairs)
         if (strcasecmp(pair.key, key) == 0)
            return pair.value;
      return nullptr;
   }

   // The components are compared as they stand, without normalizing, so texture planes that carry
   // a scale in their length can be checked too.
   void expectPlane(const PlaneF& a, const PlaneF& b, F32 tolerance = 1e-4f)
   {
      EXPECT_NEAR(a.x, b.x, tolerance);
      EXPECT_NEAR(a.y, b.y, tolerance);
      EXPECT_NEAR(a.z, b.z, tolerance);
      EXPECT_NEAR(a.d, b.d, tolerance);
   }
}

// Each row is one text and what the reader must make of it: counts, scale, brush format and the
// message printed, if there is one. Rows without a message must be read in silence.
TEST(InteriorMapResource, EntitiesPairsAndBrushes)
{
   const Box3F box(0, 0, 0, 64, 64, 64);
   struct Case
   {
      const char* name;
      std::string text;
      // The entity count includes the default worldspawn that the reader adds when the text has
      // none: a lone light makes 2. Brushes count only if kept, so a patch or a brush of an
      // unknown class adds nothing.
      U32 entities, brushes;
      F32 scale;
      // Set by the first brush face that is read. It stays FormatUnknown where no brush is kept,
      // as with func_door.
      S32 format;
      const char* message; ///< printed by the read, or null
   };
   const Case cases[] = {
      { "no worldspawn", "{\n\"classname\" \"light\"\n\"origin\" \"1 2 3\"\n}\n", 2, 0, 1.0f,
        InteriorMapResource::FormatUnknown, nullptr },
      { "geometry scale read once",
        worldspawn("\"geometry_scale\" \"32\"\n\"geometry_scale\" \"16\"\n", boxBrush(box, "stone")), 1, 1, 32.0f,
        InteriorMapResource::FormatValve220, nullptr },
      { "Quake axes", worldspawn("", boxBrush(box, "stone", false)), 1, 1, 1.0f, InteriorMapResource::FormatQuake,
        nullptr },
      { "first face decides", worldspawn("", boxBrush(box, "a") + boxBrush(box, "b", false)), 1, 2, 1.0f,
        InteriorMapResource::FormatValve220, nullptr },
      { "patches skipped",
        worldspawn("", "{\npatchDef2\n{\nstone\n( 3 3 0 0 0 )\n(\n( ( 0 0 0 0 0 ) )\n)\n}\n}\n" + boxBrush(box, "s")),
        1, 1, 1.0f, InteriorMapResource::FormatValve220, nullptr },
      { "brushes of an unknown class", "{\n\"classname\" \"func_door\"\n" + boxBrush(box, "door") + "}\n", 2, 0, 1.0f,
        InteriorMapResource::FormatUnknown,
        "InteriorMapResource::parseEntity() unknown entity func_door with brushes" },
      { "brush kinds by class",
        worldspawn("", boxBrush(box, "s")) + "{\n\"classname\" \"Detail\"\n" + boxBrush(box, "d") +
           "}\n{\n\"classname\" "
           "\"portal\"\n" +
           boxBrush(box, "p") + "}\n",
        3, 3, 1.0f, InteriorMapResource::FormatValve220, nullptr },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      // Has to stand before the read, whose messages it collects.
      CapturedOutput output;
      bool ok = false;
      InteriorMapResource* map = readText(c.text, &ok);
      EXPECT_TRUE(ok) << output.all();
      EXPECT_EQ(map->entities.size(), c.entities);
      EXPECT_EQ(map->brushes.size(), c.brushes);
      EXPECT_EQ(map->geometryScale, c.scale);
      EXPECT_EQ(map->brushFormat, c.format);
      ASSERT_NE(map->worldspawn, nullptr);
      if (c.message)
      {
         EXPECT_TRUE(output.contains(c.message)) << output.all();
      }
      else
      {
         EXPECT_TRUE(output.lines().empty()) << output.all();
      }
      // An id is the brush's place in the file, and a successful read leaves these brushes already
      // built.
      for (U32 i = 0; i < map->brushes.size(); i++)
      {
         EXPECT_EQ(map->brushes[i]->id, S32(i));
         EXPECT_EQ(map->brushes[i]->status, ConvexBrush::Built);
      }
      delete map;
   }
}

TEST(InteriorMapResource, DefaultWorldspawnKindsIdsAndEmptyValues)
{
   const Box3F box(0, 0, 0, 16, 16, 16);
   // There is no worldspawn here, so the default one is added behind the two entities of the text,
   // at index 2. The key "target" is followed by a line end instead of a value and must read as an
   // empty string.
   const std::string text = "{\n\"classname\" \"trigger\"\n\"target\"\n" + boxBrush(box, "t") + "}\n" +
                            "{\n\"classname\" \"detail\"\n" + boxBrush(box, "d") + boxBrush(box, "d2") + "}\n";
   bool ok = false;
   InteriorMapResource* map = readText(text, &ok);
   ASSERT_TRUE(ok);
   ASSERT_EQ(map->entities.size(), 3u);
   EXPECT_STREQ(pairValue(map->entities[0], "target"), "");
   // Keys and values are interned without regard to case: the table's first spelling.
   EXPECT_STRCASEEQ(map->entities[0]->classname, "trigger");
   delete map;

   // Keys and values are interned without regard to case: an entry of another spelling serves.
   const StringTableEntry key = gStringTable->insert("mapreaderkeyofmixedcase");
   // Both entries go into the table before the read. The pointers compared below can then match
   // only if the reader finds these spellings rather than adding its own.
   const StringTableEntry value = gStringTable->insert("MAPREADERVALUEOFMIXEDCASE");
   map = readText(worldspawn("\"MapReaderKeyOfMixedCase\" \"MapReaderValueOfMixedCase\"\n", ""), &ok);
   ASSERT_TRUE(ok);
   // The classname is pair 0, so the mixed-case pair is at index 1.
   ASSERT_EQ(map->worldspawn->pairs.size(), 2u);
   EXPECT_EQ(map->worldspawn->pairs[1].key, key);
   EXPECT_EQ(map->worldspawn->pairs[1].value, value);
   delete map;

   map = readText(text, &ok);
   ASSERT_TRUE(ok);

   // The default worldspawn: eight pairs in order; its scale is not read back from them.
   const InteriorMapResource::Entity* world = map->worldspawn;
   ASSERT_EQ(world, map->entities[2]);
   // The order matters as well as the values, since the pairs are compared by index; case is
   // ignored because the table may hold another spelling.
   const char* expected[8][2] = { { "classname", "worldspawn" },
                                  { "detail_number", "0" },
                                  { "min_pixels", "250" },
                                  { "geometry_scale", "1.0" },
                                  { "light_geometry_scale", "32.0" },
                                  { "ambient_color", "0 0 0" },
                                  { "emergency_ambient_color", "0 0 0" },
                                  { "mapversion", "220" } };
   ASSERT_EQ(world->pairs.size(), 8u);
   for (U32 i = 0; i < 8; i++)
   {
      EXPECT_STRCASEEQ(world->pairs[i].key, expected[i][0]);
      EXPECT_STRCASEEQ(world->pairs[i].value, expected[i][1]);
   }

   // Ids follow the file across entities; kinds follow the class.
   ASSERT_EQ(map->brushes.size(), 3u);
   // The trigger's brush comes first in the file and the two detail brushes follow, so ids 0, 1
   // and 2 run on across the entity boundary.
   const S32 kinds[3] = { ConvexBrush::Trigger, ConvexBrush::Detail, ConvexBrush::Detail };
   for (U32 i = 0; i < 3; i++)
   {
      EXPECT_EQ(map->brushes[i]->id, S32(i));
      EXPECT_EQ(map->brushes[i]->type, kinds[i]);
   }
   EXPECT_EQ(map->brushes[0]->owner, map->entities[0]);
   EXPECT_EQ(map->brushes[2]->owner, map->entities[1]);
   // Texture names in order of first use, matched without case.
   ASSERT_EQ(map->textures.size(), 3u);
   // The names are first used in the order t, d, d2, which makes "D2" index 2.
   EXPECT_EQ(map->getTextureIndex("D2"), 2);
   delete map;
}

TEST(InteriorMapResource, BadBrushesAreReportedAfterTheWholeFile)
{
   // The second face's points are collinear.
   std::string brush = boxBrush(Box3F(0, 0, 0, 8, 8, 8), "s");
   // The search starts at 2 to pass the opening brace and its line end, so it finds the end of the
   // first face; one further is the start of the second. The replacement stops short of that
   // face's own line end, keeping one face to a line.
   const size_t second = brush.find('\n', 2) + 1;
   brush.replace(second, brush.find('\n', second) - second,
                 "( 0 0 0 ) ( 1 1 1 ) ( 2 2 2 ) s [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1");
   const std::string text =
      worldspawn("", brush) + "{\n\"classname\" \"thing\"\n" + boxBrush(Box3F(0, 0, 0, 1, 1, 1), "x") + "}\n";
   CapturedOutput output;
   bool ok = false;
   InteriorMapResource* map = readText(text, &ok);
   EXPECT_TRUE(ok);
   // The bad brush stays in the list with its status set and the read still succeeds; the brush of
   // the unknown class "thing" is not kept.
   ASSERT_EQ(map->brushes.size(), 1u);
   EXPECT_EQ(map->brushes[0]->status, ConvexBrush::BadPlanePoints);
   // The bad brush comes earlier in the text than the unknown entity, yet its message is printed
   // second. Plane points are reported once the whole text has been read.
   ASSERT_EQ(output.lines().size(), 2u) << output.all();
   EXPECT_EQ(output.lines()[0].text, "InteriorMapResource::parseEntity() unknown entity thing with brushes");
   EXPECT_EQ(output.lines()[1].text, "This brush was exported improperly with badly formed plane points. Please "
                                     "validate the brushes in your modelling tool before export.");
   delete map;
}

TEST(InteriorMapResource, RefusedAndTruncatedTexts)
{
   const std::string brush = boxBrush(Box3F(0, 0, 0, 8, 8, 8), "s");
   struct Case
   {
      const char* name;
      std::string text;
      const char* message;
   };
   // Taking three characters off the brush removes the last line end, the closing brace and the
   // line end after it, so that text stops right behind a complete face.
   const Case cases[] = {
      { "ends inside an entity", "{\n\"classname\" \"worldspawn\"\n", "the text ends inside an entity" },
      { "ends inside a brush", "{\n\"classname\" \"worldspawn\"\n" + brush.substr(0, brush.size() - 3),
        "the text ends inside a brush" },
      { "ends inside a patch", "{\n{\npatchDef2\n{\n( 1 2 )\n", "the text ends inside a block" },
      { "ends inside a face", "{\n\"classname\" \"worldspawn\"\n{\n( 0 0 0 ) ( 1 0 0 )",
        "the text ends inside a face" },
      { "unclosed quote", "{\n\"classname\" \"worldspawn\n}\n", "End of line reached before end of quote." },
      { "unclosed quote at the end", "{\n\"classname\" \"worldsp", "End of file before quote closed." },
      { "zero geometry scale", worldspawn("\"geometry_scale\" \"0\"\n", brush), "geometry_scale 0 is refused" },
      { "geometry scale not a number", worldspawn("\"geometry_scale\" \"nan\"\n", brush),
        "geometry_scale nan is refused" },
   };
   // These texts are broken whatever their source, so the refusal and its message must be the same
   // with and without `downloaded`.
   for (const Case& c : cases)
      for (bool downloaded : { false, true })
      {
         SCOPED_TRACE(std::string(c.name) + (downloaded ? ", downloaded" : ""));
         CapturedOutput output;
         // Starts as the opposite of what is expected, so the check fails if the read leaves it
         // untouched.
         bool ok = true;
         InteriorMapResource* map = readText(c.text, &ok, downloaded);
         EXPECT_FALSE(ok);
         EXPECT_TRUE(output.all().find(c.message) != std::string::npos) << output.all();
         delete map;
      }
   // The resource factory refuses it too.
   for (const Case& c : cases)
   {
      // The factory gets a fresh stream for each text, and a failed read must come out as null
      // rather than as a half-filled map.
      MemStream stream(U32(c.text.size()), const_cast<char*>(c.text.data()), true, false);
      EXPECT_EQ(constructInteriorMapResource(&stream), nullptr);
   }
}

TEST(InteriorMapResource, DownloadedMapsOfValuesPastTheBoundsAreRefusedTheGamesOwnRead)
{
   const std::string brush = boxBrush(Box3F(0, 0, 0, 8, 8, 8), "s");
   struct Case
   {
      const char* name;
      std::string text;
      const char* message; ///< of the downloaded map's refusal
   };
   // The message shows the parsed number, not the text of the pair: "2e6" is reported as 2e+06.
   const Case cases[] = {
      { "negative geometry scale", worldspawn("\"geometry_scale\" \"-4\"\n", brush), "geometry_scale -4 is refused" },
      { "tiny geometry scale", worldspawn("\"geometry_scale\" \"1e-30\"\n", brush),
        "geometry_scale 1e-30 is refused" },
      { "huge geometry scale", worldspawn("\"geometry_scale\" \"2e6\"\n", brush), "geometry_scale 2e+06 is refused" },
      { "a coordinate above 1e7", worldspawn("", "{\n( 2e7 0 0 ) ( 0 0 0 ) ( 0 1 0 ) s 0 0 0 1 1\n}\n"),
        "a number is not finite or too large" },
      { "not a number", worldspawn("", "{\n( nan 0 0 ) ( 0 0 0 ) ( 0 1 0 ) s 0 0 0 1 1\n}\n"),
        "a number is not finite or too large" },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      {
         // The block ends the first capture before the second read, so the two outputs are judged
         // apart.
         CapturedOutput output;
         bool ok = true;
         std::unique_ptr<InteriorMapResource> map(readText(c.text, &ok, true));
         EXPECT_FALSE(ok);
         EXPECT_TRUE(output.all().find(c.message) != std::string::npos) << output.all();
      }
      CapturedOutput output;
      bool ok = false;
      std::unique_ptr<InteriorMapResource> map(readText(c.text, &ok));
      EXPECT_TRUE(ok);
      // The brush's status is not checked, because the coordinate rows have a single face and one
      // plane encloses nothing. What counts is that the brush was read and kept.
      EXPECT_EQ(map->brushes.size(), 1u);
      EXPECT_TRUE(output.all().find("refused") == std::string::npos) << output.all();
      EXPECT_TRUE(output.all().find("Fatal") == std::string::npos) << output.all();
   }
}

TEST(InteriorMapResource, NegativeGeometryScaleDividesTheBrush)
{
   // Every point and plane offset is divided by -4: the box 0..8 becomes -2..0, its normals stay.
   CapturedOutput output;
   bool ok = false;
   std::unique_ptr<InteriorMapResource> map(
      readText(worldspawn("\"geometry_scale\" \"-4\"\n", boxBrush(Box3F(0, 0, 0, 8, 8, 8), "s")), &ok));
   ASSERT_TRUE(ok) << output.all();
   ASSERT_EQ(map->brushes.size(), 1u);
   ConvexBrush* box = map->brushes[0];
   EXPECT_EQ(box->status, ConvexBrush::Built);
   EXPECT_EQ(box->scaleFactor, -4.0f);
   // 8 / -4 = -2 and 0 / -4 = 0, so the ends of the box change places and the bounds must still be
   // sorted, smaller value first.
   for (U32 axis = 0; axis < 3; axis++)
   {
      EXPECT_FLOAT_EQ(box->bounds.min[axis], -2.0f);
      EXPECT_FLOAT_EQ(box->bounds.max[axis], 0.0f);
   }
   // The planes no longer meet around the points: a ray through the box or its mirror hits nothing.
   RayInfo info;
   // The +x plane moves from x = 8 to x = -2 but still faces +x, so its inner side is x <= -2. The
   // -x plane stays at 0 with its inner side x >= 0. No point satisfies both, so even a ray
   // through the middle of the bounds finds no solid.
   EXPECT_FALSE(box->castRay(Point3F(-10, -1, -1), Point3F(10, -1, -1), &info));
   EXPECT_FALSE(box->castRay(Point3F(-10, 4, 4), Point3F(10, 4, 4), &info));
   EXPECT_EQ(output.all(), "");
}

TEST(InteriorMapResource, TheOtherBrushFormatKeepsTheBrushesReadBeforeIt)
{
   const char* const quake3 =
      "The latest Quake 3 format is incompatible with this version of brikconv. Please use an older format.";
   // The first face tells the format; the brush it starts is kept, the rest of the text is not read.
   const std::string text =
      worldspawn("", "{\nbrushDef\n{\n( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) ( ( 1 0 0 ) ( 0 1 0 ) ) s 0 0 0\n}\n}\n" +
                        boxBrush(Box3F(0, 0, 0, 8, 8, 8), "s"));
   for (bool downloaded : { false, true })
   {
      SCOPED_TRACE(downloaded ? "downloaded" : "the game's own");
      CapturedOutput output;
      bool ok = false;
      std::unique_ptr<InteriorMapResource> map(readText(text, &ok, downloaded));
      // The read counts as a success although it stops early. The box behind the brushDef block is
      // not reached, which leaves one brush, and the message is the sign that something was left
      // out.
      EXPECT_TRUE(ok);
      EXPECT_EQ(map->brushes.size(), 1u);
      EXPECT_TRUE(output.all().find(quake3) != std::string::npos) << output.all();
   }
}

TEST(InteriorMapResource, TheGamesOwnMapsHaveNoSizeOrCountBoundDownloadedOnesDo)
{
   // A downloaded map may hold 16 MiB, 65536 entities and 65536 brushes; the game's own any number.
   const std::string box = boxBrush(Box3F(0, 0, 0, 8, 8, 8), "s");
   // The line ends alone fill the 16 MiB and the worldspawn takes the text past it, so size is the
   // one bound this map breaks.
   std::string big = std::string(16 * 1024 * 1024, '\n') + worldspawn("", box);
   // The worldspawn and 65536 empty entities make 65537, one more than a downloaded map may hold.
   std::string entities = worldspawn("", box);
   for (U32 i = 0; i < 65536; i++)
      entities += "{\n}\n";
   std::string brushes;
   for (U32 i = 0; i < 65536; i++)
      brushes += "{\n}\n";
   // The box is put behind the 65536 empty brushes. Finding the last brush built then shows that
   // the read went through to the end.
   brushes = worldspawn("", brushes + box);
   struct Case
   {
      const char* name;
      // A reference, so that the table does not copy the 16 MiB text; the strings are declared
      // before the table and outlive it.
      const std::string& text;
      U32 ownEntities;
      U32 ownBrushes;
      const char* message; ///< of the downloaded map's refusal
   };
   const Case cases[] = {
      { "past 16 MiB", big, 1, 1, "more than the 16777216 a map may have" },
      { "65537 entities", entities, 65537, 1, "the file holds too many entities" },
      { "65537 brushes", brushes, 1, 65537, "the file holds too many brushes" },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      {
         CapturedOutput output;
         bool ok = false;
         std::unique_ptr<InteriorMapResource> map(readText(c.text, &ok));
         EXPECT_TRUE(ok);
         EXPECT_EQ(U32(map->entities.size()), c.ownEntities);
         ASSERT_EQ(U32(map->brushes.size()), c.ownBrushes);
         EXPECT_EQ(map->brushes.last()->status, ConvexBrush::Built);
      }
      CapturedOutput output;
      bool ok = true;
      std::unique_ptr<InteriorMapResource> map(readText(c.text, &ok, true));
      EXPECT_FALSE(ok);
      // Output shown on a failure is cut to 2000 characters, as these texts have tens of thousands
      // of entries.
      EXPECT_TRUE(output.all().find(c.message) != std::string::npos) << output.all().substr(0, 2000);
   }
}

TEST(InteriorMapResource, BrushHasAsManyFacesAsItsPlanes)
{
   const U32 sides = 68;
   CapturedOutput output;
   bool ok = false;
   std::unique_ptr<InteriorMapResource> map(readText(worldspawn("", prismBrush(sides)), &ok));
   ASSERT_TRUE(ok) << output.all();
   ASSERT_EQ(map->brushes.size(), 1u);
   ConvexBrush* prism = map->brushes[0];
   // 68 sides and the two caps make 70 planes, and each must come out as a face of its own.
   EXPECT_EQ(prism->getFaceCount(), sides + 2);
   EXPECT_EQ(prism->status, ConvexBrush::Built) << prism->errorMessage;
   EXPECT_NEAR(prism->bounds.max.z - prism->bounds.min.z, 16.0f, 1e-3f);
}

TEST(InteriorMapResource, DownloadedMapsTooCostlyToBuildAreRefusedSilently)
{
   // Building tests every triple of a brush's planes against each plane: 392 planes cost
   // C(392, 3) * 392, about 3.9e9 steps; 106 cost 2.04e7, past the 2e7 a file may take; three
   // brushes of 60 faces cost 3 * C(60, 3) * 60, about 6.2e6 steps, and one of 100 faces 1.6e7:
   // each brush is within the bound, the file is not.
   Resources resources;
   struct Case
   {
      const char* name;
      U32 brushes;
      // Sides of each brush but the last, not counting the caps. Zero makes the last brush a
      // concurrentBrush, and lastSides is then its number of planes.
      U32 sides;
      U32 lastSides; ///< of the last brush
   };
   // The caps add two faces to each prism: 1022 sides give 1024 faces, 58 give 60 and 98 give 100.
   // In the last row 3 * 2,053,200 + 16,170,000 = 22,329,600 steps, past the 2e7 for a file though
   // no single brush is.
   const Case cases[] = {
      { "one brush of 1024 faces", 1, 1022, 1022 },
      { "one brush of 392 planes through one point", 1, 0, 392 },
      { "one brush of 106 planes through one point", 1, 0, 106 },
      { "three brushes of 60 faces and one of 100", 4, 58, 98 },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      // The steps of downloaded maps are summed in the resource manager, so each case starts from
      // zero and is refused for its own cost alone.
      gResourceManager->resetDownloadedWork();
      std::string brushes;
      for (U32 i = 0; i + 1 < c.brushes; i++)
         brushes += prismBrush(c.sides, 0.05f);
      brushes += c.sides ? prismBrush(c.lastSides, 0.05f) : concurrentBrush(c.lastSides);
      CapturedOutput output;
      bool ok = true;
      std::unique_ptr<InteriorMapResource> map(readText(worldspawn("", brushes), &ok, true));
      EXPECT_FALSE(ok);
      EXPECT_EQ(output.all(), "");
      // The brushes are all there but unbuilt: the cost is worked out from the plane counts after
      // reading and before any building starts.
      ASSERT_EQ(map->brushes.size(), c.brushes);
      for (const ConvexBrush* brush : map->brushes)
         EXPECT_EQ(brush->status, ConvexBrush::Unbuilt);
   }
}

TEST(InteriorMapResource, TheMissionsDownloadedMapsShareOneBudget)
{
   // 105 planes through one point cost C(105, 3) * 105 = 19,683,300 steps, just within what a file
   // may take; a mission's downloaded maps may take 5e7 in all: two such maps build, the third is
   // refused silently until the next mission. The game's own maps are neither bounded nor counted.
   Resources resources;
   gResourceManager->resetDownloadedWork();
   const std::string text = worldspawn("", concurrentBrush(105));
   // Two maps take 39,366,600 steps; a third would bring the sum to 59,049,900, over the 5e7 of a
   // mission.
   for (U32 i = 0; i < 3; i++)
   {
      SCOPED_TRACE(i);
      CapturedOutput output;
      bool ok = false;
      std::unique_ptr<InteriorMapResource> map(readText(text, &ok, true));
      EXPECT_EQ(ok, i < 2);
      // The steps are known for the refused map too, since they are counted before the decision.
      EXPECT_EQ(map->getBuildSteps(), 19683300u);
      if (i == 2)
         EXPECT_EQ(output.all(), "");
   }
   bool ok = false;
   // Read while the budget is already used up, which shows that the game's own maps do not draw on
   // it.
   std::unique_ptr<InteriorMapResource> own(readText(text, &ok));
   EXPECT_TRUE(ok);
   // 110 planes cost C(110, 3) * 110 = 23,740,200 steps, more than a single downloaded file may
   // take, and the game's own map still builds.
   own.reset(readText(worldspawn("", concurrentBrush(110)), &ok));
   EXPECT_TRUE(ok);
   // Stands for the start of the next mission: the text that was just refused as a downloaded map
   // is accepted again.
   gResourceManager->resetDownloadedWork();
   std::unique_ptr<InteriorMapResource> again(readText(text, &ok, true));
   EXPECT_TRUE(ok);
}

TEST(InteriorMapResource, TextureAxesOfBothForms)
{
   struct Case
   {
      const char* name;
      bool valve;
      const char* axes;
      U32 face; ///< of boxBrush: +x, -x, +y, -y, +z, -z
      PlaneF s, t;
   };
   // An axis is divided by its scale and the shift becomes the plane's d: in the Valve row 1 / 2 =
   // 0.5 with d = 8, and -1 / 4 = -0.25 with d = 4. The 30 degrees there change nothing, as the
   // axes are written out. In the Quake form the angle does turn them: at 90, s runs along +y and
   // t along +x.
   const Case cases[] = {
      { "Valve", true, "[ 1 0 0 8 ] [ 0 -1 0 4 ] 30 2 4", 4, PlaneF(0.5f, 0, 0, 8), PlaneF(0, -0.25f, 0, 4) },
      { "Quake top", false, "8 4 0 2 4", 4, PlaneF(0.5f, 0, 0, 8), PlaneF(0, -0.25f, 0, 4) },
      { "Quake top turned 90", false, "0 0 90 2 1", 4, PlaneF(0, 0.5f, 0, 0), PlaneF(1, 0, 0, 0) },
      { "Quake side -y", false, "0 0 0 1 1", 3, PlaneF(1, 0, 0, 0), PlaneF(0, 0, -1, 0) },
      { "Quake side +x", false, "0 0 0 1 1", 0, PlaneF(0, 1, 0, 0), PlaneF(0, 0, -1, 0) },
      { "Quake bottom uses its own row", false, "0 0 0 1 1", 5, PlaneF(1, 0, 0, 0), PlaneF(0, -1, 0, 0) },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      bool ok = false;
      InteriorMapResource* map = readText(worldspawn("", boxBrush(Box3F(0, 0, 0, 8, 8, 8), "s", c.valve, c.axes)), &ok);
      ASSERT_TRUE(ok);
      ASSERT_EQ(map->brushes.size(), 1u);
      // The brush keeps its faces in the order of the text, so boxBrush's row number serves as the
      // index here.
      const ConvexBrush::TexGen& texGen = map->brushes[0]->texGens[c.face];
      expectPlane(texGen.sPlane, c.s, 1e-5f);
      expectPlane(texGen.tPlane, c.t, 1e-5f);
      delete map;
   }
}

TEST(InteriorMapResource, WriteThenReadKeepsTheMap)
{
   const std::string text =
      worldspawn("\"geometry_scale\" \"32\"\n",
                 boxBrush(Box3F(0, 0, 0, 64, 64, 32), "floor") + boxBrush(Box3F(0, 0, 32, 64, 8, 96), "wall")) +
      "{\n\"classname\" \"trigger\"\n\"name\" \"door trigger\"\n" +
      boxBrush(Box3F(8, 8, 32, 16, 16, 64), "trig", true, "[ 0 1 0 16 ] [ 0 0 -1 8 ] 0 0.5 0.5") + "}\n";
   for (const bool withScale : { true, false })
   {
      SCOPED_TRACE(withScale ? "scaled" : "a resource made in code");
      bool ok = false;
      InteriorMapResource* first = readText(text, &ok);
      ASSERT_TRUE(ok);
      // Holds the worldspawn once it is out of the map's list; from then on the test has to delete
      // it.
      InteriorMapResource::Entity* removed = nullptr;
      if (!withScale)
      {
         // Without a worldspawn the writer names the scale it holds.
         removed = first->entities[0];
         first->entities.erase(0U);
         first->worldspawn = nullptr;
      }
      std::vector<char> buffer(64 * 1024);
      // The stream writes into this fixed buffer, and its position afterwards is the length of the
      // text; the rest of the buffer is not part of it.
      MemStream out(U32(buffer.size()), buffer.data());
      ASSERT_TRUE(first->writeMap(out));
      const std::string written(buffer.data(), out.getPosition());
      // The output opens with a comment line and uses CR LF line ends, so reading it back also
      // shows that the reader accepts both.
      EXPECT_EQ(written.rfind("// ", 0), 0u);
      EXPECT_NE(written.find("\r\n"), std::string::npos);

      InteriorMapResource* second = readText(written, &ok);
      ASSERT_TRUE(ok) << written;
      EXPECT_EQ(second->geometryScale, 32.0f);
      // This holds without the worldspawn as well: its two brushes are still in the map's list and
      // have to be written.
      ASSERT_EQ(second->brushes.size(), first->brushes.size());
      ASSERT_EQ(second->textures.size(), first->textures.size());
      for (U32 i = 0; i < first->textures.size(); i++)
         EXPECT_STREQ(second->textures[i], first->textures[i]);
      for (U32 b = 0; b < first->brushes.size(); b++)
      {
         const ConvexBrush* a = first->brushes[b];
         const ConvexBrush* c = second->brushes[b];
         EXPECT_EQ(c->id, a->id);
         EXPECT_EQ(c->type, a->type);
         ASSERT_EQ(c->getFaceCount(), a->getFaceCount());
         for (U32 f = 0; f < a->getFaceCount(); f++)
         {
            // Planes are kept divided by the scale of 32, so the writer must multiply them back.
            // Otherwise the second read would divide them again and they would come out 32 times
            // too small.
            expectPlane(c->getFacePlane(f), a->getFacePlane(f));
            EXPECT_EQ(c->getFaceMaterial(f), a->getFaceMaterial(f));
            expectPlane(c->texGens[f].sPlane, a->texGens[f].sPlane);
            expectPlane(c->texGens[f].tPlane, a->texGens[f].tPlane);
         }
      }
      // The trigger must still be the last entity, and its value must keep the space inside the
      // quotes.
      EXPECT_STREQ(pairValue(second->entities.last(), "name"), "door trigger");
      delete first;
      delete second;
      // Null in the scaled pass, where the delete does nothing.
      delete removed;
   }
}

TEST(InteriorMapResource, LoadNamesAMissingFile)
{
   // A missing file must end in a false return and a message with the path as it was asked for.
   InteriorMapResource map;
   CapturedOutput output;
   EXPECT_FALSE(map.load("no/such/file.map"));
   EXPECT_TRUE(output.contains("Unable to open no/such/file.map"));
}
