// What the GUI asks of the libraries above it: one hooks struct, installed at start-up.
#pragma once

#include "platform/event.h"
#include "platform/types.h"

class SimObject;

/// Every hook may be null: the GUI then does without (no action maps around the canvas, no
/// accelerators, silent sounds, no language strings).
struct GuiHooks
{
   /// Offered each input event before the canvas (the global action map); true consumes it.
   bool (*inputBeforeCanvas)(const InputEvent& event) = nullptr;
   /// Offered what neither the first hook nor the canvas consumed (the other action maps).
   bool (*inputAfterCanvas)(const InputEvent& event) = nullptr;
   /// Parses a key description such as "ctrl q" into a key code and EventModifier bits.
   bool (*parseKeyDescription)(const char* text, U32& keyCode, U32& modifiers) = nullptr;
   /// Plays an audio profile as a 2D sound.
   void (*playSound)(SimObject* audioProfile) = nullptr;
   /// The language table published under `name` (a control's "langTableMod"); null when none.
   SimObject* (*findLanguageTable)(const char* name) = nullptr;
   /// The string `id` of a table findLanguageTable gave; null when there is none.
   const char* (*getLanguageString)(SimObject* table, S32 id) = nullptr;
   /// True while the scene lighting runs; 3D views draw nothing then.
   bool (*isSceneLighting)() = nullptr;
};

namespace Gui
{
   void setHooks(const GuiHooks& hooks);
   const GuiHooks& getHooks();
   /// The game's input handler: the first hook, the canvas (when one exists), the second hook;
   /// whether any of them consumed the event.
   bool routeInputEvent(const InputEvent& event);
   /// Mouse moves go to the canvas alone.
   void routeMouseMoveEvent(const MouseMoveEvent& event);
   /// Plays a GUI sound through the hook; nothing for a null profile.
   void playSound(SimObject* audioProfile);
}
