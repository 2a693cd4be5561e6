function Player::onAdd(%this, %obj)
{
   Parent::onAdd(%this, %obj);
   %this.health = 100;
   %this.inventory[0] = "sword";
   %this.inventory[1, 2] = "shield";
   %obj.setTransform(%this.getTransform());
   return %this.getId().getName();
}

function Player::damage(%this, %amount)
{
   %this.health -= %amount;
   if (%this.health <= 0)
      %this.schedule(100, "delete");
}
