// The platform's console variables; the script functions of the window, input, text console and journal come with them.
#pragma once

/// Call once after Con::init: "$platform" and the bound input preferences.
void initPlatformVariables();
