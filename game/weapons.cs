// The fighters' blaster: the image in the hand (slot 0) with its states, its shot, the blast where a
// shot lands, the ammunition lying about, and what the other scripts ask of it: armFighter,
// giveAmmo and fighterAmmo. Exec'd by the mission after its effects (ShotBlast's pieces, ShotSplash,
// ShotBubbleEmitter), which the blaster's own effects reuse.
//
// Rounds are counted here, per carrier, in two dynamic fields: `blasterMagazine` and `blasterReserve`.
// The image's flags follow them: loaded while the magazine holds a round, ammo while the reserve does.

$Blaster::magazineSize = 12;
$Blaster::maxReserve = 48;
// What a BlasterAmmo pickup holds.
$Blaster::pickupRounds = 24;
$Blaster::damage = 18;
// The blast hurts fighters within this radius by how near and exposed they are, the shooter too: a
// death by one's own blast costs a point (skirmish.cs).
$Blaster::splashRadius = 3;
$Blaster::splashDamage = 8;
// Spread of every shot, as a share of the distance (radians, roughly).
$Blaster::spread = 0.008;

datablock AudioDescription(BlasterSoundDescription)
{
   volume = 0.9;
   is3D = true;
   referenceDistance = 8;
   maxDistance = 150;
};

datablock AudioProfile(BlasterFireSound)
{
   filename = "content/sounds/blasterFire.wav";
   description = BlasterSoundDescription;
};

datablock AudioProfile(BlasterReloadSound)
{
   filename = "content/sounds/blasterReload.wav";
   description = BlasterSoundDescription;
};

datablock AudioProfile(BlasterDrySound)
{
   filename = "content/sounds/blasterDry.wav";
   description = BlasterSoundDescription;
};

// A thin blue-white trail behind the shot.
datablock ParticleData(BlasterTrailPuff : ShotTrailPuff)
{
   lifetimeMS = 400;
   lifetimeVarianceMS = 100;
   sizes[0] = 0.15;
   sizes[1] = 0.3;
   sizes[2] = 0.5;
};

datablock ParticleEmitterData(BlasterTrailEmitter)
{
   particles = "BlasterTrailPuff";
   ejectionPeriodMS = 10;
   ejectionVelocity = 0.2;
   velocityVariance = 0.1;
};

// The flash at the muzzle as it fires.
datablock ParticleData(BlasterMuzzleFlash)
{
   textureName = "content/shapes/flash";
   lifetimeMS = 90;
   sizes[0] = 0.35;
   sizes[1] = 0.1;
   colors[0] = "0.7 0.9 1 1";
   colors[1] = "0.3 0.6 1 0";
   times[1] = 1;
};

datablock ParticleEmitterData(BlasterMuzzleEmitter)
{
   particles = "BlasterMuzzleFlash";
   ejectionPeriodMS = 15;
   ejectionVelocity = 1;
   velocityVariance = 0.5;
   thetaMax = 20;
};

// Smoke rising where a shot landed.
datablock ParticleEmitterData(BlasterSmokeEmitter)
{
   particles = "ShotTrailPuff";
   ejectionPeriodMS = 30;
   ejectionVelocity = 1;
   velocityVariance = 0.5;
   thetaMax = 40;
   lifetimeMS = 600;
};

// The turret's blast, smaller and bluer: sparks, a flash, smoke, a few stones, a light and the bang.
datablock ExplosionData(BlasterBlast : ShotBlast)
{
   particleDensity = 20;
   particleRadius = 0.3;
   emitter[1] = BlasterSmokeEmitter;
   debrisNum = 3;
   debrisNumVariance = 1;
   debrisVelocity = 6;
   sizes[0] = "0.4 0.4 0.4";
   sizes[1] = "1.2 1.2 1.2";
   sizes[2] = "1.6 1.6 1.6";
   camShakeRadius = 8;
   camShakeAmp = "0.2 0.2 0.2";
   camShakeDuration = 0.4;
   lightStartRadius = 6;
   lightStartColor = "0.5 0.7 1";
   lightEndColor = "0.1 0.2 0.6";
};

// Under water: bubbles and the light, no stones or sparks.
datablock ExplosionData(BlasterWaterBlast)
{
   soundProfile = BlastSound;
   particleEmitter = ShotBubbleEmitter;
   particleDensity = 30;
   particleRadius = 0.4;
   lightStartRadius = 4;
   lightEndRadius = 0;
   lightStartColor = "0.4 0.6 1";
   lightEndColor = "0 0.1 0.4";
};

// Fast, dropping a little over a long shot; it lights what it passes and leaves a ring where its trail
// breaks the lake's surface.
datablock ProjectileData(BlasterProjectile)
{
   projectileShapeName = "content/shapes/shot.dts";
   scale = "0.4 0.5 0.4";
   muzzleVelocity = 110;
   velInheritFactor = 0.5;
   isBallistic = true;
   gravityMod = 0.1;
   lifetime = 2000;
   fadeDelay = 1800;
   hasLight = true;
   lightRadius = 4;
   lightColor = "0.5 0.75 1";
   particleEmitter = BlasterTrailEmitter;
   particleWaterEmitter = ShotBubbleEmitter;
   explosion = BlasterBlast;
   waterExplosion = BlasterWaterBlast;
   splash = ShotSplash;
};

// The blaster in the right hand. Held: ready, firing four shots a second while the trigger is down;
// an empty magazine, or a reload asked for, goes through NoAmmo to Reload while the reserve holds
// rounds, and clicks dry on the trigger when it holds none.
datablock ShapeBaseImageData(BlasterImage)
{
   shapeFile = "content/shapes/blaster.dts";
   mountPoint = 0;
   eyeOffset = "0.36 1.05 -0.36";
   projectile = BlasterProjectile;
   correctMuzzleVector = true;
   lightType = "WeaponFireLight";
   lightColor = "0.5 0.75 1";
   lightTime = 150;
   lightRadius = 4;

   stateName[0] = "Preactivate";
   stateTransitionOnLoaded[0] = "Activate";
   stateTransitionOnNotLoaded[0] = "NoAmmo";

   stateName[1] = "Activate";
   stateTimeoutValue[1] = 0.5;
   stateTransitionOnTimeout[1] = "Ready";

   stateName[2] = "Ready";
   stateTransitionOnNotLoaded[2] = "NoAmmo";
   stateTransitionOnTriggerDown[2] = "Fire";

   stateName[3] = "Fire";
   stateFire[3] = true;
   stateRecoil[3] = "LightRecoil";
   stateAllowImageChange[3] = false;
   stateScript[3] = "onFire";
   stateSound[3] = BlasterFireSound;
   stateEmitter[3] = BlasterMuzzleEmitter;
   stateEmitterTime[3] = 0.08;
   stateEmitterNode[3] = "muzzlePoint";
   stateTimeoutValue[3] = 0.25;
   stateTransitionOnTimeout[3] = "AfterFire";

   // Straight back to Ready (and on firing while the trigger stays down) unless that was the last round.
   stateName[4] = "AfterFire";
   stateTransitionOnNotLoaded[4] = "NoAmmo";
   stateTransitionOnTimeout[4] = "Ready";

   stateName[5] = "NoAmmo";
   stateTransitionOnLoaded[5] = "Ready";
   stateTransitionOnAmmo[5] = "Reload";
   stateTransitionOnTriggerDown[5] = "DryFire";

   stateName[6] = "Reload";
   stateAllowImageChange[6] = false;
   stateSound[6] = BlasterReloadSound;
   stateTimeoutValue[6] = 1.2;
   stateTransitionOnTimeout[6] = "Reloaded";

   // The rounds move from the reserve into the magazine as this state is entered (onReload).
   stateName[7] = "Reloaded";
   stateLoadedFlag[7] = "Loaded";
   stateScript[7] = "onReload";
   stateTransitionOnTimeout[7] = "Ready";

   stateName[8] = "DryFire";
   stateSound[8] = BlasterDrySound;
   stateTimeoutValue[8] = 0.4;
   stateTransitionOnTimeout[8] = "NoAmmo";
};

// Cells of blaster rounds lying about (the skirmish places them and hands them out with giveAmmo).
datablock ItemData(BlasterAmmo)
{
   category = "Ammo";
   shapeFile = "content/shapes/blasterCell.dts";
   elasticity = 0.2;
   friction = 0.6;
   pickUpName = "blaster cells";
};

// Mounts the blaster in the hand with a full magazine and reserve; the bots fight what it arms.
function armFighter(%player)
{
   if (!isObject(%player))
      return;
   %player.fighter = true;
   %player.blasterMagazine = $Blaster::magazineSize;
   %player.blasterReserve = $Blaster::maxReserve;
   %player.mountImage(BlasterImage, 0);
   blasterSyncFlags(%player);
}

// Rounds into the reserve, up to its limit: how many were taken (0 when it was full).
function giveAmmo(%player, %amount)
{
   if (!isObject(%player) || %amount <= 0)
      return 0;
   %room = $Blaster::maxReserve - %player.blasterReserve;
   %taken = %amount < %room ? mFloor(%amount) : %room;
   if (%taken <= 0)
      return 0;
   %player.blasterReserve += %taken;
   blasterSyncFlags(%player);
   return %taken;
}

// "magazine reserve", for the HUD.
function fighterAmmo(%player)
{
   if (!isObject(%player))
      return "0 0";
   return (%player.blasterMagazine + 0) SPC (%player.blasterReserve + 0);
}

// A reload before the magazine is empty (the Q key): refused when it is full or the reserve is empty.
function blasterReload(%player)
{
   if (!isObject(%player) || %player.getMountedImage(0) != BlasterImage.getId())
      return false;
   if (%player.blasterMagazine >= $Blaster::magazineSize || %player.blasterReserve <= 0)
      return false;
   %player.setImageLoaded(0, false);
   return true;
}

function serverCmdReloadWeapon(%client)
{
   %player = %client.getControlObject();
   if (isObject(%player) && %player.isMemberOfClass("Player") && commandAllowed(%client, "ReloadWeapon"))
      blasterReload(%player);
}

function blasterSyncFlags(%player)
{
   %player.setImageLoaded(0, %player.blasterMagazine > 0);
   %player.setImageAmmo(0, %player.blasterReserve > 0);
}

// One shot: a round from the magazine, the projectile from the muzzle. A bot's brain leaves the point it
// aims at in `botAimPoint`, and the shot goes from the muzzle to it (a client's first-person aim is
// corrected by the engine the same way).
function BlasterImage::onFire(%this, %obj, %slot)
{
   if (%obj.blasterMagazine <= 0)
   {
      %obj.setImageLoaded(%slot, false);
      return;
   }
   %obj.blasterMagazine--;
   if (%obj.blasterMagazine <= 0)
      %obj.setImageLoaded(%slot, false);
   %muzzle = %obj.getMuzzlePoint(%slot);
   if (%obj.botAimPoint !$= "")
      %aim = VectorNormalize(VectorSub(%obj.botAimPoint, %muzzle));
   else
      %aim = %obj.getMuzzleVector(%slot);
   %spread = $Blaster::spread;
   %aim = VectorNormalize(VectorAdd(%aim, getRandom() * 2 * %spread - %spread SPC getRandom() * 2 * %spread - %spread
                                             SPC getRandom() * 2 * %spread - %spread));
   %velocity = VectorAdd(VectorScale(%aim, BlasterProjectile.muzzleVelocity),
                         VectorScale(%obj.getVelocity(), BlasterProjectile.velInheritFactor));
   %shot = new Projectile()
   {
      dataBlock = BlasterProjectile;
      initialPosition = %muzzle;
      initialVelocity = %velocity;
      sourceObject = %obj;
      sourceSlot = %slot;
   };
   // The projectile forgets its source after a few ticks; the score needs the shooter at the end.
   %shot.shooter = %obj;
   MissionGroup.add(%shot);
   %obj.shotsFired++;
}

function BlasterImage::onReload(%this, %obj, %slot)
{
   %moved = $Blaster::magazineSize - %obj.blasterMagazine;
   if (%moved > %obj.blasterReserve)
      %moved = %obj.blasterReserve;
   if (%moved > 0)
   {
      %obj.blasterMagazine += %moved;
      %obj.blasterReserve -= %moved;
   }
   blasterSyncFlags(%obj);
}

function blasterShooter(%shot)
{
   return isObject(%shot.shooter) ? %shot.shooter : 0;
}

// A shot that hits a fighter hurts it; one that hits a crate knocks it away.
function BlasterProjectile::onCollision(%this, %shot, %col, %fade, %position, %normal)
{
   if (%col.isMemberOfClass("Player"))
   {
      %shot.directHit = %col;
      %col.damage(blasterShooter(%shot), %position, $Blaster::damage, "Blaster");
   }
   else if (%col.isMemberOfClass("RigidShape"))
      %col.applyImpulse(%position, VectorAdd(VectorScale(%normal, -60), "0 0 30"));
}

// The blast: players near by, the shooter among them (not the one hit straight on), lose a little by
// how near and exposed they stand; loose crates are pushed away, standing ones take damage as from
// the turret's blasts.
function BlasterProjectile::onExplode(%this, %shot, %position, %fade)
{
   %shooter = blasterShooter(%shot);
   %cover = $TypeMasks::TerrainObjectType | $TypeMasks::InteriorObjectType | $TypeMasks::StaticShapeObjectType;
   initContainerRadiusSearch(%position, $Blaster::splashRadius,
                             $TypeMasks::PlayerObjectType | $TypeMasks::StaticShapeObjectType |
                                $TypeMasks::VehicleObjectType);
   %count = 0;
   for (%found = containerSearchNext(); %found != 0; %found = containerSearchNext())
   {
      %near[%count] = %found;
      %count++;
   }
   for (%i = 0; %i < %count; %i++)
   {
      %object = %near[%i];
      if (!isObject(%object) || %object == %shot.directHit)
         continue;
      %distance = VectorDist(%position, %object.getWorldBoxCenter());
      if (%distance >= $Blaster::splashRadius)
         continue;
      %exposed = calcExplosionCoverage(%position, %object, %cover);
      %share = %exposed * (1 - %distance / $Blaster::splashRadius);
      if (%share <= 0)
         continue;
      if (%object.isMemberOfClass("Player"))
         %object.damage(%shooter, %position, $Blaster::splashDamage * %share, "Blaster");
      else if (%object.isMemberOfClass("RigidShape"))
      {
         %away = VectorNormalize(VectorSub(%object.getWorldBoxCenter(), %position));
         %object.applyImpulse(%position, VectorAdd(VectorScale(%away, 50 * %share), "0 0" SPC 25 * %share));
      }
      else if (isObject(CrateShape) && %object.getDataBlock() == CrateShape.getId())
         %object.applyDamage(0.3 * %share);
   }
}

// A hit goes to the datablock of what was hit (the skirmish's DemoPlayer::damage keeps the score);
// without one of its own the damage is simply applied.
function ShapeBase::damage(%this, %source, %position, %amount, %type)
{
   // A bot turns to whoever hurt it, wherever it was looking (not to itself, hurt by its own blast).
   if (isObject(%source) && %source.getId() != %this.getId())
   {
      %this.lastAttacker = %source.getId();
      %this.lastAttackTime = getSimTime();
   }
   %this.getDataBlock().damage(%this, %source, %position, %amount, %type);
}

function ShapeBaseData::damage(%data, %obj, %source, %position, %amount, %type)
{
   %obj.applyDamage(%amount);
}
