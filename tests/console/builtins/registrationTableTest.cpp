// The script functions and methods as registered: argument limits (the name counts as one, 0 is no
// bound) and usage texts, character for character.
#include <gtest/gtest.h>

#include <string>

#include "console/core/console.h"
#include "console/core/namespace.h"
#include "core/stringTable.h"

namespace
{
   // One expected registration. A method's counts include the object after the name: getName with
   // 2, 2 takes nothing more, while the global getClipboard with 1, 1 is the name alone. So
   // setClipboard and getName both have 2, 2, though the first takes a text and the second takes
   // no parameter of its own.
   struct Registration
   {
      const char* className; ///< null: a global function
      // The bare name, without class or namespace. It is turned into a string table entry before
      // the lookup, so the literal here serves only as the source text for that and for the trace
      // of a failure.
      const char* name;
      // The smallest accepted count. For getSubStr it is 4: the name, str, start and numChars. For
      // SimObject save it is 3: the name, the object and the file name, with selectedOnly left
      // out.
      S32 minArgs;
      // Where it is not 0, maxArgs - minArgs is the number of optional arguments: strpos with 3, 4
      // has one, the offset, and exec with 2, 4 has two. For schedule, 4, 0 means the name, the
      // object, a time and a command, then as many arguments as the caller likes.
      S32 maxArgs;
      // The full text, with its odd spacing and spelling kept, such as the leading space of
      // isMemberOfClass or the two spaces after "datablocks,". Tidying one here makes the test
      // fail unless the registration changes with it. Long texts are split into adjacent literals,
      // which the compiler joins without adding anything, so a space at a split has to stand
      // inside one of the two pieces.
      const char* usage;
   };

   // Each row is looked up by itself, so the order has no effect and a row given twice is merely
   // checked twice. The check runs from this table to the registrations and not back: a function
   // registered without a row here goes unnoticed, so a new one needs its row added by hand. A
   // changed limit or usage text has to be changed in both places.
   const Registration Registrations[] = {
      { nullptr, "getClipboard", 1, 1, "Get text from the clipboard." },
      { nullptr, "setClipboard", 2, 2, "(string text)Set the system clipboard." },
      { "SimObject", "save", 3, 4, "obj.save(fileName, <selectedOnly>)" },
      { "SimObject", "setName", 3, 3, "obj.setName(newName)" },
      { "SimObject", "getName", 2, 2, "obj.getName()" },
      { "SimObject", "getClassName", 2, 2, "obj.getClassName()" },
      { "SimObject", "getFieldValue", 3, 3, "obj.getFieldValue(fieldName);" },
      { "SimObject", "setFieldValue", 4, 4, "obj.setFieldValue(fieldName,value);" },
      { "SimObject", "setInternalName", 3, 3, "string InternalName" },
      { "SimObject", "getInternalName", 2, 2, "getInternalName returns the objects internal name" },
      { "SimObject", "dumpClassHierarchy", 2, 2, "obj.dumpClassHierarchy()" },
      { "SimObject", "isMemberOfClass", 3, 3,
        " isMemberOfClass(string classname) -- returns true if this object is a member of the specified class" },
      { "SimObject", "getId", 2, 2, "obj.getId()" },
      { "SimObject", "getGroup", 2, 2, "obj.getGroup()" },
      { "SimObject", "delete", 2, 2, "obj.delete()" },
      { "SimObject", "schedule", 4, 0, "object.schedule(time, command, <arg1...argN>);" },
      { "SimObject", "getDynamicFieldCount", 2, 2, "obj.getDynamicFieldCount()" },
      { "SimObject", "getDynamicField", 3, 3, "obj.getDynamicField(index)" },
      { "SimObject", "dump", 2, 2, "obj.dump()" },
      { "SimObject", "getType", 2, 2, "obj.getType()" },
      { "SimObject", "isMethod", 3, 3, "obj.isMethod(string method name)" },
      { "SimObject", "isChildOfGroup", 3, 3,
        " returns true, if we are in the specified simgroup - or a subgroup thereof" },
      { "SimSet", "listObjects", 2, 2, "set.listObjects();" },
      { "SimSet", "add", 3, 0, "set.add(obj1,...)" },
      { "SimSet", "remove", 3, 0, "set.remove(obj1,...)" },
      { "SimSet", "clear", 2, 2, "set.clear()" },
      { "SimSet", "reorderChild", 4, 4,
        " (child1, child2) uses simset reorder to push child 1 before child 2 - both must already be child controls of "
        "this control" },
      { "SimSet", "getCount", 2, 2, "set.getCount()" },
      { "SimSet", "getObject", 3, 3, "set.getObject(objIndex)" },
      { "SimSet", "isMember", 3, 3, "set.isMember(object)" },
      { "SimSet", "bringToFront", 3, 3, "set.bringToFront(object)" },
      { "SimSet", "pushToBack", 3, 3, "set.pushToBack(object)" },
      { "SimSet", "reorder", 4, 4, "set.reorder(obj1, obj2)" },
      { "SimGroup", "findObjectByInternalName", 3, 4, "string InternalName" },
      { nullptr, "nameToID", 2, 2, "nameToID(object)" },
      { nullptr, "isObject", 2, 2, "isObject(object)" },
      { nullptr, "cancel", 2, 2, "cancel(eventId)" },
      { nullptr, "isEventPending", 2, 2, "isEventPending(%scheduleId);" },
      { nullptr, "getEventTimeLeft", 2, 2,
        "getEventTimeLeft(scheduleId) Get the time left in ms until this event will trigger." },
      { nullptr, "getScheduleDuration", 2, 2, "getScheduleDuration(%scheduleId);" },
      { nullptr, "getTimeSinceStart", 2, 2, "getTimeSinceStart(%scheduleId);" },
      { nullptr, "expandFilename", 2, 2, "(string filename)" },
      { nullptr, "strcmp", 3, 3, "(string one, string two)Case sensitive string compare." },
      { nullptr, "stricmp", 3, 3, "(string one, string two)Case insensitive string compare." },
      { nullptr, "strlen", 2, 2, "(string str)Calculate the length of a string in characters." },
      { nullptr, "strstr", 3, 3,
        "(string one, string two) Returns the start of the sub string two in one or -1 if not found." },
      { nullptr, "strpos", 3, 4,
        "(string hay, string needle, int offset=0) Find needle in hay, starting offset bytes in." },
      { nullptr, "ltrim", 2, 2, "(string value)" },
      { nullptr, "rtrim", 2, 2, "(string value)" },
      { nullptr, "trim", 2, 2, "(string)" },
      { nullptr, "stripChars", 3, 3, "(string value, string chars) Remove all the characters in chars from value." },
      { nullptr, "stripColorCodes", 2, 2, "(stringtoStrip) - remove KavrelML color codes from the string." },
      { nullptr, "strlwr", 2, 2, "(string) Convert string to lower case." },
      { nullptr, "strupr", 2, 2, "(string) Convert string to upper case." },
      { nullptr, "strchr", 3, 3, "(string,char)" },
      { nullptr, "strreplace", 4, 4, "(string source, string from, string to)" },
      { nullptr, "getSubStr", 4, 4,
        "getSubStr(string str, int start, int numChars) Returns the substring of str, starting at start, and "
        "continuing to either the end of the string, or numChars characters, whichever comes first." },
      { nullptr, "stripTrailingSpaces", 2, 2, "stripTrailingSpaces( string )" },
      { nullptr, "firstWord", 2, 2, "firstWord(text)" },
      { nullptr, "restWords", 2, 2, "restWords(text)" },
      { nullptr, "NextToken", 4, 4, "nextToken(str,token,delim)" },
      { nullptr, "detag", 2, 2, "detag(textTagString)" },
      { nullptr, "getTag", 2, 2, "getTag(textTagString)" },
      { nullptr, "echo", 2, 0, "echo(text [, ... ])" },
      { nullptr, "warn", 2, 0, "warn(text [, ... ])" },
      { nullptr, "error", 2, 0, "error(text [, ... ])" },
      { nullptr, "expandEscape", 2, 2, "expandEscape(text)" },
      { nullptr, "collapseEscape", 2, 2, "collapseEscape(text)" },
      { nullptr, "setLogMode", 2, 2, "setLogMode(mode);" },
      { nullptr, "setEchoFileLoads", 2, 2, "setEchoFileLoads(bool);" },
      { nullptr, "quitWithErrorMessage", 2, 2,
        "quitWithErrorMessage(msg) - Quit, showing the provided error message. This is equivalent to an AssertISV." },
      { nullptr, "gotoWebPage", 2, 2, "( address ) - Open a URL in the user's favorite web browser." },
      { nullptr, "restartInstance", 1, 1, "restartInstance()" },
      { nullptr, "call", 2, 0, "call(funcName [,args ...])" },
      { nullptr, "compile", 2, 2, "compile(fileName)" },
      { nullptr, "exec", 2, 4, "exec(fileName [, nocalls [,journalScript]])" },
      { nullptr, "eval", 2, 2, "eval(consoleString)" },
      { nullptr, "getVariable", 2, 2, "(string varName)" },
      { nullptr, "isFunction", 2, 2, "(string funcName)" },
      { nullptr, "export", 2, 4, "export(searchString [, fileName [,append]])" },
      { nullptr, "deleteVariables", 2, 2, "deleteVariables(wildCard)" },
      { nullptr, "trace", 2, 2, "trace(bool)" },
      { nullptr, "deactivateDirectInput", 1, 1,
        "Deactivate input. (ie, ungrab the mouse so the user can do other things." },
      { nullptr, "activateDirectInput", 1, 1,
        "Activate input. (ie, grab the mouse again so the user can play our game." },
      { nullptr, "findFirstFile", 2, 2,
        "(string pattern) Returns the first file in the directory system matching the given pattern." },
      { nullptr, "findNextFile", 2, 2,
        "(string pattern) Returns the next file matching a search begun in findFirstFile." },
      { nullptr, "getFileCount", 2, 2,
        "(string pattern)returns the number of files in the directory tree that match the given pattern" },
      { nullptr, "findFirstFileMultiExpr", 2, 2,
        "(string pattern) Returns the first file in the directory system matching the given pattern." },
      { nullptr, "findNextFileMultiExpr", 2, 2,
        "(string pattern) Returns the next file matching a search begun in findFirstFile." },
      { nullptr, "getFileCountMultiExpr", 2, 2,
        "(string pattern)returns the number of files in the directory tree that match the given pattern" },
      { nullptr, "getFileCRC", 2, 2, "getFileCRC(filename)" },
      { nullptr, "isFile", 2, 2, "isFile(fileName)" },
      { nullptr, "isWriteableFileName", 2, 2, "isWriteableFileName(fileName)" },
      { nullptr, "fileExt", 2, 2, "fileExt(fileName)" },
      { nullptr, "fileBase", 2, 2, "fileBase(fileName)" },
      { nullptr, "fileName", 2, 2, "fileName(filePathName)" },
      { nullptr, "filePath", 2, 2, "filePath(fileName)" },
      { nullptr, "pathCopy", 3, 4, "pathCopy(fromFile, toFile [, nooverwrite = true])" },
      { nullptr, "getDirectoryList", 2, 3, "getDirectoryList(%path, %depth)" },
      { nullptr, "fileSize", 2, 2, "fileSize(fileName) returns filesize or -1 if no file" },
      { nullptr, "getWorkingDirectory", 1, 1, "getWorkingDirectory()" },
      { nullptr, "getExecutableName", 1, 1, "getExecutableName()" },
      { nullptr, "createPath", 2, 2,
        "createPath(\"file name or path name\");  creates the path or path to the file name" },
      { nullptr, "fileDelete", 2, 2, "fileDelete('path')" },
      { nullptr, "deleteDataBlocks", 1, 1,
        "Delete all the datablocks we've downloaded. This is usually done in preparation of downloading a new set of "
        "datablocks,  such as occurs on a mission change, but it's also good post-mission cleanup." },
      { "ConsoleLogger", "attach", 2, 2, "() Attaches this object to the console and begins logging" },
      { "ConsoleLogger", "detach", 2, 2, "() Detaches this object from the console and stops logging" },
      { nullptr, "cls", 1, 1, "Clear the screen." },
      { nullptr, "backtrace", 1, 1, "Print the call stack." },
      { nullptr, "isPackage", 2, 2, "isPackage(packageName)" },
      { nullptr, "activatePackage", 2, 2, "activatePackage(packageName)" },
      { nullptr, "deactivatePackage", 2, 2, "deactivatePackage(packageName)" },
      { nullptr, "dumpConsoleClasses", 1, 1, "() dumps all declared console classes to the console." },
      { nullptr, "dumpConsoleFunctions", 1, 1, "() dumps all declared console functions to the console." },
      { "FileObject", "openForRead", 3, 3, "(string filename)" },
      { "FileObject", "openForWrite", 3, 3, "(string filename)" },
      { "FileObject", "openForAppend", 3, 3, "(string filename)" },
      { "FileObject", "isEOF", 2, 2, "Are we at the end of the file?" },
      { "FileObject", "readLine", 2, 2, "Read a line from the file." },
      { "FileObject", "writeLine", 3, 3, "(string text)Write a line to the file, if it was opened for writing." },
      { "FileObject", "close", 2, 2, "Close the file." },
      { "FileObject", "writeObject", 3, 4, "FileObject.writeObject(SimObject, object prepend)" },
      { nullptr, "getWord", 3, 3, "(string text, int index)" },
      { nullptr, "getWords", 3, 4, "(string text, int index, int endIndex=INF)" },
      { nullptr, "setWord", 4, 4, "newText = setWord(text, index, replace)" },
      { nullptr, "removeWord", 3, 3, "newText = removeWord(text, index)" },
      { nullptr, "getWordCount", 2, 2, "getWordCount(text)" },
      { nullptr, "getField", 3, 3, "getField(text, index)" },
      { nullptr, "getFields", 3, 4, "getFields(text, index [,endIndex])" },
      { nullptr, "setField", 4, 4, "newText = setField(text, index, replace)" },
      { nullptr, "removeField", 3, 3, "newText = removeField(text, index)" },
      { nullptr, "getFieldCount", 2, 2, "getFieldCount(text)" },
      { nullptr, "getRecord", 3, 3, "getRecord(text, index)" },
      { nullptr, "getRecords", 3, 4, "getRecords(text, index [,endIndex])" },
      { nullptr, "setRecord", 4, 4, "newText = setRecord(text, index, replace)" },
      { nullptr, "removeRecord", 3, 3, "newText = removeRecord(text, index)" },
      { nullptr, "getRecordCount", 2, 2, "getRecordCount(text)" },
      { nullptr, "telnetSetParameters", 4, 5,
        "(int port, string consolePass, string listenPass)Initialize and open the telnet console.\n\n@param port       "
        " Port to listen on for console connections (0 will shut down listening).\n@param consolePass Password for "
        "read/write access to console.\n@param listenPass  Password for read access to console.@param remoteEcho  "
        "[optional] Enable echoing back to the client, off by default." },
      { nullptr, "dbgSetParameters", 3, 4,
        "(int port, string password, bool waitForClient)Open a debug server port on the specified port, requiring the "
        "specified password, and optionally waiting for the debug client to connect." },
      { nullptr, "dbgIsConnected", 1, 1,
        "()Returns true if a script debugging client is connected else return false." },
      { nullptr, "dbgDisconnect", 1, 1, "()Forcibly disconnects any attached script debugging client." },
      // Not one of the program's own texts: the large-file read the game's preferences reader needs.
      { "FileObject", "openForReadLarge", 3, 3,
        "(string filename) As openForRead; a file larger than the load limit is read a window at a time." },
   };
}

// Goes from a row to its namespace, from there to the entry of the function, and compares the
// entry's two limits and usage text with the row. Nothing is called, so the functions behind the
// entries may quit, delete or open ports without harm to the run. The test registers nothing
// itself and therefore relies on the registrations being in place before it starts.
TEST(RegistrationTable, LimitsAndUsageTextsAreAsRegistered)
{
   // The two kinds of check act differently on the loop. A wrong limit or text is an EXPECT, so
   // the remaining rows are still compared and one run lists all such differences. A missing
   // namespace or entry is an ASSERT, which leaves the whole test, so the rows after it are not
   // looked at until that one is mended.
   for (const Registration& r : Registrations)
   {
      // All rows share the same check lines, so without this a failure would not say which
      // function it is about. The trace lasts until the end of the round and reads "SimSet::add"
      // for a method and "::echo" for a global function. The std::string at the front is needed
      // because two char pointers cannot be joined with +, and the choice before it keeps a null
      // className out of its constructor.
      SCOPED_TRACE(std::string(r.className ? r.className : "") + "::" + r.name);
      // A null className selects the global namespace and must not reach insert() as a text. For a
      // method, the class name is first made a string table entry, and the namespace is found by
      // that entry.
      Namespace* ns = r.className ? Namespace::find(gStringTable->insert(r.className)) : Namespace::global();
      // Checked before ns is used in the next step; going on with a null pointer would crash the
      // test program instead of reporting the row.
      ASSERT_NE(ns, nullptr);
      // The name is handed over as the string table's entry, like the class name above, and not as
      // the literal from the row.
      Namespace::Entry* entry = ns->lookup(gStringTable->insert(r.name));
      // A function that was renamed, or moved to another class, without its row being changed
      // stops here. The entry is read in the three checks below, so this one has to be fatal.
      ASSERT_NE(entry, nullptr);
      // The raw count is compared, with the name included: strlen is expected as 2, not as its
      // single parameter.
      EXPECT_EQ(entry->mMinArgs, r.minArgs);
      // The 0 for "no bound" is compared as a plain number too. An entry for echo with a large
      // maximum in place of 0 would fail here, even if no script ever came near that limit.
      EXPECT_EQ(entry->mMaxArgs, r.maxArgs);
      // Compares the characters; EXPECT_EQ would compare two pointers, which differ even when the
      // texts agree. An entry whose usage is null fails against a row's text without being read
      // through. Case counts as well: the row NextToken expects a usage that begins with a small
      // n.
      EXPECT_STREQ(entry->mUsage, r.usage);
   }
}
