package Cheats
{
   function onStart()
   {
      Parent::onStart();
      $cheats = true;
   }

   function GameConnection::onDrop(%client, %reason)
   {
      Parent::onDrop(%client, %reason);
   }
};

activatePackage(Cheats);
deactivatePackage(Cheats);
