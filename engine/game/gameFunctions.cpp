// The game's global functions and world rendering.
#include "game/gameFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/core/scriptFiles.h"
#include "core/fileStream.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "dgl/glBinding.h"
#include "game/collisionTest.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"
#include "gui/controls/guiMLTextCtrl.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiTSControl.h"
#include "platform/conOutput.h"
#include "platform/platformString.h"
#include "platform/platformTimer.h"
#include "platform/platformWindow.h"
#include "platform/profiler.h"
#include "sceneGraph/sceneGraph.h"
#include "sky/sky.h"
#include "sim/container.h"
#include "terrain/terrainBlock.h"
#include "water/waterBlock.h"

namespace
{
   GameRenderHooks gRenderHooks;

   // The global camera, degrees.
   F32 gCurrentFov = 90.0f;
   // While this differs from gCurrentFov a zoom is running; GameUpdateCameraFov closes the gap,
   // and equality means the camera is at rest.
   F32 gTargetFov = 90.0f;
   F32 gDefaultFov = 90.0f;
   S32 gZoomSpeed = 500; ///< ms per 90 degrees; 0 instant
   // Virtual milliseconds of the last GameUpdateCameraFov. It is refreshed even when no zoom runs,
   // so a new zoom's first step covers one frame and not the whole idle time.
   F32 gLastFovUpdateTime = 0.0f;
   // A copy for scripts to read: each GameUpdateCameraFov overwrites it with gCurrentFov, so
   // writing "cameraFov" from script does not move the camera.
   F32 gCameraFovVariable = 90.0f; ///< "cameraFov"
   F32 gMovementSpeed = 1.0f;
   bool gSnapFlag = false;

   // The limits keep half the angle strictly between 0 and 90 degrees, where its tangent is finite
   // and not zero, as a perspective projection needs.
   constexpr F32 MinFov = 1.0f;
   constexpr F32 MaxFov = 179.0f;
   constexpr S32 MaxZoomSpeed = 2000;
   constexpr F32 DefaultFarPlane = 1000.0f;
   constexpr F32 MaxDamageFlash = 0.76f;
   constexpr U32 MaxPlayerName = 16;

   /// The last box query's result and its cursor.
   std::vector<SimObjectId> gQueryResults;
   // Index of the next result to hand out. There is one result list for all scripts, so a new
   // containerFindFirst discards what an earlier query had left.
   U32 gQueryCursor = 0;

   // Settings of 0 and 200 become 1 and 179. A NaN gives the present default, so in setDefaultFov
   // it changes nothing.
   F32 clampFovSetting(F32 fov)
   {
      // A NaN passes the clamp and would reach the projection.
      return std::isnan(fov) ? gDefaultFov : std::clamp(fov, MinFov, MaxFov);
   }

   /// One quad over the whole viewport in a colour, blended by its alpha.
   void drawFullScreenQuad(const ColorF& colour)
   {
      // With both matrices at identity the vertices are clip coordinates, so -1 to 1 spans the
      // viewport whatever camera is set. Both stacks are pushed so that the caller's matrices come
      // back.
      glMatrixMode(GL_PROJECTION);
      glPushMatrix();
      glLoadIdentity();
      glMatrixMode(GL_MODELVIEW);
      glPushMatrix();
      glLoadIdentity();
      glDisable(GL_TEXTURE_2D);
      // Keeps the quad out of the depth buffer even if the caller has the depth test on.
      glDepthMask(GL_FALSE);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glColor4f(colour.red, colour.green, colour.blue, colour.alpha);
      glBegin(GL_QUADS);
      glVertex2f(-1.0f, -1.0f);
      glVertex2f(1.0f, -1.0f);
      glVertex2f(1.0f, 1.0f);
      glVertex2f(-1.0f, 1.0f);
      glEnd();
      glDisable(GL_BLEND);
      glDepthMask(GL_TRUE);
      // Each stack must be popped in its own matrix mode; ending on the modelview leaves that mode
      // current. Texturing, the colour and the blend function are not restored.
      glMatrixMode(GL_PROJECTION);
      glPopMatrix();
      glMatrixMode(GL_MODELVIEW);
      glPopMatrix();
   }

   bool isWater(S32 type)
   {
      return type == WaterBlock::Water || type == WaterBlock::OceanWater || type == WaterBlock::RiverWater ||
             type == WaterBlock::StagnantWater;
   }

   bool isLava(S32 type)
   {
      return type == WaterBlock::Lava || type == WaterBlock::HotLava || type == WaterBlock::CrustyLava;
   }

   /// The client's control object when the connection has one and it is a ghost.
   ShapeBase* controlGhost()
   {
      GameConnection* conn = GameConnection::getConnectionToServer();
      ShapeBase* object = conn ? conn->getControlObject() : nullptr;
      return object && object->isGhost() ? object : nullptr;
   }

   /// The bottom of the object, or of what it is mounted on: the lowest corner of the mount's box.
   Point3F lowestPoint(ShapeBase* object)
   {
      ShapeBase* mount = object->getObjectMount();
      if (!mount)
         return object->getPosition();
      const Box3F& box = mount->getObjBox();
      const Point3F& scale = mount->getScale();
      // Starts at the largest float so that the first corner tested replaces it.
      Point3F lowest(0.0f, 0.0f, F32_MAX);
      for (U32 i = 0; i < 8; i++)
      {
         // The three bits of i pick max or min for x, y and z: i = 5 (binary 101) gives max.x,
         // min.y, max.z. All eight are tried because a tilted mount can have any corner lowest.
         Point3F corner((i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                        (i & 4) ? box.max.z : box.min.z);
         // The box is in unscaled object space, so the scale has to go on before the transform
         // turns and moves the corner into the world.
         corner *= scale;
         mount->getTransform().mulP(corner);
         if (corner.z < lowest.z)
            lowest = corner;
      }
      return lowest;
   }

   // Callback for the container search in containerFindFirst; key is the result vector passed
   // there. Ids are kept instead of pointers, so an object deleted between two script calls leaves
   // no dangling pointer.
   void collectQueryResult(SceneObject* object, void* key)
   {
      static_cast<std::vector<SimObjectId>*>(key)->push_back(object->getId());
   }

   /// Reads the front buffer's pixels (the window's size, RGB), rows flipped to top first.
   GBitmap* readWindowPixels()
   {
      // The caller owns the returned bitmap. A window with no area gives null, before anything is
      // allocated.
      S32 width = 0, height = 0;
      Platform::getWindowSize(width, height);
      if (width <= 0 || height <= 0)
         return nullptr;
      GBitmap* bitmap = new GBitmap(U32(width), U32(height), false, RGB);
      std::vector<U8> pixels(size_t(width) * size_t(height) * 3);
      // GL pads rows to 4 bytes by default. A window 5 pixels wide has 15-byte rows, which would
      // be written 16 apart and overrun the tightly sized buffer.
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
      const size_t row = size_t(width) * 3;
      // GL's first row is the bottom one: with a height of 4, bitmap row 0 is copied from GL row
      // 3, and row 3 from GL row 0.
      for (S32 y = 0; y < height; y++)
         std::memcpy(bitmap->getAddress(0, U32(y)), pixels.data() + row * size_t(height - 1 - y), row);
      return bitmap;
   }

   /// Renders the canvas without swapping, so that the frame read back is the one just drawn.
   void renderFrameForShot()
   {
      if (gCanvas)
         gCanvas->renderFrame(false, false);
      // The frame was not swapped, so it is still in the back buffer; glReadPixels in
      // readWindowPixels reads from the buffer selected here.
      glReadBuffer(GL_BACK);
   }

   bool writeShot(const char* fileName, bool jpeg)
   {
      // A picture written over a script, a mission or the preferences would break the game at its next start.
      if (Con::isScriptFileName(fileName))
      {
         Con::errorf("screenShot: refusing to write a picture over the script file %s.", fileName);
         return false;
      }
      if (!OpenGL::isLoaded() || !gResourceManager || !ResourceManager::isValidWriteFileName(fileName))
      {
         Con::printf("Failed to open file '%s'.", fileName);
         return false;
      }
      FileStream stream;
      if (!gResourceManager->openFileForWrite(stream, fileName))
      {
         Con::printf("Failed to open file '%s'.", fileName);
         return false;
      }
      GBitmap* bitmap = readWindowPixels();
      // A missing bitmap skips the encoder and makes the result false. Deleting null does nothing,
      // so both outcomes share the clean-up below.
      const bool written = bitmap && (jpeg ? bitmap->writeJPEG(stream) : bitmap->writePNG(stream));
      delete bitmap;
      stream.close();
      return written;
   }
}

void setGameRenderHooks(const GameRenderHooks* hooks)
{
   // The hooks are copied, so the caller's struct need not outlive the call. Null puts back the
   // defaults, with every hook empty.
   gRenderHooks = hooks ? *hooks : GameRenderHooks();
}

const GameRenderHooks& getGameRenderHooks()
{
   return gRenderHooks;
}

bool GameGetSnapFlag()
{
   return gSnapFlag;
}

//------------------------------------------------------------------------------
// Camera and world

bool GameProcessCameraQuery(CameraQuery* query)
{
   // The query is filled step by step, and a late failure returns false with some fields already
   // written, so its contents count only when the result is true.
   GameConnection* conn = GameConnection::getConnectionToServer();
   if (!conn || !conn->getControlCameraTransform(0.032f, &query->cameraMatrix))
      return false;
   query->object = conn->getControlObject();
   query->nearPlane = 0.1f;
   Sky* sky = gClientSceneGraph ? dynamic_cast<Sky*>(gClientSceneGraph->getCurrentSky()) : nullptr;
   query->farPlane = sky ? sky->getDrawnVisibleDistance() : DefaultFarPlane;
   F32 fov = 0.0f;
   if (!conn->getControlCameraFov(&fov))
      return false;
   // The connection works in degrees but the query carries radians: 90 becomes about 1.571.
   // panoramaScreenShot relies on this for its turning angle.
   query->fov = fov * M_PI_F / 180.0f;
   query->ortho = false;
   return true;
}

bool GameGetCameraTransform(MatrixF* mat, VectorF* velocity)
{
   GameConnection* conn = GameConnection::getConnectionToServer();
   // The calls run in order and stop at the first failure, so mat may already have been written
   // when the result is false.
   return conn && conn->getControlCameraTransform(0.0f, mat) && conn->getControlCameraVelocity(velocity);
}

void GameRenderWorld()
{
   PROFILE_SCOPE("GameRenderWorld");
   // Drops everything on the frame allocator, here and again at the end, so no caller may hold
   // frame memory across this call.
   FrameAllocator::setWaterMark(0);
   glEnable(GL_DEPTH_TEST);
   glDepthFunc(GL_LEQUAL);
   // Only depth is cleared here; the colour buffer keeps what was drawn before.
   glClear(GL_DEPTH_BUFFER_BIT);
   glDisable(GL_CULL_FACE);
   glMatrixMode(GL_MODELVIEW);
   dgl::setDefaultGLState();
   if (gClientSceneGraph)
      gClientSceneGraph->renderScene(0xFFFFFFFF);
   // With the depth test off, the collision test's drawing is not hidden behind the scene unless
   // it turns the test on itself.
   glDisable(GL_DEPTH_TEST);
   if (gCollisionTest)
      gCollisionTest->render();
   FrameAllocator::setWaterMark(0);
}

void GameRenderFilters(const CameraQuery& query)
{
   ShapeBase* object = dynamic_cast<ShapeBase*>(query.object);
   if (!object)
      return;
   GameConnection* conn = GameConnection::getConnectionToServer();
   const F32 damageFlash = conn ? conn->getDamageFlash() : 0.0f;
   const F32 whiteOut = conn ? conn->getWhiteOut() : 0.0f;
   const F32 blackOut = conn ? conn->getBlackOut() : 0.0f;
   // The cap lets at least 24 percent of the scene show through: a flash of 1.0 is drawn with
   // alpha 0.76. The quads blend in sequence, so a full black-out also hides the flash and the
   // white-out drawn before it.
   if (damageFlash > 0.0f)
      drawFullScreenQuad(ColorF(1.0f, 0.0f, 0.0f, std::min(damageFlash, MaxDamageFlash)));
   if (whiteOut > 0.0f)
      drawFullScreenQuad(ColorF(1.0f, 1.0f, 0.92f, std::min(whiteOut, 1.0f)));
   if (blackOut > 0.0f)
      drawFullScreenQuad(ColorF(0.0f, 0.0f, 0.0f, std::min(blackOut, 1.0f)));
   const F32 invincible = object->getInvincibleEffect();
   if (invincible > 0.0f)
      drawFullScreenQuad(ColorF(0.0f, 0.0f, 1.0f, std::min(invincible, 1.0f)));
   if (WaterBlock::cameraSubmerged)
   {
      if (isWater(WaterBlock::submergedLiquidType))
         drawFullScreenQuad(ColorF(0.2f, 0.6f, 0.6f, 0.3f));
      else if (isLava(WaterBlock::submergedLiquidType) && gRenderHooks.renderLavaOverlay)
         gRenderHooks.renderLavaOverlay();
   }
   // Cleared once used, so the liquid overlay shows again only if the flag is set anew for a later
   // frame; otherwise it would stay after the camera left the liquid.
   WaterBlock::cameraSubmerged = false;
   WaterBlock::submergedLiquidType = 0;
}

void renderWireCube(F32 size, F32 x, F32 y, F32 z)
{
   // The index bits are the signs: 4 for x, 2 for y, 1 for z. The colours use the same bits for
   // red, green and blue, so corner 5 is (1, -1, 1) and magenta.
   static const Point3F corners[8] = { { -1, -1, -1 }, { -1, -1, 1 }, { -1, 1, -1 }, { -1, 1, 1 },
                                       { 1, -1, -1 },  { 1, -1, 1 },  { 1, 1, -1 },  { 1, 1, 1 } };
   static const ColorF colours[8] = { { 0, 0, 0 }, { 0, 0, 1 }, { 0, 1, 0 }, { 0, 1, 1 },
                                      { 1, 0, 0 }, { 1, 0, 1 }, { 1, 1, 0 }, { 1, 1, 1 } };
   // Neighbours in each row differ in one index bit, as in 0, 4, 5, 1, so the loop follows the
   // cube's edges and never a diagonal. Reordering a row would break that.
   static const U32 faces[6][4] = { { 0, 4, 5, 1 }, { 2, 3, 7, 6 }, { 0, 1, 3, 2 },
                                    { 4, 6, 7, 5 }, { 1, 5, 7, 3 }, { 0, 2, 6, 4 } };
   glDisable(GL_CULL_FACE);
   for (const auto& face : faces)
   {
      glBegin(GL_LINE_LOOP);
      for (U32 v : face)
      {
         glColor3f(colours[v].red, colours[v].green, colours[v].blue);
         glVertex3f(corners[v].x * size + x, corners[v].y * size + y, corners[v].z * size + z);
      }
      glEnd();
   }
}

//------------------------------------------------------------------------------
// Field of view

void GameSetCameraFov(F32 fov)
{
   // Setting both values leaves no gap to zoom across. Nothing is clamped here; the next
   // GameUpdateCameraFov passes the value through the connection's check.
   gCurrentFov = gTargetFov = fov;
}

F32 GameGetCameraFov()
{
   return gCurrentFov;
}

F32 GameGetTargetFov()
{
   return gTargetFov;
}

F32 GameGetDefaultFov()
{
   return gDefaultFov;
}

void GameUpdateCameraFov()
{
   const F32 now = F32(Platform::getVirtualMilliseconds());
   if (gCurrentFov != gTargetFov)
   {
      const F32 elapsed = now - gLastFovUpdateTime;
      // A zoom speed of 0 must not reach the division below. If the clock stood still or went back
      // there is no usable step, so the camera jumps to its target.
      if (gZoomSpeed == 0 || elapsed <= 0.0f)
         gCurrentFov = gTargetFov;
      else
      {
         // At a speed of 500, a 32 ms frame gives 32 / 500 * 90 = 5.76 degrees. Going from 90 to
         // 45 takes eight such frames; the min and max below make the last one land exactly on the
         // target, which the inequality test above needs to end the zoom.
         const F32 step = elapsed / F32(gZoomSpeed) * 90.0f;
         if (gCurrentFov < gTargetFov)
            gCurrentFov = std::min(gCurrentFov + step, gTargetFov);
         else
            gCurrentFov = std::max(gCurrentFov - step, gTargetFov);
      }
   }
   if (GameConnection* conn = GameConnection::getConnectionToServer())
   {
      if (conn->isValidControlCameraFov(gCurrentFov))
         conn->setControlCameraFov(gCurrentFov);
      else
      {
         // The refused value is set all the same, then the connection is asked what it now holds.
         // Taking that for the target too ends the zoom there, where the old target would be
         // chased again every frame.
         conn->setControlCameraFov(gCurrentFov);
         F32 clamped = 0.0f;
         if (conn->getControlCameraFov(&clamped))
            gCurrentFov = gTargetFov = clamped;
      }
   }
   gCameraFovVariable = gCurrentFov;
   gLastFovUpdateTime = now;
}

void gameConsoleInit()
{
   // Bound by address: scripts write straight into these globals, without a clamp, and the globals
   // must live as long as the console can reach them.
   Con::addVariable("movementSpeed", TypeF32, &gMovementSpeed);
   Con::addVariable("cameraFov", TypeF32, &gCameraFovVariable);
   CollisionTest::registerClassGlobals();
}

bool GameSaveScreenShot(const char* fileName, bool jpeg)
{
   // The frame has to be drawn before the pixels are read. The name is checked only in writeShot,
   // so a refused name still costs one rendered frame.
   renderFrameForShot();
   return writeShot(fileName, jpeg);
}

//------------------------------------------------------------------------------
// Script functions

ConsoleFunctionGroupBegin(GameFunctions, "General game functionality.");

ConsoleFunction(screenShot, void, 3, 3,
                "(string file, string format)Take a screenshot.\n\nformat is \"JPEG\" or \"PNG\".")
{
   // The match is exact and case-sensitive: "jpeg" or any other word gives a PNG.
   GameSaveScreenShot(argv[1], std::strcmp(argv[2], "JPEG") == 0);
}

ConsoleFunction(panoramaScreenShot, void, 3, 3,
                "(string file, string format)Take a panoramic screenshot.\n\nformat is \"JPEG\" or \"PNG\".")
{
   // The second argument is the number of shots, or the format: the format alone takes three shots,
   // where its integer value, 0, would take none of the shots the usage text asks for.
   const char* digits = argv[2] + (argv[2][0] == '-' || argv[2][0] == '+');
   // A sign is skipped before looking for a digit: "5" takes five shots, "-2" counts as a number
   // and ends below without a shot, and "JPEG" takes three. A numeric argument cannot also say
   // "JPEG", so those shots are PNG.
   const bool numeric = Str::isDigit(*digits);
   const bool jpeg = std::strcmp(argv[2], "JPEG") == 0;
   const S32 count = numeric ? Str::toInt(argv[2]) : 3;
   if (count <= 0)
      return;
   CameraQuery query;
   if (!GameProcessCameraQuery(&query))
      return;
   GameConnection* conn = GameConnection::getConnectionToServer();
   ShapeBase* object = conn ? conn->getControlObject() : nullptr;
   if (!object)
      return;
   // A copy, because the loop moves the control object itself to turn the view and this is what
   // puts it back.
   const MatrixF original = object->getTransform();
   for (S32 i = 0; i < count; i++)
   {
      // The shots fan out around the starting view: a count of 3 gives turns of -1, 0 and 1 steps,
      // a count of 4 gives -2 to 1. A step is three quarters of the field of view, 67.5 degrees at
      // 90, so neighbours overlap by a quarter.
      MatrixF rotation(Euler3F(0.0f, 0.0f, F32(i - count / 2) * 0.75f * query.fov));
      // Each shot starts from the camera matrix queried before the loop, so the turns do not add
      // up from one shot to the next.
      MatrixF shot = query.cameraMatrix;
      shot.mul(rotation);
      object->setTransform(shot);
      char name[1024];
      // JPEG shots are named .jpg: JPEG data under a .png name is a file no PNG reader opens.
      Str::format(name, sizeof(name), "%s-%d.%s", argv[1], i, jpeg ? "jpg" : "png");
      // Leaves the loop instead of returning, so that the object's transform is still restored
      // after a failed shot.
      if (!GameSaveScreenShot(name, jpeg))
         break;
   }
   object->setTransform(original);
}

ConsoleFunction(lightScene, bool, 1, 3,
                "(script_function completeCallback=NULL, string mode=\"\")Relight the scene.\n\nIf mode is "
                "\"forceAlways\", the lightmaps will be regenerated regardless of whether lighting cache files can "
                "be written to. If mode is \"forceWritable\", then the lightmaps will be regenerated only if the "
                "lighting cache files can be written.")
{
   const char* callback = argc > 1 ? argv[1] : "";
   // 0 stands for no mode or an unknown one; the names are matched without regard to case.
   S32 mode = 0;
   if (argc > 2)
      mode = Str::compareNoCase(argv[2], "forceAlways") == 0     ? 1
             : Str::compareNoCase(argv[2], "forceWritable") == 0 ? 2
                                                                 : 0;
   if (gRenderHooks.lightScene)
      return gRenderHooks.lightScene(callback, mode);
   // Nothing to light: the callback is told at once.
   if (callback[0] && Con::isFunction(callback))
      Con::executef(callback);
   return false;
}

ConsoleFunction(strToPlayerName, const char*, 2, 2, "strToPlayerName( string )")
{
   const char* s = argv[1];
   while (*s == ' ' || *s == '_')
      s++;
   char name[MaxPlayerName + 1];
   U32 n = 0;
   bool lastWasSpace = false;
   // The limit counts kept characters, so dropped ones do not use up the 16. The array has one
   // more place for the terminator.
   for (; *s && n < MaxPlayerName; s++)
   {
      // Unsigned, so that bytes above 127 are not negative and dropped by the test for values
      // below 32.
      const U8 c = U8(*s);
      if (c < 32 || c == ',' || c == '.' || c == '\'' || c == '`')
         continue;
      const bool space = c == ' ' || c == '_';
      // A run of spaces and underscores shrinks to its first character: "a_ b" becomes "a_b". A
      // dropped character does not end the run, so "a , b" becomes "a b".
      if (space && lastWasSpace)
         continue;
      name[n++] = char(c);
      lastWasSpace = space;
   }
   name[n] = '\0';
   const std::string stripped = GuiMLTextCtrl::stripControlChars(name);
   char* result = Con::getReturnBuffer(U32(stripped.size() + 1));
   std::memcpy(result, stripped.c_str(), stripped.size() + 1);
   return result;
}

ConsoleFunction(getControlObjectAltitude, const char*, 1, 1,
                "Get distance from bottom of controlled object to terrain.")
{
   ShapeBase* object = controlGhost();
   if (!object)
      return "0";
   const Point3F point = lowestPoint(object);
   // The height above world zero is the answer when there is no terrain or it has no height at
   // this point.
   F32 altitude = point.z;
   TerrainBlock* terrain =
      gClientSceneGraph ? dynamic_cast<TerrainBlock*>(gClientSceneGraph->getCurrentTerrain()) : nullptr;
   if (terrain)
   {
      Point3F local;
      terrain->getWorldToObj().mulP(point, &local);
      const Point3F& scale = terrain->getScale();
      // The height lookup takes unscaled terrain coordinates: with a scale of 2, a local x of 100
      // is looked up at 50. The ground point below is scaled back and moved to the world, so that
      // both z values are compared in one space.
      local.x /= scale.x;
      local.y /= scale.y;
      F32 height = 0.0f;
      if (terrain->getHeight(Point2F(local.x, local.y), &height))
      {
         Point3F ground(local.x * scale.x, local.y * scale.y, height * scale.z);
         terrain->getTransform().mulP(ground);
         altitude = point.z - ground.z;
      }
   }
   char* result = Con::getReturnBuffer(128);
   // Rounded down and never negative: 12.7 gives "12", and a point below the ground gives "0".
   Str::format(result, 128, "%g", altitude > 0.0f ? std::floor(altitude) : 0.0f);
   return result;
}

ConsoleFunction(getControlObjectSpeed, const char*, 1, 1, "Get speed (but not velocity) of controlled object.")
{
   ShapeBase* object = controlGhost();
   if (!object)
      return "0";
   const F32 speed = object->getVelocity().len();
   const F32 whole = std::floor(speed);
   char* result = Con::getReturnBuffer(64);
   // One decimal, cut off and not rounded: 12.37 splits into 12 and floor(3.7) = 3, giving "12.3".
   Str::format(result, 64, "%g.%g", whole, std::floor((speed - whole) * 10.0f));
   return result;
}

ConsoleFunction(snapToggle, void, 1, 1, "()")
{
   gSnapFlag = !gSnapFlag;
}

ConsoleFunctionGroupEnd(GameFunctions);

ConsoleFunctionGroupBegin(CameraFunctions, "Functions controlling the global camera properties defined in main.");

ConsoleFunction(setDefaultFov, void, 2, 2, "(defaultFov) - Set the default FOV for a camera.")
{
   gDefaultFov = clampFovSetting(F32(Str::toFloat(argv[1])));
   // At rest, the camera starts to zoom to the new default; a zoom already running keeps its own
   // target.
   if (gCurrentFov == gTargetFov)
      gTargetFov = gDefaultFov;
}

ConsoleFunction(setZoomSpeed, void, 2, 2, "(speed) - Set the zoom speed of the camera, in ms per 90deg FOV change.")
{
   // A negative speed becomes 0, which jumps at once; at the upper limit a change of 90 degrees
   // takes two seconds.
   gZoomSpeed = std::clamp(Str::toInt(argv[1]), 0, MaxZoomSpeed);
}

ConsoleFunction(setFov, void, 2, 2, "(fov) - Set the FOV of the camera.")
{
   // Only the target moves, so the camera zooms there over the next updates, unlike
   // GameSetCameraFov.
   gTargetFov = clampFovSetting(F32(Str::toFloat(argv[1])));
}

ConsoleFunctionGroupEnd(CameraFunctions);

ConsoleFunctionGroupBegin(Containers, "Spatial query functions. <b>Server side only!</b>");

ConsoleFunction(containerFindFirst, const char*, 6, 6,
                "(bitset type, Point3F point, float x, float y, float z)Find objects matching the bitmask type "
                "within a box centered at point, with extents x, y, z.\n\nReturns the first object found; "
                "thereafter, you can get more results using containerFindNext().")
{
   const U32 mask = U32(Str::toInt(argv[1]));
   Point3F origin(0.0f, 0.0f, 0.0f);
   // Numbers missing from the string leave their coordinates at the 0 set above.
   std::sscanf(argv[2], "%g %g %g", &origin.x, &origin.y, &origin.z);
   // The extents are half-sizes: x = 3 around a point at 10 covers 7 to 13. Negative ones are made
   // positive, or the box's minimum would lie above its maximum.
   const Point3F extent(std::fabs(F32(Str::toFloat(argv[3]))), std::fabs(F32(Str::toFloat(argv[4]))),
                        std::fabs(F32(Str::toFloat(argv[5]))));
   // The search callback only appends, so the old results must go first, and the cursor with them.
   gQueryResults.clear();
   gQueryCursor = 0;
   gServerContainer.findObjects(Box3F(origin - extent, origin + extent), mask, collectQueryResult, &gQueryResults);
   if (gQueryResults.empty())
      return "";
   char* result = Con::getReturnBuffer(32);
   // Hands out result 0 and leaves the cursor at 1, where containerFindNext goes on.
   Str::format(result, 32, "%d", S32(gQueryResults[gQueryCursor++]));
   return result;
}

ConsoleFunction(containerFindNext, const char*, 1, 1, "Get more results from a previous call to containerFindFirst().")
{
   // Once the results run out, or if the query found none, each further call returns the empty
   // string until a new containerFindFirst.
   if (gQueryCursor >= gQueryResults.size())
      return "";
   char* result = Con::getReturnBuffer(32);
   Str::format(result, 32, "%d", S32(gQueryResults[gQueryCursor++]));
   return result;
}

ConsoleFunctionGroupEnd(Containers);
