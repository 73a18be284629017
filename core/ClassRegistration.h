#pragma once
// The process-wide class list that the library's exports hand to the host, and its one-time registration.

class ClassDesc;

// Builds the empty class list (one step of the library's start-up, before the class descriptors).
void ConstructClassList();

// Fills the class list once: the 19 class descriptors in their fixed order, then binds every parameter-block
// descriptor and function-publishing descriptor to its class descriptor, then replaces descriptor defaults by the
// defaults users stored. A second call changes nothing. Always returns 1.
int RegisterClassDescs();

int NumRegisteredClasses();
// The i-th registered descriptor; null outside 0..NumRegisteredClasses()-1.
ClassDesc* RegisteredClassDesc(int i);
