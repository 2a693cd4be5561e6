// The ".map" reader and writer.
//
// Text grammar (tokens split by blanks and line breaks, "//" comments, quoted tokens):
//   map      = { entity }
//   entity   = "{" { key value | block } "}"          a pair per line; a missing value is empty
//   block    = "{" ( brush | "patchDef2" ... ) "}"    patches are skipped by their braces
//   brush    = [ "brushDef" ] { face }
//   face     = "(" x y z ")" "(" x y z ")" "(" x y z ")" texture axes
//   axes     = "[" sx sy sz so "]" "[" tx ty tz to "]" rotation scaleX scaleY    (Valve 220)
//            | xOffset yOffset rotation scaleX scaleY                              (Quake)
// The first face decides the axes form for the whole file; a "(" after the points marks brush
// primitives, which are refused. The entity's class name gives its brushes' kind.
#include "interior/interiorMapResource.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "console/core/console.h"
#include "core/fileStream.h"
#include "core/stream.h"
#include "core/tokenizer.h"
#include "platform/platformString.h"

namespace
{
   bool startsWith(const Tokenizer& tokenizer, char c)
   {
      return tokenizer.getToken()[0] == c;
   }

   bool atEnd(const Tokenizer& tokenizer)
   {
      // Both tests are needed: an empty quoted value in the middle of the file also gives an empty
      // token.
      return tokenizer.getToken()[0] == 0 && tokenizer.endOfFile();
   }

   /// Whether three points span a plane, and the plane with its inside behind it.
   bool planeFromPoints(const Point3F& p1, const Point3F& p2, const Point3F& p3, PlaneF* out)
   {
      // The cross product is zero when the points coincide or lie on one line: (0,0,0), (1,0,0),
      // (2,0,0) give (-1,0,0) x (1,0,0) = 0. The output plane is then left untouched.
      const Point3F n = mCross(p1 - p2, p3 - p2);
      if (n.lenSquared() == 0.0f)
         return false;
      out->set(p1, p2, p3);
      return true;
   }

   struct QuakeAxes
   {
      Point3F normal, s, t;
   };
   // The row order matters: quakeTextureAxes keeps the earlier row when two are equally near. Each
   // S and T here has exactly one non-zero component, which firstNonZero relies on.
   const QuakeAxes QuakeBaseAxes[6] = {
      { Point3F(0, 0, 1), Point3F(1, 0, 0), Point3F(0, -1, 0) },
      { Point3F(0, 0, -1), Point3F(1, 0, 0), Point3F(0, -1, 0) },
      { Point3F(1, 0, 0), Point3F(0, 1, 0), Point3F(0, 0, -1) },
      { Point3F(-1, 0, 0), Point3F(0, 1, 0), Point3F(0, 0, -1) },
      { Point3F(0, 1, 0), Point3F(1, 0, 0), Point3F(0, 0, -1) },
      { Point3F(0, -1, 0), Point3F(1, 0, 0), Point3F(0, 0, -1) },
   };

   U32 firstNonZero(const Point3F& v)
   {
      // Index 2 is returned without a test, which holds for the axes of the table above.
      return v.x != 0.0f ? 0 : (v.y != 0.0f ? 1 : 2);
   }

   /// The Quake form's S and T axes of a face: the base axes nearest its normal, turned by the
   /// rotation in degrees.
   void quakeTextureAxes(const Point3F& faceNormal, F32 rotation, Point3F* s, Point3F* t)
   {
      Point3F normal = faceNormal;
      normal.normalize();
      U32 best = 0;
      F32 bestDot = 0.0f;
      for (U32 i = 0; i < 6; i++)
      {
         // The strict comparison lets the first row win a tie: a normal halfway between +z and +x
         // takes the +z row.
         const F32 d = mDot(normal, QuakeBaseAxes[i].normal);
         if (d > bestDot)
         {
            bestDot = d;
            best = i;
         }
      }
      *s = QuakeBaseAxes[best].s;
      *t = QuakeBaseAxes[best].t;
      // The two components that span the texture plane. For the +z row they are x and y, and z
      // stays 0 through the rotation.
      const U32 sv = firstNonZero(*s), tv = firstNonZero(*t);
      const F32 radians = rotation * 0.017453292f;
      const F32 sine = std::sin(radians), cosine = std::cos(radians);
      for (Point3F* axis : { s, t })
      {
         // Both components are read before either is written, since each result needs both. On the
         // +z row, 90 degrees turns S from (1,0,0) to (0,1,0) and T from (0,-1,0) to (1,0,0).
         const F32 a = (*axis)[sv], b = (*axis)[tv];
         (*axis)[sv] = cosine * a - sine * b;
         (*axis)[tv] = sine * a + cosine * b;
      }
   }

   /// A texture name that would not read back as one plain token.
   bool needsQuotes(const char* name)
   {
      // An empty name would vanish from the line, and a leading bracket or brace would be taken
      // for the map's own structure.
      if (!name[0] || name[0] == '{' || name[0] == '}' || name[0] == '(' || name[0] == '[')
         return true;
      // Blanks split a token and a double slash starts a comment. Reading c[1] is fine on the last
      // character, where it is the terminator.
      for (const char* c = name; *c; c++)
         if (*c == ' ' || *c == '\t' || (c[0] == '/' && c[1] == '/'))
            return true;
      return false;
   }

   // Used by parseMap for a file without a worldspawn and by writeMap for a map that has none. The
   // map version 220 goes with the bracketed axes that writeMap writes.
   const char* const DefaultWorldspawn[][2] = {
      { "classname", "worldspawn" },
      { "detail_number", "0" },
      { "min_pixels", "250" },
      { "geometry_scale", "1.0" },
      { "light_geometry_scale", "32.0" },
      { "ambient_color", "0 0 0" },
      { "emergency_ambient_color", "0 0 0" },
      { "mapversion", "220" },
   };

   /// Formats into a bounded buffer and writes it.
   bool writef(Stream& stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
   bool writef(Stream& stream, const char* format, ...)
   {
      char buffer[10240];
      va_list args;
      va_start(args, format);
      const int length = std::vsnprintf(buffer, sizeof(buffer), format, args);
      va_end(args);
      if (length < 0)
         return false;
      // vsnprintf returns the length the whole text would need, which can exceed the buffer. A
      // text of 12000 characters is therefore written as its first 10239.
      const U32 count = U32(length) < sizeof(buffer) ? U32(length) : U32(sizeof(buffer) - 1);
      return stream.write(count, buffer);
   }
}

InteriorMapResource::InteriorMapResource() = default;

InteriorMapResource::~InteriorMapResource()
{
   // The resource owns its entities and brushes. worldspawn points to one of the entities, so it
   // gets no delete of its own.
   for (Entity* entity : entities)
      delete entity;
   for (ConvexBrush* brush : brushes)
      delete brush;
}

S32 InteriorMapResource::brushKindOfClass(const char* classname)
{
   // The position in this table becomes the brush's type in parseBrush, so the order carries
   // meaning: "detail" gives 1. An unknown or null class gives -1, and parseEntity then skips the
   // brushes.
   static const char* const Classes[] = { "worldspawn", "detail", "collision", "portal", "trigger" };
   for (U32 i = 0; i < 5; i++)
      if (classname && Str::compareNoCase(classname, Classes[i]) == 0)
         return S32(i);
   return -1;
}

S32 InteriorMapResource::getTextureIndex(const char* name)
{
   // The key is interned without regard to case, so "Brick" and "brick" share one index, while the
   // list keeps the spelling met first. Entries are only appended here, so an index already given
   // to a face stays valid.
   const StringTableEntry key = gStringTable->insert(name, false);
   const auto found = mTextureIndex.find(key);
   if (found != mTextureIndex.end())
      return found->second;
   textures.push_back(gStringTable->insert(name, true));
   mTextureIndex.emplace(key, S32(textures.size() - 1));
   return S32(textures.size() - 1);
}

InteriorMapResource::Entity* InteriorMapResource::appendEntity(const char* classname)
{
   // The entity joins the list before its contents are read: parseBrush finds it there as the last
   // one, and the destructor frees it if reading stops halfway.
   Entity* entity = new Entity;
   entity->classname = gStringTable->insert(classname, true);
   entities.push_back(entity);
   return entity;
}

//------------------------------------------------------------------------------
// Reading

U64 InteriorMapResource::getBuildSteps() const
{
   // Every triple of a brush's planes is tested against each of its planes; a count past what 64
   // bits hold stays at their most.
   constexpr U64 most = ~U64(0);
   U64 steps = 0;
   for (const ConvexBrush* brush : brushes)
   {
      const U64 planes = brush->getPlaneCount();
      // Fewer than three planes have no triple, and a count of 0 would divide by zero in the test
      // below.
      if (planes < 3)
         continue;
      // Each division comes out even in this order. Six planes give 6 * 5 / 2 = 15, then 15 * 4 /
      // 3 = 20 triples, and 20 * 6 = 120 steps.
      const U64 triples = planes * (planes - 1) / 2 * (planes - 2) / 3;
      const U64 brushSteps = triples > most / planes ? most : triples * planes;
      // Compares against the room left instead of adding first, because the sum itself could wrap
      // to a small number.
      steps = brushSteps > most - steps ? most : steps + brushSteps;
   }
   return steps;
}

bool InteriorMapResource::load(const char* path)
{
   FileStream stream;
   if (!stream.open(path, FileStream::Read))
   {
      Con::errorf("Unable to open %s", path);
      return false;
   }
   return read(stream);
}

bool InteriorMapResource::read(Stream& stream)
{
   // Counts from the current position, so a map that starts partway into a stream is measured by
   // what is left.
   const U32 size = stream.getStreamSize() - stream.getPosition();
   // A downloaded map is loaded whole: a server could make the client allocate without bound.
   if (downloaded && size > MaxFileSize)
   {
      Con::errorf("InteriorMapResource::read() the file holds %u bytes, more than the %u a map may have", size,
                  MaxFileSize);
      return false;
   }
   Tokenizer tokenizer;
   if (!tokenizer.openFile(&stream))
   {
      Con::errorf("InteriorMapResource::read() the file could not be read");
      return false;
   }
   // Cleared per read, because a false from parseMap can also mean the Quake 3 format, and
   // mRefused tells the two apart.
   mRefused = false;
   const bool parsed = parseMap(tokenizer) && !mRefused;
   // A map of the other brush format keeps the brushes read before it.
   const bool keep = parsed || (!mRefused && brushFormat == FormatQuake3);

   // A downloaded map must not freeze the client building brushes of many faces, alone or with the
   // mission's other maps.
   if (downloaded)
   {
      // Counted before any brush is built, since building is the costly part. A map over its own
      // limit is turned down before takeDownloadedWork is asked, so it draws nothing from the
      // shared allowance.
      const U64 steps = getBuildSteps();
      if (steps > MaxBuildSteps || (gResourceManager && !gResourceManager->takeDownloadedWork(steps)))
         return false;
   }

   for (ConvexBrush* brush : brushes)
      brush->build();
   for (ConvexBrush* brush : brushes)
      brush->id = nextBrushId++;
   // A brush that fails to build is reported but does not fail the map; users of the brush list go
   // by its status. This runs before the keep test, so brush errors show up for a refused map too.
   for (ConvexBrush* brush : brushes)
      if (brush->status != ConvexBrush::Built && brush->errorMessage)
         Con::errorf("%s", brush->errorMessage);
   if (!keep)
      return false;

   // The geometry is divided by the scale: a downloaded map's bounds keep every scaled point
   // finite; a scale of 0 or NaN would make every point of the game's own map infinite or NaN.
   if (downloaded ? !(geometryScale >= MinGeometryScale && geometryScale <= MaxGeometryScale)
                  : !(geometryScale != 0.0f && geometryScale == geometryScale))
   {
      // Both tests are written as a negated "in range", because comparisons with NaN are false and
      // NaN must land here.
      Con::errorf("InteriorMapResource::read() the geometry_scale %g is refused", geometryScale);
      return false;
   }
   // Once per resource: objects sharing it (a server object and its ghost) see one geometry.
   if (geometryScale != 1.0f)
      for (ConvexBrush* brush : brushes)
         brush->setScale(geometryScale);
   // The brushes now stand divided by the scale, while their texture planes keep the file's units
   // until an InteriorMap prepares them.
   return true;
}

void InteriorMapResource::refuse(Tokenizer& tokenizer, const char* what)
{
   // Only the first reason is printed. Callers further out refuse again with broader messages as
   // the parse unwinds, and those stay silent.
   if (!mRefused)
      Con::errorf("InteriorMapResource::read() %s - line %u", what, tokenizer.getCurrentLine());
   mRefused = true;
}

bool InteriorMapResource::advance(Tokenizer& tokenizer, bool crossLine)
{
   // False has two meanings: the text has ended, or the tokenizer failed. Only the second sets
   // mRefused, so callers for whom the end is acceptable test that flag. With crossLine false the
   // token must be on the current line.
   tokenizer.advanceToken(crossLine);
   if (tokenizer.hasError())
   {
      // The tokenizer has said what is wrong (an unclosed quote, an overlong token).
      mRefused = true;
      return false;
   }
   return !atEnd(tokenizer);
}

bool InteriorMapResource::readNumber(Tokenizer& tokenizer, F32* out)
{
   // The end of the text alone is no failure here: strtod turns an empty token, or one that is not
   // a number, into 0.
   if (!advance(tokenizer, false) && mRefused)
      return false;
   char* stop = nullptr;
   const double value = std::strtod(tokenizer.getToken(), &stop);
   // Tested as a double, before the narrowing to F32 could turn a large value into infinity.
   if (downloaded && (!std::isfinite(value) || std::fabs(value) > MaxNumber))
   {
      refuse(tokenizer, "a number is not finite or too large");
      return false;
   }
   *out = F32(value);
   return true;
}

bool InteriorMapResource::parseMap(Tokenizer& tokenizer)
{
   tokenizer.reset();
   while (advance(tokenizer, true))
   {
      // Skips whatever stands between entities. The inner loop stops at an opening brace, at the
      // end of the text or on an error, which the next two tests sort out.
      while (!startsWith(tokenizer, '{') && advance(tokenizer, true))
         ;
      if (mRefused)
         return false;
      // No further brace means a normal end of the file, not an error.
      if (!startsWith(tokenizer, '{'))
         break;
      // A server could make the client allocate without bound.
      if (downloaded && entities.size() >= MaxEntities)
      {
         refuse(tokenizer, "the file holds too many entities");
         return false;
      }
      const bool entityRead = parseEntity(tokenizer);
      // Tested before entityRead, which is false in this case as well. Returning without refuse()
      // lets read() see that this was a matter of format.
      if (brushFormat == FormatQuake3)
      {
         Con::errorf("The latest Quake 3 format is incompatible with this version of brikconv. Please use an older "
                     "format.");
         return false;
      }
      if (!entityRead || mRefused)
         return false;
   }
   if (mRefused)
      return false;

   // A file without a worldspawn, even an empty one, still parses and gets an entity with the
   // default pairs.
   if (!worldspawn)
   {
      worldspawn = appendEntity("worldspawn");
      for (const auto& pair : DefaultWorldspawn)
         worldspawn->pairs.push_back(KeyValue{ gStringTable->insert(pair[0]), gStringTable->insert(pair[1]) });
   }
   return true;
}

bool InteriorMapResource::skipBlock(Tokenizer& tokenizer)
{
   // The caller stands on the block's opening brace, which is the 1 counted here. For "{ patchDef2
   // { ... } }" the depth runs 1, 2, 1, 0, and the closing brace is left as the current token.
   S32 depth = 1;
   while (depth > 0)
   {
      if (!advance(tokenizer, true))
      {
         refuse(tokenizer, "the text ends inside a block");
         return false;
      }
      if (startsWith(tokenizer, '{'))
         depth++;
      else if (startsWith(tokenizer, '}'))
         depth--;
   }
   return true;
}

bool InteriorMapResource::parseEntity(Tokenizer& tokenizer)
{
   if (!startsWith(tokenizer, '{'))
   {
      Con::errorf("InteriorMapResource::parseEntity() not at the beginning of an entity - token is %s line %u",
                  tokenizer.getToken(), tokenizer.getCurrentLine());
      return false;
   }
   // The class stays "unknown" until its pair is read, and brushes look it up as they are met. A
   // classname written after the brushes therefore comes too late for them.
   Entity* entity = appendEntity("unknown");
   // Depth 1 is the entity itself, 2 means that a block has just opened, and 0 that the entity has
   // closed.
   S32 depth = 1;
   while (true)
   {
      if (!advance(tokenizer, true))
      {
         // A brace counter that runs off the end would read nothing more: the file is cut short.
         refuse(tokenizer, "the text ends inside an entity");
         return false;
      }
      if (startsWith(tokenizer, '{'))
         depth++;
      else if (startsWith(tokenizer, '}'))
         depth--;

      if (depth == 1 && !startsWith(tokenizer, '}'))
      {
         KeyValue pair;
         pair.key = gStringTable->insert(tokenizer.getToken());
         // A false result is not a failure by itself: a key at the end of its line takes an empty
         // value.
         advance(tokenizer, false);
         if (mRefused)
            return false;
         pair.value = gStringTable->insert(tokenizer.getToken());
         entity->pairs.push_back(pair);
         if (Str::compareNoCase(pair.key, "classname") == 0)
            entity->classname = pair.value;
      }
      else if (depth == 2 && startsWith(tokenizer, '{'))
      {
         // Looks one token past the brace to see what the block holds, then steps back, so that
         // skipBlock and parseBrush both start from the opening brace.
         if (!advance(tokenizer, true))
         {
            refuse(tokenizer, "the text ends inside a block");
            return false;
         }
         const bool patch = tokenizer.tokenICmp("patchDef2");
         if (!patch && !tokenizer.tokenICmp("brushDef") && !startsWith(tokenizer, '('))
            Con::errorf("InteriorMapResource::parseEntity() unknown brush entity - token is %s line %u",
                        tokenizer.getToken(), tokenizer.getCurrentLine());
         tokenizer.regressToken();
         if (!startsWith(tokenizer, '{'))
         {
            Con::errorf("InteriorMapResource::parseEntity() failed to return to the beginning of a subobject - token "
                        "is %s line %u",
                        tokenizer.getToken(), tokenizer.getCurrentLine());
            continue;
         }
         const S32 kind = brushKindOfClass(entity->classname);
         if (patch)
         {
            if (!skipBlock(tokenizer))
               return false;
         }
         else if (kind < 0)
         {
            Con::errorf("InteriorMapResource::parseEntity() unknown entity %s with brushes", entity->classname);
            if (!skipBlock(tokenizer))
               return false;
         }
         else if (!parseBrush(tokenizer, kind))
            return false;
         if (brushFormat == FormatQuake3)
            return false;
         // skipBlock or parseBrush has consumed the block's closing brace, so the counter above
         // did not see it and is set back by hand.
         depth = 1;
      }
      else if (depth == 0)
      {
         if (Str::compareNoCase(entity->classname, "worldspawn") == 0)
         {
            // A later worldspawn replaces an earlier one here.
            worldspawn = entity;
            for (const KeyValue& pair : entity->pairs)
               if (Str::compareNoCase(pair.key, "geometry_scale") == 0)
               {
                  // The first geometry_scale pair counts. Text that is not a number reads as 0,
                  // and read() judges the value once the whole file is parsed.
                  geometryScale = F32(std::strtod(pair.value, nullptr));
                  break;
               }
         }
         return true;
      }
   }
}

bool InteriorMapResource::parseBrush(Tokenizer& tokenizer, S32 type)
{
   // A server could make the client allocate without bound.
   if (downloaded && brushes.size() >= MaxBrushes)
   {
      refuse(tokenizer, "the file holds too many brushes");
      return false;
   }
   // The brush goes into the list before its faces are read: parsePlane adds to the last brush,
   // and the destructor frees it if reading fails.
   ConvexBrush* brush = new ConvexBrush;
   brush->type = type;
   brush->owner = entities.last();
   brushes.push_back(brush);

   // Starts inside the opening brace. Tokens other than "(", "{" and "}" are passed over, which is
   // how "brushDef" and extra values after a face are ignored.
   S32 depth = 1;
   while (depth > 0)
   {
      if (!advance(tokenizer, true))
      {
         refuse(tokenizer, "the text ends inside a brush");
         return false;
      }
      if (startsWith(tokenizer, '('))
      {
         if (!parsePlane(tokenizer))
            return false;
      }
      else if (startsWith(tokenizer, '{'))
         depth++;
      else if (startsWith(tokenizer, '}'))
         depth--;
   }
   return true;
}

bool InteriorMapResource::parsePlane(Tokenizer& tokenizer)
{
   ConvexBrush* brush = brushes.last();
   Point3F points[3];
   for (U32 i = 0; i < 3; i++)
   {
      // The caller already stands on the first "(", so only the second and third points need a
      // step to theirs. They may be on lines of their own.
      if (i > 0 && !advance(tokenizer, true))
      {
         refuse(tokenizer, "the text ends inside a face");
         return false;
      }
      for (U32 axis = 0; axis < 3; axis++)
         if (!readNumber(tokenizer, &points[i][axis]))
            return false;
      // Steps onto the ")" that closes the point.
      advance(tokenizer, false);
   }
   if (mRefused)
      return false;

   PlaneF plane;
   if (!planeFromPoints(points[0], points[1], points[2], &plane))
   {
      brush->status = ConvexBrush::BadPlanePoints;
      brush->errorMessage = gStringTable->insert("This brush was exported improperly with badly formed plane points. "
                                                 "Please validate the brushes in your modelling tool before export.",
                                                 true);
      // The face still gets a plane, so reading can go on to the rest of the file. It faces +x
      // through the second point: at x = 5, d is -5 and 5 - 5 = 0. The status set above marks the
      // brush.
      plane.set(1.0f, 0.0f, 0.0f, -points[1].x);
   }

   if (brushFormat == FormatUnknown)
   {
      // Peeks at the token after the points and puts it back, so the texture name is read in one
      // place whether or not the format was known.
      advance(tokenizer, false);
      if (startsWith(tokenizer, '('))
         brushFormat = FormatQuake3;
      tokenizer.regressToken();
   }
   if (brushFormat == FormatQuake3 || mRefused)
      return false;

   advance(tokenizer, false);
   if (mRefused)
      return false;
   // Taken before the next peek, which replaces the current token.
   const S32 material = getTextureIndex(tokenizer.getToken());
   if (brushFormat == FormatUnknown)
   {
      advance(tokenizer, false);
      brushFormat = startsWith(tokenizer, '[') ? FormatValve220 : FormatQuake;
      tokenizer.regressToken();
   }

   PlaneF sPlane, tPlane;
   F32 rotation = 0.0f, scaleX = 1.0f, scaleY = 1.0f;
   if (brushFormat == FormatValve220)
   {
      // Three direction components and the offset, in that order.
      F32 s[4], t[4];
      advance(tokenizer, false); // "["
      for (F32& v : s)
         if (!readNumber(tokenizer, &v))
            return false;
      advance(tokenizer, false); // "]"
      advance(tokenizer, false); // "["
      for (F32& v : t)
         if (!readNumber(tokenizer, &v))
            return false;
      advance(tokenizer, false); // "]"
      if (!readNumber(tokenizer, &rotation) || !readNumber(tokenizer, &scaleX) || !readNumber(tokenizer, &scaleY))
         return false;
      // The scales come last on the line, so the division waits until here. Only the direction is
      // divided: with scaleX 0.5, an axis of (1,0,0) becomes (2,0,0), two texels per unit, and the
      // offset stays in texels.
      sPlane.set(s[0] / scaleX, s[1] / scaleX, s[2] / scaleX, s[3]);
      tPlane.set(t[0] / scaleY, t[1] / scaleY, t[2] / scaleY, t[3]);
   }
   else
   {
      F32 xOffset = 0.0f, yOffset = 0.0f;
      if (!readNumber(tokenizer, &xOffset) || !readNumber(tokenizer, &yOffset) || !readNumber(tokenizer, &rotation) ||
          !readNumber(tokenizer, &scaleX) || !readNumber(tokenizer, &scaleY))
         return false;
      Point3F sAxis, tAxis;
      // This form holds no axes, so they follow from the face's normal, with the rotation already
      // worked in.
      quakeTextureAxes(plane.getNormal(), rotation, &sAxis, &tAxis);
      sAxis /= scaleX;
      tAxis /= scaleY;
      sPlane.set(sAxis.x, sAxis.y, sAxis.z, xOffset);
      tPlane.set(tAxis.x, tAxis.y, tAxis.z, yOffset);
   }
   // The bracket steps above do not look at their results; an error in one of them is caught here,
   // before a half-read face reaches the brush.
   if (mRefused)
      return false;

   brush->appendFace(plane, sPlane, tPlane, scaleX, scaleY, material);
   return true;
}

//------------------------------------------------------------------------------
// Writing

bool InteriorMapResource::writeMap(Stream& stream) const
{
   // Each write is chained to ok, so after the first failure nothing more is written and the
   // result stays false.
   bool ok = writef(stream, "// This map file was written by Kavrel's map writer\r\n");
   ok = ok && writef(stream, "// Brushes are in the file's own units; geometry_scale turns them into world units\r\n");
   ok = ok && writef(stream, "\r\n{\r\n");

   auto writePairs = [&](const Entity* entity)
   {
      for (const KeyValue& pair : entity->pairs)
         ok = ok && writef(stream, "   \"%s\" \"%s\"\r\n", pair.key, pair.value);
   };
   // Texture planes carry the geometry scale once an object prepared them; dividing planes that do
   // not would write every texture scaled wrong, and a round trip would keep it so.
   const F32 texScale = texGensPrepared ? geometryScale : 1.0f;
   auto writeBrush = [&](U32 index)
   {
      const ConvexBrush* brush = brushes[index];
      // Three planes or fewer cannot enclose a solid.
      if (brush->getFaceCount() <= 3)
         return;
      ok = ok && writef(stream, "\r\n   // Brush %u\r\n   {\r\n", index);
      for (U32 f = 0; f < brush->getFaceCount(); f++)
      {
         U32 count = 0;
         const U32* winding = brush->getFaceIndices(f, &count);
         if (count <= 2)
            continue;
         Point3F p[3];
         for (U32 i = 0; i < 3; i++)
         {
            // The first three vertices of the winding serve as the plane points. The brush's
            // transform is applied first, then the two factors bring the point back to the file's
            // units.
            brush->transform.mulP(brush->faces.mPoints[winding[i]], &p[i]);
            p[i] *= brush->scale;
            p[i] *= brush->scaleFactor;
         }
         PlaneF check;
         // The same test that parsePlane makes, so a face that would read back as badly formed is
         // left out.
         if (!planeFromPoints(p[0], p[1], p[2], &check))
            continue;
         const ConvexBrush::TexGen& texGen = brush->texGens[f];
         const S32 material = brush->getFaceMaterial(f);
         // A material without a texture gives an empty name, which needsQuotes turns into a quoted
         // pair so that the line keeps its columns.
         const char* name = material >= 0 && U32(material) < textures.size() ? textures[material] : "";
         char texture[Tokenizer::MaxTokenSize + 2];
         std::snprintf(texture, sizeof(texture), needsQuotes(name) ? "\"%s\"" : "%s", name);
         // Undoes prepareTexGens and the reading in turn. An axis of 1 with scale 0.5, width 64
         // and geometry scale 32 was stored as 1 / 0.5 / 64 * 32 = 1; here 1 / 32 * 64 * 0.5 gives
         // 1 again.
         Point3F s = texGen.sPlane.getNormal() / texScale * texGen.textureWidth * texGen.scaleS;
         Point3F t = texGen.tPlane.getNormal() / texScale * texGen.textureHeight * texGen.scaleT;
         // The lengths are taken before the vectors are normalized, because the offsets are
         // divided by them. A zero axis writes an offset of 0 instead of dividing by zero.
         const F32 sLength = s.len(), tLength = t.len();
         const F32 sOffset = sLength != 0.0f ? texGen.sPlane.d * texGen.textureWidth / sLength : 0.0f;
         const F32 tOffset = tLength != 0.0f ? texGen.tPlane.d * texGen.textureHeight / tLength : 0.0f;
         s.normalizeSafe();
         t.normalizeSafe();
         ok =
            ok && writef(stream,
                         "      ( %g %g %g ) ( %g %g %g ) ( %g %g %g ) %s [ %g %g %g %g ] [ %g %g %g %g ] %g %g %g\r\n",
                         p[0].x, p[0].y, p[0].z, p[1].x, p[1].y, p[1].z, p[2].x, p[2].y, p[2].z, texture, s.x, s.y, s.z,
                         sOffset, t.x, t.y, t.z, tOffset, texGen.rotation, texGen.scaleS, texGen.scaleT);
      }
      ok = ok && writef(stream, "   }\r\n");
   };

   if (worldspawn)
      writePairs(worldspawn);
   else
   {
      for (const auto& pair : DefaultWorldspawn)
      {
         // The scale held, not a fixed 32: read back, a fixed value would rescale every brush.
         if (Str::compareNoCase(pair[0], "geometry_scale") == 0)
            ok = ok && writef(stream, "   \"geometry_scale\" \"%g\"\r\n", geometryScale);
         else
            ok = ok && writef(stream, "   \"%s\" \"%s\"\r\n", pair[0], pair[1]);
      }
   }
   // Structural brushes go into this first block whichever entity they came from. The loop over
   // the entities below takes the other types by owner, so no brush is written twice.
   for (U32 i = 0; i < brushes.size(); i++)
      if (brushes[i]->type == ConvexBrush::Structural && brushes[i]->status != ConvexBrush::Excluded)
         writeBrush(i);
   ok = ok && writef(stream, "}\r\n");

   for (const Entity* entity : entities)
   {
      // The worldspawn block is already written, so entities of that class are passed over.
      if (Str::compareNoCase(entity->classname, "worldspawn") == 0)
         continue;
      ok = ok && writef(stream, "{\r\n");
      writePairs(entity);
      for (U32 i = 0; i < brushes.size(); i++)
         if (brushes[i]->owner == entity && brushes[i]->type != ConvexBrush::Structural &&
             brushes[i]->status != ConvexBrush::Excluded)
            writeBrush(i);
      ok = ok && writef(stream, "}\r\n");
   }
   return ok && stream.getStatus() == Stream::StreamOk;
}

//------------------------------------------------------------------------------
// The resource type

ResourceInstance* constructInteriorMapResource(Stream* stream)
{
   InteriorMapResource* map = new InteriorMapResource;
   // Must be set before read(), which applies its limits on size, counts, numbers and build work
   // only to a downloaded map.
   map->downloaded = gResourceManager && gResourceManager->isConstructingDownloaded();
   if (stream && map->read(*stream))
      return map;
   // Also frees the entities and brushes gathered before a failed read. Null tells the caller that
   // there is no resource.
   delete map;
   return nullptr;
}

void installInteriorMapResource()
{
   // The resource manager has to exist before this call, since the extension is registered with
   // it.
   AssertFatal(gResourceManager, "installInteriorMapResource: no resource manager");
   gResourceManager->registerExtension(".map", constructInteriorMapResource);
}
