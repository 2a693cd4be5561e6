// String functions, with the ends of their ranges.
echo(strlen("") SPC strlen("hello"));
echo(strcmp("a", "b") SPC strcmp("b", "a") SPC strcmp("x", "x") SPC stricmp("ABC", "abc"));
echo(strstr("hello", "ll") SPC strstr("hello", "z"));
echo(strpos("abcabc", "c") SPC strpos("abcabc", "c", 3) SPC strpos("abc", "c", -1));
echo("[" @ ltrim("  a b  ") @ "][" @ rtrim("  a b  ") @ "][" @ trim("\t a b \n") @ "]");
echo(stripChars("-a-b-", "-") SPC strlwr("MiXeD") SPC strupr("MiXeD"));
echo("[" @ strchr("hello", "l") @ "][" @ strchr("hello", "q") @ "]");
echo(strreplace("one two one", "one", "1") SPC strreplace("abc", "", "x"));
echo("[" @ getSubStr("hello", 1, 3) @ "][" @ getSubStr("hello", 3, 100) @ "][" @ getSubStr("hello", 9, 1) @ "]");
echo("[" @ getSubStr("hello", -1, 2) @ "]");
echo("[" @ stripTrailingSpaces("name_ _ ") @ "]");
echo(expandEscape("tab\there \"quoted\" \\"));
echo(collapseEscape("a\\tb") $= "a\tb");
echo(firstWord("first second third") @ "|" @ restWords("first second third"));
