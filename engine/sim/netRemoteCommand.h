// Remote commands: script calls from client to server ("serverCmd") and back ("clientCmd").
#pragma once

#include "platform/types.h"

class NetConnection;

/// Sends a command (argv[0], a tagged string) with its arguments to the peer's script.
void postRemoteCommand(NetConnection* conn, S32 argc, const char** argv);
/// The script variable "MasterServerAddress", empty at start.
void registerMasterServerAddress();
