// The game's global functions: the camera query and world render of the game view, the full-screen
// filters, the camera field of view with its zoom, screenshots, and the game's console variables.
#pragma once

#include "math/matrixF.h"
#include "math/point.h"

struct CameraQuery;
class ShapeBase;

/// The control object's camera from the connection to the server; false without one.
bool GameProcessCameraQuery(CameraQuery* query);
bool GameGetCameraTransform(MatrixF* mat, VectorF* velocity);
/// The client scene from the current GL camera, then the collision test's drawing.
void GameRenderWorld();
/// The damage flash, white-out, black-out, invincibility and liquid overlays.
void GameRenderFilters(const CameraQuery& query);
/// A debug cube of half-size `size` at a point, its faces as coloured line loops.
void renderWireCube(F32 size, F32 x, F32 y, F32 z);

/// The client's camera field of view in degrees, set at once (no zoom).
void GameSetCameraFov(F32 fov);
F32 GameGetCameraFov();
/// Moves the field of view toward its target at the zoom speed; once a frame from the game view.
void GameUpdateCameraFov();
F32 GameGetTargetFov();
F32 GameGetDefaultFov();

/// Binds "movementSpeed", "cameraFov" and the collision test's switches.
void gameConsoleInit();

/// What the world render needs of objects and effects above or beside the game framework; each
/// does nothing (or reports nothing) until installed.
struct GameRenderHooks
{
   /// The lava overlay of the screen filters (the special effects' underwater overlay).
   void (*renderLavaOverlay)() = nullptr;
   /// Starts a scene relight with a script callback and mode (1 force always, 2 force writable);
   /// false when nothing is lit.
   bool (*lightScene)(const char* callback, S32 mode) = nullptr;
};
void setGameRenderHooks(const GameRenderHooks* hooks);
const GameRenderHooks& getGameRenderHooks();

/// The front buffer as just drawn, saved as "JPEG" or PNG; false with a console error when the name
/// is refused or the file cannot be written.
bool GameSaveScreenShot(const char* fileName, bool jpeg);

/// The snap flag that "snapToggle" inverts.
bool GameGetSnapFlag();
