#pragma once
// `korvo3-host ui`: opens the rollouts of a new instance of a class, or of an object of a scene, headless; runs a
// script of user actions on them (UiScript.h); writes a picture of each rollout and the object's parameter values.
//
//   korvo3-host ui CLASS|OBJECT [--scene S] [--script ACTIONS.json] --out DIR [--plugins DIR]
//
// CLASS is a class's internal or shown name. With --scene, OBJECT names an object of the scene: "material:NAME"
// or "map:NAME" (a material or map by name), "node:NAME" (the node's material), "modifier:NODE" or
// "modifier:NODE:N" (the node's modifier N, counted from 0 in the order they apply, as the scene lists them),
// "effect:N" and "element:N" (the render effect or element N of the scene's lists, counted from 0).
//
// DIR receives rollout_NN_TITLE.png for each rollout in panel order, NAME_rollout_NN_TITLE.png for each picture
// a script asked for, and values.json: the object's class and name, its blocks' parameter values at the host's
// time (angles in degrees, references by name, tables as arrays) and the rollouts' titles, files, open states and
// controls (id, kind and caption of each that a script can name).
// Nothing is written when the command line, the scene or the script is wrong or an action fails; the exit code is
// then 2 (command line) or 1.

#include <string>

#include "host/sdk/Interval.h"

class ClassDirectory;
class ReferenceTarget;

// defaultPluginDir: the plug-in folder read without --plugins (none when it does not exist).
int UiCommand(int argc, char** argv, const char* defaultPluginDir);

// The object's parameter values as the JSON text of values.json's "object" entry.
std::string ParameterValuesJson(ReferenceTarget* obj, const ClassDirectory& directory, TimeValue t);
