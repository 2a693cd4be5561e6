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
   // Turned back level within a second or so: a craft that stays tilted is pushed sideways by its
   // own stabilisers, and an empty one ran about the lake by itself.
   normalForce = 3000;
   restorativeForce = 4000;
   // Let go of, it slows to a stop rather than drifting on.
   brakingForce = 150;
   brakingActivationSpeed = 4;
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

// The lake's middle: the mean of the wet ground within `%reach` of `%near`, sampled every 4 units.
function lakeMiddle(%near, %reach)
{
   %sx = 0;
   %sy = 0;
   %n = 0;
   for (%y = -%reach; %y <= %reach; %y += 4)
      for (%x = -%reach; %x <= %reach; %x += 4)
      {
         %px = getWord(%near, 0) + %x;
         %py = getWord(%near, 1) + %y;
         if (getTerrainHeight(%px SPC %py) < $Mission::lakeLevel)
         {
            %sx += %px;
            %sy += %py;
            %n++;
         }
      }
   return %n ? %sx / %n SPC %sy / %n : %near;
}

// `%count` points round the lake, each `%margin` units beyond the water's edge on its ray from the
// middle outward. The edge is where 8 units of dry ground begin, so a puddle beside the lake does
// not end the ray; the radii are then evened out with their neighbours', never nearer the water
// than half the margin, so that the drive round them is smooth.
function lakeShoreRing(%count, %margin)
{
   %centre = lakeMiddle(isObject(LakeTarget) ? LakeTarget.getPosition() : "-210 250", 100);
   $Vehicles::lakeMiddle = %centre;
   %cx = getWord(%centre, 0);
   %cy = getWord(%centre, 1);
   for (%i = 0; %i < %count; %i++)
   {
      %angle = %i * 6.2831853 / %count;
      %dx[%i] = mCos(%angle);
      %dy[%i] = mSin(%angle);
      %edge = 0;
      %dry = 0;
      for (%r = 2; %r < 300 && %dry < 8; %r += 2)
      {
         if (getTerrainHeight(%cx + %dx[%i] * %r SPC %cy + %dy[%i] * %r) < $Mission::lakeLevel + 0.5)
         {
            %edge = %r;
            %dry = 0;
         }
         else
            %dry += 2;
      }
      %least[%i] = %edge + %margin / 2;
      %radius[%i] = %edge + %margin;
   }
   for (%pass = 0; %pass < 3; %pass++)
   {
      for (%i = 0; %i < %count; %i++)
         %even[%i] = (%radius[(%i + %count - 1) % %count] + 2 * %radius[%i] + %radius[(%i + 1) % %count]) / 4;
      for (%i = 0; %i < %count; %i++)
         %radius[%i] = %even[%i] > %least[%i] ? %even[%i] : %least[%i];
   }
   %ring = "";
   for (%i = 0; %i < %count; %i++)
      %ring = %ring TAB (%cx + %dx[%i] * %radius[%i] SPC %cy + %dy[%i] * %radius[%i]);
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

   // The hovercraft waits by the pool south-west of the lake, off the lake car's way: on the slopes
   // round the lake it drifted away downhill.
   $Vehicles::shore = lakeShoreRing(24, 12);
   MissionGroup.add(new HoverVehicle(ShoreHovercraft)
   {
      dataBlock = DemoHovercraft;
      position = VectorAdd(missionGround("-250 222"), "0 0 2");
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
   %car.setMoveTolerance(5);
   %car.waypoint = 0;
   %car.laps = 0;
   %car.started = false;
   LakeRacer::onReachDestination(%data, %car);
   schedule($Vehicles::driveMS, %car, lakeRacerDrive, %car);
}

// Round and round: the next point of the ring each time one is reached, a lap each time the ring's
// first point comes round again.
function LakeRacer::onReachDestination(%data, %car)
{
   %count = getFieldCount($Vehicles::shore);
   if (%count == 0)
      return;
   %car.waypoint = (%car.waypoint + 1) % %count;
   if (%car.waypoint == 1 && %car.started)
      %car.laps++;
   %car.started = true;
   %car.setMoveDestination(missionGround(getField($Vehicles::shore, %car.waypoint)), true);
}

// Stuck against something: try the point after. The car stops once this returns, so the point is
// given to it on the next tick.
function LakeRacer::onMoveStuck(%data, %car)
{
   schedule(0, %car, lakeRacerNextPoint, %car);
}

function lakeRacerNextPoint(%car)
{
   LakeRacer::onReachDestination(%car.getDataBlock(), %car);
}

// The racer's driver, a few times a second. A point passed by (the car beyond it along the ring)
// counts as reached, so a wide turn does not send the car round again for it; and the car keeps to
// an even speed, coasting while faster, so that the slopes round the lake do not run it off its line.
$Vehicles::driveMS = 200;
$Vehicles::lakeSpeed = 9;
function lakeRacerDrive(%car)
{
   schedule($Vehicles::driveMS, %car, lakeRacerDrive, %car);
   %count = getFieldCount($Vehicles::shore);
   if (%count == 0)
      return;
   %at = getWords(%car.getPosition(), 0, 1) SPC 0;
   %goal = getField($Vehicles::shore, %car.waypoint) SPC 0;
   %next = getField($Vehicles::shore, (%car.waypoint + 1) % %count) SPC 0;
   if (VectorDot(VectorSub(%at, %goal), VectorSub(%next, %goal)) > 0)
      LakeRacer::onReachDestination(%car.getDataBlock(), %car);
   %car.setMoveSpeed(VectorLen(%car.getVelocity()) > $Vehicles::lakeSpeed ? 0 : 0.6);
}

// V: the player gets into the nearest vehicle (car, flyer or hovercraft) within reach whose seat is
// free, sits at its "mount0" and drives it; the client's moves pass through the player to it.
$Vehicles::reach = 8;
function serverCmdEnterVehicle(%client)
{
   %player = %client.player;
   if (!isObject(%player) || %client.getControlObject() != %player || %player.isMounted() ||
       !commandAllowed(%client, "EnterVehicle"))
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
   setUpright(%best);
   %best.mountObject(%player, 0);
   %player.setControlObject(%best);
}

// A vehicle lying on its side or its back (a crash, a tumble into the lake) is set back on its
// wheels, a metre up, facing the way it faced, as its driver gets in: else it would not drive.
function setUpright(%vehicle)
{
   %rot = getWords(%vehicle.getTransform(), 3, 6);
   %c = mCos(getWord(%rot, 3));
   %upZ = %c + getWord(%rot, 2) * getWord(%rot, 2) * (1 - %c);
   if (%upZ > 0.5)
      return;
   %forward = %vehicle.getForwardVector();
   %yaw = mAtan(-getWord(%forward, 0), getWord(%forward, 1));
   %vehicle.setTransform(VectorAdd(%vehicle.getPosition(), "0 0 1") SPC "0 0 1" SPC %yaw);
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
