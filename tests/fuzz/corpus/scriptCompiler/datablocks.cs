datablock PlayerData(LightArmor)
{
   maxDamage = 1.0;
   mass = 90;
   shapeFile = "~/data/shapes/player.dts";
   footSound[0] = "step1";
};

datablock PlayerData(HeavyArmor : LightArmor)
{
   mass = 200;
};
