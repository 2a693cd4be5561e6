// The demo's keys: escape and ctrl-q end the program, the console key (~) toggles the console, T opens
// the chat line once the client has joined a server.
// Not for a dedicated server, which has no window and no keyboard of its own.

// Bound functions receive 1 when the key goes down and 0 when it comes up.
function quitFromKey(%down)
{
   if (%down)
      quit();
}

function initDemoKeys()
{
   // The console key works whatever else has the keyboard (toggleConsole is the console dialog's,
   // in ui/console.cs).
   GlobalActionMap.bind(keyboard, "tilde", toggleConsole);

   if (isObject(moveMap))
      moveMap.delete();
   new ActionMap(moveMap);
   moveMap.bind(keyboard, "escape", quitFromKey);
   moveMap.bind(keyboard, "ctrl q", quitFromKey);
   // openChatEntry is the chat area's, in ui/chatHud.cs.
   moveMap.bind(keyboard, "t", openChatEntry);
   moveMap.push();
}
