// Datablock ids: 3 upward, only 1024 of them (3 to 1026); "deleteDataBlocks" starts again at 3.
%first = new ScriptObject(Ordinary);
datablock SimDataBlock(FirstBlock) { speed = 10; };
datablock SimDataBlock(Second : FirstBlock) { extra = "x"; };
echo(FirstBlock.getId() SPC Second.getId() SPC Second.speed SPC Second.extra SPC DataBlockGroup.getCount());
echo(DataBlockGroup.isMember(FirstBlock) SPC (FirstBlock.getGroup() == DataBlockGroup.getId()) SPC FirstBlock.getClassName());

// Declaring a datablock again under its name reassigns its fields and keeps its id.
datablock SimDataBlock(FirstBlock) { speed = 20; };
echo(FirstBlock.getId() SPC FirstBlock.speed SPC DataBlockGroup.getCount());
datablock ScriptObject(FirstBlock) { speed = 30; };
echo(FirstBlock.speed SPC FirstBlock.getClassName());
datablock ScriptObject(NotData) { speed = 1; };
echo(isObject(NotData));

// Fill the range: ids 5 to 1026 (a datablock's name is an identifier, hence eval).
for (%i = 5; %i <= 1026; %i++)
   eval("datablock SimDataBlock(Block" @ %i @ ") { n = " @ %i @ "; };");
echo(nameToID(Block5) SPC nameToID(Block1026) SPC DataBlockGroup.getCount());
datablock SimDataBlock(OneTooMany) { speed = 1; };
echo(isObject(OneTooMany) SPC DataBlockGroup.getCount());
// Ordinary objects go on from their own range.
%next = new ScriptObject();
echo(%next - %first);
%next.delete();

deleteDataBlocks();
echo(DataBlockGroup.getCount() SPC isObject(FirstBlock) SPC isObject(Block1026));
datablock SimDataBlock(Fresh) { speed = 1; };
echo(Fresh.getId() SPC DataBlockGroup.getCount());
Ordinary.delete();
