// Joins the platform layer to the console: text-console echo and completion, input preferences, journal seeds.
#pragma once

/// Call once after Con::init and before Platform::init: the text console's hooks (echo of
/// console lines, "Con::Prompt", tab completion), the focus callback "windowFocusChanged",
/// "$enableDirectInput", the bound input preferences, "$platform" and the journaled seed of the
/// script random generator. Also pulls in the script functions of this file.
void installPlatformConsoleHooks();
/// Undoes what installPlatformConsoleHooks set (before Con::shutdown).
void removePlatformConsoleHooks();
