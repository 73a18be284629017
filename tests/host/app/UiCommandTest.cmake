# `korvo3-host ui` with the real plug-in: the toon material's rollouts as pictures and its values; a script's
# actions reach the parameters, a rollout out of sight opens, the brush editor is reached and pictured; a scene's
# object by its path; a wrong command line, an unknown class, a bad script and an action that cannot be done fail
# with their own exit codes, say why, and write nothing; values.json lists the controls' ids; an id two rollouts
# hold, an answer no action used, a folder that cannot be made and mistyped names are errors that say what to do.
# Run with -DHOST=<korvo3-host> -DPLUGIN_DIR=<folder of Korvo3.dlt> -DWORK_DIR=<a scratch folder>.

include(${CMAKE_CURRENT_LIST_DIR}/HostCommand.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# A new toon material: one picture per rollout, in panel order, and its values.
run_host(0 ui Korvo3_Material --out ${WORK_DIR}/toon --plugins ${PLUGIN_DIR})
expect("${out}" "rollout_00_Basic_Parameters.png\n[^\n]*rollout_01_Gradations.png\n[^\n]*rollout_02_Zone.png\n[^\n]*rollout_03_Version.png\n[^\n]*values.json\n$"
       "stdout of the toon material")
file(READ ${WORK_DIR}/toon/values.json values)
expect("${values}" "\"class\": \"Korvo 3 Material\"" "values.json")
expect("${values}" "\"shade\": 0.0" "values.json")
expect("${values}" "\"title\": \"Basic Parameters\"" "values.json")

# A script: the shade spinner, the bump check box, a picture on the way, an undo of the check box.
file(WRITE ${WORK_DIR}/edit.json [=[
[{"action": "spinner", "control": 1045, "value": 40},
 {"action": "click", "control": 1037, "rollout": "Basic Parameters"},
 {"action": "picture", "name": "bump on"},
 {"action": "click", "control": 1049, "rollout": "Basic Parameters"},
 {"action": "undo"}]
]=])
run_host(0 ui Korvo3_Material --script ${WORK_DIR}/edit.json --out ${WORK_DIR}/edited --plugins ${PLUGIN_DIR})
file(READ ${WORK_DIR}/edited/values.json values)
expect("${values}" "\"shade\": 40.0" "values after the script")
expect("${values}" "\"bumpEnable\": true" "values after the script")
expect("${values}" "\"hiMapchEnable\": false" "values after the undo")
if(NOT EXISTS ${WORK_DIR}/edited/bump_on_rollout_00_Basic_Parameters.png)
  message(FATAL_ERROR "the picture the script asked for is missing")
endif()

# An object of a scene, by its path.
file(WRITE ${WORK_DIR}/scene.json [=[
{"materials": [{"name": "Red", "class": "StdMat", "params": {"diffuse": [1, 0, 0]}},
               {"name": "Ink", "class": "Korvo3_Material"}],
 "nodes": [{"name": "Ball", "object": {"class": "Sphere"}, "material": "Ink"}]}
]=])
run_host(0 ui node:Ball --scene ${WORK_DIR}/scene.json --out ${WORK_DIR}/ball --plugins ${PLUGIN_DIR})
file(READ ${WORK_DIR}/ball/values.json values)
expect("${values}" "\"name\": \"Ink \\(Korvo 3\\)\"" "the node's material")
run_host(0 ui material:Red --scene ${WORK_DIR}/scene.json --out ${WORK_DIR}/red --plugins ${PLUGIN_DIR})
expect("${out}" "rollout_00_Standard.png" "a class without rollouts of its own gets a titled panel")

# What fails writes nothing.
file(WRITE ${WORK_DIR}/unknown.json [=[[{"action": "tickle", "control": 1}]]=])
run_host(1 ui Korvo3_Material --script ${WORK_DIR}/unknown.json --out ${WORK_DIR}/bad1 --plugins ${PLUGIN_DIR})
expect("${err}" "action 1: unknown action \"tickle\"" "stderr of an unknown action")
file(WRITE ${WORK_DIR}/missing.json [=[[{"action": "click", "control": 1037, "rollout": "Basic Parameters"}, {"action": "click", "control": 9999}]]=])
run_host(1 ui Korvo3_Material --script ${WORK_DIR}/missing.json --out ${WORK_DIR}/bad2 --plugins ${PLUGIN_DIR})
expect("${err}" "action 2 \\(click\\): no control 9999" "stderr of a missing control")
run_host(1 ui NoSuchClass --out ${WORK_DIR}/bad3 --plugins ${PLUGIN_DIR})
expect("${err}" "no class \"NoSuchClass\"" "stderr of an unknown class")
run_host(1 ui material:Blue --scene ${WORK_DIR}/scene.json --out ${WORK_DIR}/bad4 --plugins ${PLUGIN_DIR})
expect("${err}" "no material \"Blue\"" "stderr of an unknown object")
run_host(2 ui Korvo3_Material --plugins ${PLUGIN_DIR})
expect("${err}" "no output folder" "stderr without --out")
run_host(2 ui node:Ball --out ${WORK_DIR}/bad5)
expect("${err}" "needs --scene" "stderr of an object without a scene")
foreach(dir bad1 bad2 bad3 bad4 bad5)
  if(EXISTS ${WORK_DIR}/${dir})
    message(FATAL_ERROR "a failed command wrote ${dir}")
  endif()
endforeach()

# A rollout below others that are open is scrolled into sight before its title bar is clicked, and opens.
file(WRITE ${WORK_DIR}/version.json [=[[{"action": "rollout", "title": "Version", "open": true}]]=])
run_host(0 ui Korvo3_Material --script ${WORK_DIR}/version.json --out ${WORK_DIR}/version --plugins ${PLUGIN_DIR})
file(READ ${WORK_DIR}/version/values.json values)
expect("${values}" "\"title\": \"Version\",\n *\"open\": true" "the Version rollout after the script")

# The brush editor a line set's brush button opens: addressed as the window the click opened, edited there,
# written as window_NN_TITLE.png and listed in values.json; a picture action writes it too.
file(WRITE ${WORK_DIR}/brush.json [=[
[{"action": "click", "control": 1043},
 {"action": "click", "control": 1072, "rollout": "Line"},
 {"action": "spinner", "control": 1116, "value": 0.5, "window": "@last", "rollout": "Brush Editor"},
 {"action": "picture", "name": "edited"}]
]=])
run_host(0 ui Korvo3_Line --script ${WORK_DIR}/brush.json --out ${WORK_DIR}/brush --plugins ${PLUGIN_DIR})
expect("${out}" "window_00_Brush_Settings_1___BRUSH_DETAILS_1.png" "stdout with the brush editor")
expect("${out}" "edited_window_00_Brush_Settings_1___BRUSH_DETAILS_1.png" "stdout with the brush editor")
file(READ ${WORK_DIR}/brush/values.json values)
expect("${values}" "\"windows\": \\[\n *{\n *\"title\": \"Brush Settings#1 / BRUSH DETAILS#1\"" "values.json's windows")

# A window that is not open, and a modal dialog's actions that cannot be done, fail and write nothing.
file(WRITE ${WORK_DIR}/nowindow.json [=[[{"action": "click", "control": 1, "window": "Nothing Here"}]]=])
run_host(1 ui Korvo3_Line --script ${WORK_DIR}/nowindow.json --out ${WORK_DIR}/bad6 --plugins ${PLUGIN_DIR})
expect("${err}" "action 1 \\(click\\): no open window \"Nothing Here\"" "stderr of a window that is not open")
file(WRITE ${WORK_DIR}/baddialog.json [=[[{"action": "dialog", "do": [{"action": "click"}]}]]=])
run_host(1 ui Korvo3_Line --script ${WORK_DIR}/baddialog.json --out ${WORK_DIR}/bad7 --plugins ${PLUGIN_DIR})
expect("${err}" "action 1 \\(dialog\\): action 1 \\(click\\): \"control\" is missing" "stderr of a wrong dialog answer")
foreach(dir bad6 bad7)
  if(EXISTS ${WORK_DIR}/${dir})
    message(FATAL_ERROR "a failed command wrote ${dir}")
  endif()
endforeach()

# A class edited only inside its owner's rollouts, opened alone: no pictures, and it says so.
run_host(0 ui Korvo3_LineSet --out ${WORK_DIR}/lineset --plugins ${PLUGIN_DIR})
expect("${err}" "\"Korvo 3 Lineset\" shows no rollouts of its own: a user edits it inside the rollouts of the object that holds it"
       "stderr of a line set opened alone")
file(READ ${WORK_DIR}/lineset/values.json values)
expect("${values}" "\"note\": \"\\\\\"Korvo 3 Lineset\\\\\" shows no rollouts of its own" "values.json's note")
expect("${values}" "\"rollouts\": \\[\\]" "values.json's rollouts")

# values.json lists each rollout's controls with their ids, kinds and captions: the ids a script names.
file(READ ${WORK_DIR}/toon/values.json values)
expect("${values}" "\"title\": \"Basic Parameters\",[^]]*\"controls\": \\[[^]]*{\n *\"id\": 1045,\n *\"kind\": \"spinner\"" "values.json's controls")
run_host(0 ui Korvo3_Line --out ${WORK_DIR}/line --plugins ${PLUGIN_DIR})
file(READ ${WORK_DIR}/line/values.json values)
expect("${values}" "{\n *\"id\": 1043,\n *\"kind\": \"button\",\n *\"caption\": \"Add\"\n *}" "values.json's controls of the line effect")

# Hardening: an id that two rollouts hold needs the rollout; an answer nothing used is an error; text from the
# script prints escaped; a folder that cannot be made says why; unknown names and options come with the nearest.
file(WRITE ${WORK_DIR}/ambiguous.json [=[[{"action": "click", "control": 1037}]]=])
file(WRITE ${WORK_DIR}/unused.json [=[[{"action": "spinner", "control": 1045, "value": 40}, {"action": "menu", "choose": "Copy"}, {"action": "click", "control": 1037, "rollout": "Basic Parameters"}]]=])
file(WRITE ${WORK_DIR}/escape.json "[{\"action\": \"click\", \"control\": 1, \"window\": \"a\\u001b[2Jb\"}]")
file(WRITE ${WORK_DIR}/afile "")
set(bad8 --script ${WORK_DIR}/ambiguous.json)
set(bad9 --script ${WORK_DIR}/unused.json)
set(bad10 --script ${WORK_DIR}/escape.json)
foreach(case "bad8|action 1 \\(click\\): control 1037 is in several rollouts \\(\"Basic Parameters\" and \"Zone\"\\): name the one meant with \"rollout\""
             "bad9|action 2 \\(menu\\): its answer was not used: no pop-up menu opened after it"
             "bad10|action 1 \\(click\\): no open window \"a\\\\x1B\\[2Jb\"")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 dir)
  list(GET case 1 message)
  run_host(1 ui Korvo3_Material ${${dir}} --out ${WORK_DIR}/${dir} --plugins ${PLUGIN_DIR})
  expect("${err}" "${message}" "stderr of ${dir}")
endforeach()
string(ASCII 27 escape)
string(FIND "${err}" "${escape}" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "a control character from the script reached the terminal:\n${err}")
endif()
run_host(1 ui Korvo3_Material --out ${WORK_DIR}/afile/out --plugins ${PLUGIN_DIR})
expect("${err}" "cannot make the output folder [^\n]*afile/out: [^\n]*afile is in the way: it is not a folder" "stderr of a file in the way")
run_host(1 ui Korvo3_Materal --out ${WORK_DIR}/bad11 --plugins ${PLUGIN_DIR})
expect("${err}" "no class \"Korvo3_Materal\"; did you mean \"Korvo3_Material\"" "stderr of a mistyped class")
run_host(1 ui material:Rde --scene ${WORK_DIR}/scene.json --out ${WORK_DIR}/bad12 --plugins ${PLUGIN_DIR})
expect("${err}" "the scene has no material \"Rde\"; did you mean \"Red\"\\?" "stderr of a mistyped material")
run_host(1 ui node:Bal --scene ${WORK_DIR}/scene.json --out ${WORK_DIR}/bad13 --plugins ${PLUGIN_DIR})
expect("${err}" "the scene has no node \"Bal\"; did you mean \"Ball\"\\?" "stderr of a mistyped node")
run_host(1 ui materal:Red --scene ${WORK_DIR}/scene.json --out ${WORK_DIR}/bad14 --plugins ${PLUGIN_DIR})
expect("${err}" "unknown kind of object \"materal\"[^\n]*; did you mean \"material\"\\?" "stderr of a mistyped kind")
run_host(2 ui Korvo3_Material --sript ${WORK_DIR}/edit.json --out ${WORK_DIR}/bad15)
expect("${err}" "unknown option: --sript; did you mean \"--script\"\\?" "stderr of a mistyped option")
file(WRITE ${WORK_DIR}/clik.json [=[[{"action": "clik", "control": 1045}]]=])
run_host(1 ui Korvo3_Material --script ${WORK_DIR}/clik.json --out ${WORK_DIR}/bad16 --plugins ${PLUGIN_DIR})
expect("${err}" "action 1: unknown action \"clik\"; did you mean \"click\"" "stderr of a mistyped action")
file(WRITE ${WORK_DIR}/title.json [=[[{"action": "rollout", "title": "Versoin", "open": true}]]=])
run_host(1 ui Korvo3_Material --script ${WORK_DIR}/title.json --out ${WORK_DIR}/bad17 --plugins ${PLUGIN_DIR})
expect("${err}" "action 1 \\(rollout\\): no rollout \"Versoin\"; did you mean \"Version\"\\?" "stderr of a mistyped rollout")
foreach(dir bad8 bad9 bad10 afile/out bad11 bad12 bad13 bad14 bad15 bad16 bad17)
  if(EXISTS ${WORK_DIR}/${dir})
    message(FATAL_ERROR "a failed command wrote ${dir}")
  endif()
endforeach()
