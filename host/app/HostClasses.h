#pragma once
// The host's own classes, registered in the class directory at start-up like a plug-in's, so that scene files
// recreate them the same way.

#include "host/app/ClassDirectory.h"

void RegisterHostClasses(ClassDirectory& directory);
