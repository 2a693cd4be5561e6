// The precompiled test header's own target needs a source; see testPch.h.
