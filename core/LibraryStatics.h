#pragma once
// Construction and teardown of the library's static objects, in the fixed order of the library's start-up
// (stores and descriptors of the material first, the class list before the class descriptors, ...). The library
// calls ConstructLibraryStatics from its load-time constructor and DestroyLibraryStatics when it unloads; test
// executables call them from their main, after setting up the settings folder and the host core.

#include <string>
#include <vector>

void ConstructLibraryStatics();
// Destroys every constructed static, last built first. Safe to call when nothing is built.
void DestroyLibraryStatics();

// While a trace is set, construction appends each static's name and teardown appends "~" and the name.
void SetLibraryStaticsTrace(std::vector<std::string>* trace);
