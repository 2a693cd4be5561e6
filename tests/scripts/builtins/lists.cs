// Word, field and record lists: separators at the ends, out-of-range and negative indexes.
echo(getWordCount("a  b") SPC getWordCount("a b ") SPC getWordCount(" ") SPC getWordCount(""));
echo("[" @ getWord("a  b", 1) @ "][" @ getWord("a b c", 2) @ "][" @ getWord("a b c", 3) @ "][" @ getWord("a b c", -1) @ "]");
echo("[" @ getWords("a b c d", 1, 2) @ "][" @ getWords("a b c d", 1) @ "][" @ getWords("a b c d", 2, 1) @ "]");
echo("[" @ setWord("", 2, "x") @ "][" @ setWord("a b c", 1, "x") @ "]");
echo("[" @ setWord("a b", -1, "x") @ "]");
echo("[" @ removeWord("a b c", 2) @ "][" @ removeWord("a b c", 0) @ "][" @ removeWord("a b c", 5) @ "]");
%fields = "one two" TAB "three" NL "four";
echo(getFieldCount(%fields) SPC getField(%fields, 0) SPC getField(%fields, 2));
echo(getRecordCount(%fields) SPC getRecord(%fields, 1));
echo(strlen(setField("", 2, "x")) SPC strlen(setRecord("", 3, "x")));
// Padding goes as far as the index asks.
echo(strlen(setWord("", 70000, "x")) SPC strlen(setField("a", 70000, "x")) SPC getWordCount(setWord("", 70000, "x")));
echo(removeField("a" TAB "b" TAB "c", 1) $= ("a" TAB "c"));
echo(getRecords("r0" NL "r1" NL "r2", 1) $= ("r1" NL "r2"));

function splitList(%list)
{
   while (%list !$= "")
   {
      %list = nextToken(%list, "item", ",");
      echo("item: " @ %item);
   }
}
splitList("red,green,,blue,");
