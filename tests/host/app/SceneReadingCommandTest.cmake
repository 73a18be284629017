# How korvo3-host reads what it is given, through the real program and Korvo3.dlt: a scene's parameters are set in
# the order written (a line set's "save" writes what the keys before it set, its "load" gives way to the keys after
# it), a key written twice is an error, a value outside a parameter's range is brought into it with a warning, and
# a saved scene keeps its file names relative to itself, so that it merges from any folder; errors of a merged file
# name that file, and a JSON scene and a saved scene given in each other's place are told apart.
# Run with -DHOST=<korvo3-host> -DPLUGIN_DIR=<folder of Korvo3.dlt> -DWORK_DIR=<a scratch folder>.

include(${CMAKE_CURRENT_LIST_DIR}/HostCommand.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/docs)

# Runs korvo3-host in folder `dir` with the settings folder under WORK_DIR; as run_host otherwise.
function(run_in dir expectedCode)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env KORVO3_COMMON_DOCUMENTS=${WORK_DIR}/docs ${HOST} ${ARGN}
                          --plugins ${PLUGIN_DIR}
                  WORKING_DIRECTORY ${dir} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
  if(NOT code STREQUAL "${expectedCode}")
    message(FATAL_ERROR "korvo3-host ${ARGN} (in ${dir}): exit code ${code}, expected ${expectedCode}\n"
                        "stdout:\n${out}\nstderr:\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect_not text regex what)
  if(text MATCHES "${regex}")
    message(FATAL_ERROR "${what} matches '${regex}':\n${text}")
  endif()
endfunction()

# ---- parameters in the order written ----

# A line set whose keys (after "name") come in the order given, in a scene that only sets them.
function(write_lineset_scene file keys)
  file(WRITE ${file} "{\"effects\": [{\"class\": \"Korvo3_Line\", \"calls\": [{\"interface\": \"Kvo3Line\",
    \"function\": \"setLineset\", \"args\": [[{\"class\": \"Korvo3_LineSet\", \"params\": {\"name\": \"Set\", ${keys}}}]]}]}]}")
endfunction()

# "save" comes before keys that sort after it, "load" after one that sorts before it, and a key before "load" is
# overridden by the file.
write_lineset_scene(${WORK_DIR}/first.json [=["ID": 3, "sub[10].size": 7, "save": "first.kv3"]=])
write_lineset_scene(${WORK_DIR}/after.json [=["load": "first.kv3", "ID": 5, "save": "after.kv3"]=])
write_lineset_scene(${WORK_DIR}/before.json [=["ID": 6, "load": "first.kv3", "save": "before.kv3"]=])
foreach(scene first after before)
  run_in(${WORK_DIR} 0 save ${scene}.json --out ${scene}.k3s)
  file(READ ${WORK_DIR}/${scene}.kv3 ${scene})
endforeach()
expect("${first}" "\\[Instance0 PB0\\][^[]*\nID = 3\n" "the line set's ID in a file saved after it was set")
expect("${first}" "\\[Instance1 PB0\\][^[]*\nsize = 7\\.0" "a brush size set before \"save\" in the saved file")
expect("${after}" "\\[Instance0 PB0\\][^[]*\nID = 5\n" "an ID set after \"load\"")
expect("${after}" "\\[Instance1 PB0\\][^[]*\nsize = 7\\.0" "a brush size read by \"load\"")
expect("${before}" "\\[Instance0 PB0\\][^[]*\nID = 3\n" "an ID set before \"load\", which the file overrides")

file(WRITE ${WORK_DIR}/twice.json [=[
{"materials": [{"name": "Toon", "class": "Korvo3_Material", "params": {"shade": 10, "hiAlpha": 5, "shade": 20}}]}
]=])
run_in(${WORK_DIR} 1 save twice.json --out twice.k3s)
expect("${err}" "twice.json: materials\\[0\\]: params: the key \"shade\" is written twice" "a key written twice")

# ---- values outside a parameter's range ----

file(WRITE ${WORK_DIR}/tri.obj "v 12 0 0\nv 22 0 0\nv 12 10 0\nf 1 2 3\n")
file(WRITE ${WORK_DIR}/ranges.json [=[
{"materials": [{"name": "Toon", "class": "Korvo3_Material",
                "params": {"shade": 500, "hiAlpha": -50, "hiLevel": 5000, "hiGross": 3}}],
 "nodes": [{"name": "Tri", "object": {"class": "ObjMesh", "params": {"file": "tri.obj", "smoothingAngle": 1e9}}}]}
]=])
run_in(${WORK_DIR} 0 ui material:Toon --scene ranges.json --out ui)
foreach(warning "\"shade\": 500 is outside 0 to 100; 100 is used" "\"hiAlpha\": -50 is outside 0 to 100; 0 is used"
                "\"hiLevel\": 5000 is outside 0 to 999; 999 is used"
                "\"smoothingAngle\": 1e\\+09 is outside 0 to 180; 180 is used")
  expect("${err}" "korvo3-host: warning: ranges.json: [^\n]*${warning}\n" "the warning of a value out of range")
endforeach()
expect_not("${err}" "hiGross" "warnings of a scene with a value in range")
file(READ ${WORK_DIR}/ui/values.json values)
expect("${values}" "\"shade\": 100(\\.0)?[,\n]" "the shade the material holds")
expect("${values}" "\"hiAlpha\": 0(\\.0)?[,\n]" "the highlight alpha the material holds")

# overSampling 100 drew no lines at all; it is brought to 4, and the lines are drawn as with 4.
set(box [=[{"render": {"width": 48, "height": 32}, "materials": [{"name": "Toon", "class": "Korvo3_Material"}],
 "nodes": [{"name": "Cam", "object": {"class": "OrthographicCamera", "params": {"width": 60}}, "position": [0, 0, 100]},
           {"name": "Lamp", "object": {"class": "OmniLight"}, "position": [0, -50, 100]},
           {"name": "Box", "object": {"class": "Box", "params": {"width": 20, "length": 14, "height": 10}},
            "material": "Toon"}]]=])
file(WRITE ${WORK_DIR}/plain.json "${box}}")
foreach(n 4 100)
  file(WRITE ${WORK_DIR}/over${n}.json "${box}, \"effects\": [{\"class\": \"Korvo3_Line\", \"params\": {\"overSampling\": ${n}},
    \"calls\": [{\"interface\": \"Kvo3Line\", \"function\": \"setLineset\", \"args\": [[{\"class\": \"Korvo3_LineSet\",
    \"params\": {\"objects\": [\"Box\"]}}]]}]}]}")
endforeach()
foreach(scene plain over4 over100)
  run_in(${WORK_DIR} 0 render ${scene}.json --out ${scene})
  file(READ ${WORK_DIR}/${scene}/frame_0000.png ${scene} HEX)
endforeach()
expect("${err}" "warning: over100.json: effects\\[0\\]: params: \"overSampling\": 100 is outside 1 to 4; 4 is used"
       "the warning of overSampling 100")
if(over4 STREQUAL plain)
  message(FATAL_ERROR "the line effect drew no lines")
endif()
if(NOT over100 STREQUAL over4)
  message(FATAL_ERROR "overSampling 100 did not draw as overSampling 4 does")
endif()

# ---- saved scenes merged from another folder ----

file(MAKE_DIRECTORY ${WORK_DIR}/part/meshes ${WORK_DIR}/saved ${WORK_DIR}/elsewhere/deep)
file(COPY ${WORK_DIR}/tri.obj DESTINATION ${WORK_DIR}/part/meshes)
file(WRITE ${WORK_DIR}/part/part.json [=[
{"nodes": [{"name": "Tri", "object": {"class": "ObjMesh", "params": {"file": "meshes/tri.obj"}}}]}
]=])
# Saved from the work folder into another one, merged from a third that is deeper, so that the mesh is found only
# beside the saved file.
set(deep ${WORK_DIR}/elsewhere/deep)
run_in(${WORK_DIR} 0 save part/part.json --out saved/part.k3s)
run_in(${deep} 0 render ../../plain.json --out plain)
run_in(${deep} 0 render ../../plain.json --merge ../../saved/part.k3s --out merged)
file(READ ${deep}/plain/frame_0000.png plain HEX)
file(READ ${deep}/merged/frame_0000.png merged HEX)
if(merged STREQUAL plain)
  message(FATAL_ERROR "the merged triangle does not show")
endif()
# An error of the merge names the merged file, not the scene.
file(RENAME ${WORK_DIR}/part/meshes/tri.obj ${WORK_DIR}/part/tri.obj)
run_in(${deep} 1 render ../../plain.json --merge ../../saved/part.k3s --out missing)
expect("${err}" "korvo3-host: ../../saved/part.k3s: node \"Tri\": \"[^\"]*part/meshes/tri.obj\": "
       "a merged file's missing mesh")
expect_not("${err}" "plain.json" "the error of a merged file's missing mesh")

# A JSON scene given to --merge and a saved scene given as the scene are each told for what they are.
run_in(${deep} 1 render ../../plain.json --merge ../../plain.json --out wrong)
expect("${err}" "plain.json: not a readable scene file[^\n]*: this is a JSON scene" "a JSON scene given to --merge")
run_in(${deep} 1 render ../../saved/part.k3s --out wrong)
expect("${err}" "part.k3s: this is a saved scene file, not a JSON scene: merge it into a scene with --merge"
       "a saved scene given as the scene")
