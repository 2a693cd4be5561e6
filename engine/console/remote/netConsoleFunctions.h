// Script-side set-up of the socket layer: the console variables it reads.
#pragma once

/// Binds "Pref::Net::BindAddress" to the socket layer's bind address. Start-up calls it once,
/// after Con::init.
void initNetConsoleVariables();
