# What `korvo3-host` tells a user who does not know the names yet: `params` shows a new object's defaults, the
# objects inside it that scenes reach by path and the functions it publishes; every unknown name (of a material,
# node, map, camera, function, interface, class, option) comes with the nearest known ones; messages say what a
# call takes and how long a table is, stay short whatever the scene holds, and keep every byte of a file's line;
# a plug-in folder without modules says so; on a terminal every step of a render shows.
# Run with -DHOST=<korvo3-host> -DWORK_DIR=<a scratch folder> -DPLUGIN_DIR=<the folder holding Korvo3.dlt>.

include(${CMAKE_CURRENT_LIST_DIR}/HostCommand.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# `params`: sub-objects by number, reference paths, functions with their argument types, a new object's tables.
run_host(0 params Korvo3_LineSet --plugins ${PLUGIN_DIR})
expect("${out}" "\nsub\\[10\\]\\.\\* +Korvo3_Brush +sub-object \"Brush Settings#1\"\n" "params of a line set")
run_host(0 params Korvo3_Line --plugins ${PLUGIN_DIR})
expect("${out}" "\nKvo3Line\\.setLineset\\(object list linesets\\) +an object's \"calls\"\n" "params of the line effect")
expect("${out}" "\nKvo3Line\\.getLineset\\(int index\\) -> object +an object's \"calls\"\n" "params of the line effect")
run_host(0 params Korvo3_Material --plugins ${PLUGIN_DIR})
expect("${out}" "\nzone +basic +object list +4 x Korvo3_Zone +no\n" "params of the toon material (a new one has 4 zones)")
expect("${out}" "\nextMaterial\\.\\* +Korvo3_MaterialEx +parameter extMaterial\n" "params of the toon material")
expect("${out}" "\nzone\\[0-3\\]\\.\\* +Korvo3_Zone +parameter zone, 4 entries\n" "params of the toon material")
expect("${out}" "\nKvo3Zone\\.setStroke\\(object list strokes\\) +an object's \"calls\" with \"on\": \"zone\\[i\\]\"\n"
       "params of the toon material")
run_host(0 params Korvo3_HelperLineMerge --plugins ${PLUGIN_DIR})
expect("${out}" "\nLineMerge\\.setMergeChoices\\(int [^\n]*the scene's own \"calls\" \\(\"class\": \"Korvo3_HelperLineMerge\"\\)\n"
       "params of the line-merge helper")

# The paths `params` shows work in a scene: the brush of sub[10], a zone's stroke list through "on".
set(camera [=[{"name": "Cam", "object": {"class": "PerspectiveCamera"}, "position": [0, -100, 0], "target": [0, 0, 0]}]=])
set(ball [=[{"name": "Ball", "object": {"class": "Sphere"}, "material": "Toon"}]=])
set(toon [=[{"name": "Toon", "class": "Korvo3_Material", "calls": [{"interface": "Kvo3Zone", "function": "setStroke", "on": "zone[1]", "args": [[{"class": "Korvo3_Stroke"}]]}]}]=])
file(WRITE ${WORK_DIR}/paths.json "{\"render\": {\"width\": 8, \"height\": 8}, \"materials\": [${toon}], \"nodes\": [${camera}, ${ball}]}")
run_host(0 render ${WORK_DIR}/paths.json --out ${WORK_DIR}/paths --plugins ${PLUGIN_DIR})

# A name that is not known comes with the nearest known ones, whatever kind of name it is.
# (Scenes hold brackets, which CMake lists do not split at: each case is a call.)
function(expect_near kind scene message)
  file(WRITE ${WORK_DIR}/near-${kind}.json "${scene}")
  run_host(1 render ${WORK_DIR}/near-${kind}.json --out ${WORK_DIR}/not-made --plugins ${PLUGIN_DIR})
  expect("${err}" "${message}" "stderr of a mistyped ${kind} name")
endfunction()
expect_near(material "{\"materials\": [${toon}], \"nodes\": [{\"name\": \"B\", \"object\": {\"class\": \"Sphere\"}, \"material\": \"Ton\"}]}"
            "no material \"Ton\"; did you mean \"Toon\"\\?")
expect_near(map "{\"maps\": [{\"name\": \"Checks\", \"class\": \"CheckerMap\"}], \"materials\": [{\"name\": \"M\", \"class\": \"StdMat\", \"params\": {\"diffuseMap\": \"Cheks\"}}]}"
            "no map \"Cheks\"; did you mean \"Checks\"\\?")
expect_near(node "{\"nodes\": [${camera}, {\"name\": \"Ball\", \"object\": {\"class\": \"Sphere\"}, \"modifiers\": [{\"class\": \"Korvo3_NormalCopyModifier\", \"params\": {\"node\": \"Bal\"}}]}]}"
            "no node \"Bal\"; did you mean \"Ball\"\\?")
expect_near(camera "{\"render\": {\"camera\": \"Camm\"}, \"nodes\": [${camera}]}" "no node \"Camm\"; did you mean \"Cam\"\\?")
expect_near(class "{\"materials\": [{\"name\": \"M\", \"class\": \"MultiMaterial\"}]}"
            "unknown class \"MultiMaterial\"; did you mean \"MultiMtl\"\\?")
expect_near(function "{\"effects\": [{\"class\": \"Korvo3_Line\", \"calls\": [{\"interface\": \"Kvo3Line\", \"function\": \"setLinset\", \"args\": []}]}]}"
            "has no function \"setLinset\"; did you mean \"setLineset\"")
expect_near(interface "{\"effects\": [{\"class\": \"Korvo3_Line\", \"calls\": [{\"interface\": \"Kvo3Lin\", \"function\": \"getLineset\", \"args\": [0]}]}]}"
            "no interface \"Kvo3Lin\"; did you mean \"Kvo3Line\"\\?")
run_host(2 render ${WORK_DIR}/paths.json --sise 8x8 --out ${WORK_DIR}/not-made)
expect("${err}" "unknown option: --sise; did you mean \"--size\"\\?" "stderr of a mistyped option")
run_host(2 render ${WORK_DIR}/paths.json --frames 5-2 --out ${WORK_DIR}/not-made)
expect("${err}" "--frames takes A-B with A <= B, or one frame A, each from -1000000 to 1000000" "stderr of wrong frames")

# Messages say what a call takes and how long a table is.
file(WRITE ${WORK_DIR}/args.json [=[{"effects": [{"class": "Korvo3_Line", "calls": [{"interface": "Kvo3Line", "function": "getLineset", "args": []}]}]}]=])
run_host(1 render ${WORK_DIR}/args.json --out ${WORK_DIR}/not-made --plugins ${PLUGIN_DIR})
expect("${err}" "\"getLineset\" takes 1 argument \\(0 given\\): Kvo3Line\\.getLineset\\(int index\\) -> object" "stderr of a call without its argument")
file(WRITE ${WORK_DIR}/index.json [=[{"materials": [{"name": "Toon", "class": "Korvo3_Material", "params": {"zone[7].color": [1, 0, 0]}}]}]=])
run_host(1 render ${WORK_DIR}/index.json --out ${WORK_DIR}/not-made --plugins ${PLUGIN_DIR})
expect("${err}" "index 7 is past the table's end \\(\"zone\" has 4 entries\\)" "stderr of an index past the end")

# Messages stay short: objects nested thousands deep, a name of a mebibyte; and a NUL in a file's line is shown.
string(REPEAT [=[{"class": "CheckerMap", "params": {"map1": ]=] 3000 open)
string(REPEAT "}}" 3000 close)
file(WRITE ${WORK_DIR}/deep.json "{\"maps\": [{\"name\": \"M\", \"class\": \"CheckerMap\", \"params\": {\"map1\": ${open}null${close}}}]}")
execute_process(COMMAND sh -c "printf '{\"nodes\": [{\"name\": \"'; head -c 1048576 /dev/zero | tr '\\000' x; printf '\", \"object\": {\"class\": \"Nothing\"}}]}'"
                OUTPUT_FILE ${WORK_DIR}/bigname.json)
execute_process(COMMAND printf "v 0 0 0\\nv 1 0 0\\nv 0 1 a\\000b\\nf 1 2 3\\n" OUTPUT_FILE ${WORK_DIR}/nul.obj)
file(WRITE ${WORK_DIR}/nul.json [=[{"nodes": [{"name": "M", "object": {"class": "ObjMesh", "params": {"file": "nul.obj"}}}]}]=])
foreach(case "deep.json|maps\\[0\\] \"M\": params: \"map1\": params: [^\n]* bytes left out[^\n]*: objects nested too deeply"
             "bigname.json|nodes\\[0\\] \"xxxxx+ \\[[0-9]+ bytes left out\\] x+\": object: unknown class"
             "nul.json|line 3: \"a\\\\x00b\" is not a finite number")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 scene)
  list(GET case 1 message)
  run_host(1 render ${WORK_DIR}/${scene} --out ${WORK_DIR}/not-made)
  expect("${err}" "${message}" "stderr of ${scene}")
  string(LENGTH "${err}" length)
  if(length GREATER 2048)
    message(FATAL_ERROR "stderr of ${scene} holds ${length} bytes")
  endif()
endforeach()

# A plug-in folder without modules is told, for every command that reads one.
file(MAKE_DIRECTORY ${WORK_DIR}/empty)
run_host(0 classes --plugins ${WORK_DIR}/empty)
expect("${err}" "no plug-in modules \\(\\*\\.dlt\\) in [^\n]*empty" "stderr of classes of an empty folder")
run_host(0 params Sphere --plugins ${WORK_DIR}/empty)
expect("${err}" "no plug-in modules \\(\\*\\.dlt\\) in [^\n]*empty" "stderr of params with an empty plug-in folder")

# On a terminal every step shows: the mesh built after its file is read, and each step of each frame.
find_program(SCRIPT script)
if(SCRIPT)
  file(WRITE ${WORK_DIR}/tri.obj "v 0 0 0\nv 10 0 0\nv 0 0 10\nf 1 2 3\n")
  file(WRITE ${WORK_DIR}/steps.json "{\"render\": {\"width\": 8, \"height\": 8}, \"nodes\": [${camera}, {\"name\": \"T\", \"object\": {\"class\": \"ObjMesh\", \"params\": {\"file\": \"tri.obj\"}}}], \"effects\": [{\"class\": \"Korvo3_Line\"}]}")
  execute_process(COMMAND ${SCRIPT} -qec "'${HOST}' render '${WORK_DIR}/steps.json' --out '${WORK_DIR}/steps' --plugins '${PLUGIN_DIR}'" /dev/null
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "render on a terminal: exit ${code}\n${out}\n${err}")
  endif()
  set(at 0)
  foreach(step "reading [^\r\n]*steps.json" "making the scene of [^\r\n]*steps.json" "reading [^\r\n]*tri.obj"
               "building the mesh of [^\r\n]*tri.obj"
               "frame 0 \\(1 of 1\\) building the scene, " "frame 0 \\(1 of 1\\) updating materials, "
               "frame 0 \\(1 of 1\\) building maps, " "frame 0 \\(1 of 1\\) shading 100%, "
               "frame 0 \\(1 of 1\\) effect 1 of 1: [^\r\n,]+, " "frame 0 \\(1 of 1\\) writing the files, ")
    # Each step in its order: what follows the last one found.
    string(SUBSTRING "${out}" ${at} -1 rest)
    if(NOT rest MATCHES "korvo3-host: ${step}")
      message(FATAL_ERROR "the progress does not show '${step}' after what came before:\n${out}")
    endif()
    string(FIND "${rest}" "${CMAKE_MATCH_0}" found)
    math(EXPR at "${at} + ${found} + 1")
  endforeach()
endif()
