#include "netEventFuzz.h"

// Here, not in the header: a program that holds several of the targets registers the class once.
IMPLEMENT_CONOBJECT(NetFuzzConnection);
