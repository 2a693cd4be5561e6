// The valley's vehicles: a car standing by the building, a flyer hovering beside it, a hovercraft
// on the lake's shore and a car the server drives round the lake. The valley's mission runs this
// file before it places its objects (placeVehicles). Their shapes and loops are the content
// builder's (content/shapes/, content/sounds/).

datablock AudioDescription(VehicleLoop)
{
   volume = 0.8;
   isLooping = true;
   is3D = true;
   referenceDistance = 5;
   maxDistance = 80;
};

datablock AudioProfile(VehicleEngineSound)
{
   filename = "content/sounds/engine.wav";
   description = VehicleLoop;
};

datablock AudioProfile(FlyerEngineSound)
{
   filename = "content/sounds/flyerEngine.wav";
   description = VehicleLoop;
};

datablock AudioProfile(HoverEngineSound)
{
   filename = "content/sounds/hoverEngine.wav";
   description = VehicleLoop;
};

datablock AudioProfile(VehicleSquealSound)
{
   filename = "content/sounds/squeal.wav";
   description = VehicleLoop;
};

datablock AudioProfile(VehicleJetSound)
{
   filename = "content/sounds/jet.wav";
   description = VehicleLoop;
};

datablock WheeledVehicleTire(DemoTire)
{
   shapeFile = "content/shapes/tire.dts";
   staticFriction = 0.9;
   kineticFriction = 0.6;
   lateralForce = 6000;
   lateralDamping = 400;
   lateralRelaxation = 1;
   longitudinalForce = 6000;
   longitudinalDamping = 400;
   logitudinalRelaxation = 1;
};

datablock WheeledVehicleSpring(DemoSpring)
{
   length = 1;
   force = 1000;
   damping = 400;
   antiSwayForce = 100;
};

datablock WheeledVehicleData(DemoCar)
{
   category = "Vehicles";
   shapeFile = "content/shapes/car.dts";
   mass = 100;
   // Low, so that a hard turn on a hillside does not roll it over.
   massCenter = "0 0 -0.6";
   integration = 4;
   bodyRestitution = 0.3;
   bodyFriction = 0.5;
   drag = 0.1;
   maxEnergy = 100;
   jetForce = 1500;
   maxSteeringAngle = 0.6;
   cameraMaxDist = 8;
   engineTorque = 4000;
   engineBrake = 100;
   brakeTorque = 4000;
   maxWheelSpeed = 20;
   engineSound = VehicleEngineSound;
   squealSound = VehicleSquealSound;
   jetSound = VehicleJetSound;
};

datablock FlyingVehicleData(DemoFlyer)
{
   category = "Vehicles";
   shapeFile = "content/shapes/flyer.dts";
   mass = 100;
   integration = 4;
   drag = 0;
   maxEnergy = 100;
   jetForce = 3000;
   minDrag = 60;
   hoverHeight = 3;
   createHoverHeight = 3;
   verticalSurfaceForce = 5;
   horizontalSurfaceForce = 5;
   rotationalDrag = 50;
   autoAngularForce = 200;
   autoLinearForce = 50;
   maxAutoSpeed = 5;
   maneuveringForce = 2000;
   steeringForce = 300;
   cameraMaxDist = 10;
   engineSound = FlyerEngineSound;
   jetSound = VehicleJetSound;
};

datablock HoverVehicleData(DemoHovercraft)
{
   category = "Vehicles";
   shapeFile = "content/shapes/hovercraft.dts";
   mass = 100;
   integration = 4;
   drag = 0;
   maxEnergy = 100;
   dragForce = 20;
   vertFactor = 0.25;
   mainThrustForce = 1500;
   reverseThrustForce = 800;
   strafeThrustForce = 600;
   stabLenMin = 1.5;
   stabLenMax = 2.5;
   stabSpringConstant = 1000;
   stabDampingConstant = 300;
   cameraMaxDist = 8;
   engineSound = HoverEngineSound;
   jetSound = VehicleJetSound;
};

// The car that laps the lake: its own datablock, so that its callbacks are its own.
datablock WheeledVehicleData(LakeRacer : DemoCar)
{
   category = "Vehicles";
};

// Tires and springs are the wheels' own, set on each car.
function fitWheels(%car)
{
   for (%i = 0; %i < %car.getWheelCount(); %i++)
   {
      %car.setWheelTire(%i, DemoTire);
      %car.setWheelSpring(%i, DemoSpring);
   }
}

// `%count` points round the lake, each 35 units outward of the water's edge (found from outside in).
function lakeShoreRing(%count)
{
   %centre = "-225 260";
   %ring = "";
   for (%i = 0; %i < %count; %i++)
   {
      %angle = %i * 6.2831853 / %count;
      %dx = mCos(%angle);
      %dy = mSin(%angle);
      for (%r = 250; %r > 0; %r -= 2)
         if (getTerrainHeight(getWord(%centre, 0) + %dx * %r SPC getWord(%centre, 1) + %dy * %r) <
             $Mission::lakeLevel + 0.5)
            break;
      %r += 35;
      %ring = %ring TAB (getWord(%centre, 0) + %dx * %r SPC getWord(%centre, 1) + %dy * %r);
   }
   return trim(%ring);
}

function placeVehicles()
{
   %door = DemoBuilding.getPosition();
   MissionGroup.add(new WheeledVehicle(ParkedCar)
   {
      dataBlock = DemoCar;
      position = VectorAdd(missionGround(getWord(%door, 0) + 24 SPC getWord(%door, 1) - 10), "0 0 1.5");
   });

   MissionGroup.add(new FlyingVehicle(ParkedFlyer)
   {
      dataBlock = DemoFlyer;
      position = VectorAdd(missionGround(getWord(%door, 0) - 10 SPC getWord(%door, 1) - 12), "0 0 3");
   });

   $Vehicles::shore = lakeShoreRing(32);
   MissionGroup.add(new HoverVehicle(ShoreHovercraft)
   {
      dataBlock = DemoHovercraft;
      position = VectorAdd(missionGround(getField($Vehicles::shore, 16)), "0 0 2");
   });

   MissionGroup.add(new AIWheeledVehicle(LakeCar)
   {
      dataBlock = LakeRacer;
      position = VectorAdd(missionGround(getField($Vehicles::shore, 0)), "0 0 1.5");
   });
}

// Tires, springs and the racer's laps are no fields a saved mission keeps: each car gets them as it
// is made, here, from a mission the editor saved, or from the editor's drop.
function DemoCar::onAdd(%data, %car)
{
   fitWheels(%car);
}

function LakeRacer::onAdd(%data, %car)
{
   fitWheels(%car);
   if (!%car.isMemberOfClass("AIWheeledVehicle"))
      return;
   %car.setMoveSpeed(0.4);
   %car.setMoveTolerance(5);
   %car.lap = 0;
   LakeRacer::onReachDestination(%data, %car);
}

// Round and round: the next point of the ring each time one is reached.
function LakeRacer::onReachDestination(%data, %car)
{
   %count = getFieldCount($Vehicles::shore);
   if (%count == 0)
      return;
   %car.lap = (%car.lap + 1) % %count;
   %car.setMoveDestination(missionGround(getField($Vehicles::shore, %car.lap)), true);
}

// Stuck against something: try the point after.
function LakeRacer::onMoveStuck(%data, %car)
{
   LakeRacer::onReachDestination(%data, %car);
}

// V: the player gets into the nearest vehicle (car, flyer or hovercraft) within reach whose seat is
// free, sits at its "mount0" and drives it; the client's moves pass through the player to it.
$Vehicles::reach = 8;
function serverCmdEnterVehicle(%client)
{
   %player = %client.player;
   if (!isObject(%player) || %client.getControlObject() != %player || %player.isMounted())
      return;
   %best = 0;
   %bestDist = $Vehicles::reach;
   for (%i = 0; %i < MissionGroup.getCount(); %i++)
   {
      %car = MissionGroup.getObject(%i);
      // The lake's racer drives itself; every other vehicle takes a driver.
      %class = %car.getClassName();
      if ((%class !$= "WheeledVehicle" && %class !$= "FlyingVehicle" && %class !$= "HoverVehicle") ||
          isObject(%car.getMountNodeObject(0)))
         continue;
      %dist = VectorDist(%car.getPosition(), %player.getPosition());
      if (%dist <= %bestDist)
      {
         %best = %car;
         %bestDist = %dist;
      }
   }
   if (!isObject(%best))
   {
      commandToClient(%client, 'ChatNotice', "No vehicle within reach.");
      return;
   }
   %best.mountObject(%player, 0);
   %player.setControlObject(%best);
}

// A rider sits: the seated pose puts its seat on the vehicle's seat node, and holds there until it
// gets out (the player then stands up by itself).
function PlayerData::onMount(%data, %player, %vehicle, %node)
{
   %player.setActionThread("sitting", true, true);
}

// Jump gets out: beside the driver's door if there is room, else the other side, else on the roof.
function PlayerData::doDismount(%data, %player)
{
   %car = %player.getObjectMount();
   if (!isObject(%car))
      return;
   %from = %player.getPosition();
   %right = VectorCross(%car.getForwardVector(), "0 0 1");
   %tries = VectorScale(%right, -3) TAB VectorScale(%right, 3) TAB "0 0 3";
   %to = VectorAdd(%car.getPosition(), getField(%tries, 2));
   for (%i = 0; %i < 2; %i++)
   {
      %spot = VectorAdd(VectorAdd(%car.getPosition(), getField(%tries, %i)), "0 0 0.5");
      if (%player.checkDismountPoint(%from, %spot))
      {
         %to = %spot;
         break;
      }
   }
   %player.clearControlObject();
   %car.unmountObject(%player);
   %player.setTransform(%to SPC "0 0 1 0");
}
