# `korvo3-host` as users meet it, hostile input included: no scene crashes it (numbers beyond double, objects
# nested ten thousand deep, a device or a folder for a scene), every file that cannot be read is an error that
# says why, `params` lists what a class takes and suggests names, a camera that cannot aim is an error, output
# folders are made or refused with the reason and not left empty, renamed element files and names with control
# characters are told plainly, and on a terminal the progress shows loading, time gone and time left.
# Run with -DHOST=<korvo3-host> -DWORK_DIR=<a scratch folder> -DPLUGIN_DIR=<the folder holding Korvo3.dlt>.

include(${CMAKE_CURRENT_LIST_DIR}/HostCommand.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(camera [=[{"name": "Cam", "object": {"class": "PerspectiveCamera"}, "position": [0, -100, 0], "target": [0, 0, 0]}]=])
set(ball [=[{"name": "Ball", "object": {"class": "Sphere"}}]=])
file(WRITE ${WORK_DIR}/ball.json "{\"render\": {\"width\": 16, \"height\": 12}, \"nodes\": [${camera}, ${ball}]}")

# Crashes no more: each of these is an error with the place and the reason.
string(REPEAT [=[{"class": "CheckerMap", "params": {"map1": ]=] 10000 open)
string(REPEAT "}}" 10000 close)
file(WRITE ${WORK_DIR}/deep.json "{\"maps\": [{\"name\": \"M\", \"class\": \"CheckerMap\", \"params\": {\"map1\": ${open}null${close}}}]}")
file(WRITE ${WORK_DIR}/huge.json [=[{"render": {"width": 1e309}}]=])
file(MAKE_DIRECTORY ${WORK_DIR}/folder.json)
execute_process(COMMAND mkfifo ${WORK_DIR}/pipe.obj ${WORK_DIR}/pipe.json RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "mkfifo failed")
endif()
file(WRITE ${WORK_DIR}/pipeobj.json "{\"nodes\": [${camera}, {\"name\": \"M\", \"object\": {\"class\": \"ObjMesh\", \"params\": {\"file\": \"pipe.obj\"}}}]}")
file(WRITE ${WORK_DIR}/picture.json "{\"maps\": [{\"name\": \"Wall\", \"class\": \"ImageMap\", \"params\": {\"fileName\": \"no.png\"}}], \"nodes\": [${camera}, ${ball}]}")
foreach(case "huge.json|not valid JSON.*number overflow"
             "deep.json|maps\\[0\\] \"M\": params: \"map1\".*: objects nested too deeply"
             "folder.json|is a folder"
             "pipeobj.json|nodes\\[1\\] \"M\": object: \"[^\"]*pipe.obj\": is a FIFO, not a file"
             "picture.json|maps\\[0\\] \"Wall\": cannot read \"[^\"]*no.png\": no such file")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 scene)
  list(GET case 1 message)
  run_host(1 render ${WORK_DIR}/${scene} --out ${WORK_DIR}/not-made)
  expect("${err}" "korvo3-host: [^\n]*${scene}: ${message}" "stderr of ${scene}")
endforeach()
run_host(1 render /dev/zero --out ${WORK_DIR}/not-made)
expect("${err}" "/dev/zero: is a device, not a file" "stderr of /dev/zero")
if(EXISTS ${WORK_DIR}/not-made)
  message(FATAL_ERROR "a scene that cannot be read made its output folder")
endif()

# A scene may come through a pipe.
execute_process(COMMAND sh -c "cat '${WORK_DIR}/ball.json' > '${WORK_DIR}/pipe.json' & exec '${HOST}' render '${WORK_DIR}/pipe.json' --out '${WORK_DIR}/piped'"
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0 OR NOT EXISTS ${WORK_DIR}/piped/frame_0000.png)
  message(FATAL_ERROR "a scene through a pipe: exit ${code}\n${out}\n${err}")
endif()

# `params` lists a class's parameters as scenes name them, for the host's classes and the plug-in's.
run_host(0 params Sphere)
expect("${out}" "^Sphere: geometry class of the host\nparameter +block +type +default +range +keys\n" "params Sphere")
expect("${out}" "\nradius +parameters +distance +25 +yes\nsegments +parameters +int +32 +3 to 4096 +no\n$" "params Sphere")
run_host(0 params PerspectiveCamera)
expect("${out}" "\nfov +parameters +angle +45 +yes\n" "params PerspectiveCamera (degrees, as scenes give them)")
run_host(0 params ObjMesh)
expect("${out}" "\nsmoothingAngle +parameters +angle +45 +0 to 180 +no\n" "params ObjMesh")
run_host(0 params Korvo3_Material --plugins ${PLUGIN_DIR})
expect("${out}" "^Korvo3_Material: material class of Korvo3.dlt\n.*\nshade +basic +float +0 +0 to 100 +yes\n" "params of a plug-in class")
run_host(1 params Spere)
expect("${err}" "no class \"Spere\"; did you mean \"Sphere\"\\?" "params of an unknown class")
run_host(2 params)
expect("${err}" "name a class" "params without a class")

# A camera that stands on its target cannot aim: an error, and the output folder it would have made is gone.
file(WRITE ${WORK_DIR}/blind.json "{\"nodes\": [{\"name\": \"Cam\", \"object\": {\"class\": \"PerspectiveCamera\"}, \"target\": [0, 0, 0]}, ${ball}]}")
run_host(1 render ${WORK_DIR}/blind.json --out ${WORK_DIR}/made/for/nothing)
expect("${err}" "blind.json: frame 0: node \"Cam\": stands on its target, so it cannot aim at it" "stderr of a blind camera")
if(EXISTS ${WORK_DIR}/made)
  message(FATAL_ERROR "a render whose first frame failed left its output folder behind")
endif()

# An output folder that cannot be made says why.
file(WRITE ${WORK_DIR}/afile "")
run_host(1 render ${WORK_DIR}/ball.json --out ${WORK_DIR}/afile/out)
expect("${err}" "cannot make the output folder [^\n]*afile/out: [^\n]*afile is in the way: it is not a folder" "stderr of a file in the way")

# A render element whose name cannot be a file name is told where it went; names from the scene print escaped.
file(WRITE ${WORK_DIR}/names.json "{\"render\": {\"width\": 8, \"height\": 8}, \"nodes\": [${camera}, ${ball}], \"elements\": [{\"class\": \"ColorElement\", \"params\": {\"elementName\": \"a/b\\u001b[2J\"}}]}")
run_host(0 render ${WORK_DIR}/names.json --out ${WORK_DIR}/names)
expect("${err}" "render element 1 \"a/b\\\\x1B\\[2J\" is written as frame_NNNN_a_b__2J.png" "stderr of a renamed element")
string(ASCII 27 escape)
string(FIND "${err}" "${escape}" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "a control character from the scene reached the terminal:\n${err}")
endif()
file(WRITE ${WORK_DIR}/control.json "{\"nodes\": [{\"name\": \"x\\u001b]0;owned\\u0007\", \"object\": {\"class\": \"Nothing\"}}]}")
run_host(1 render ${WORK_DIR}/control.json --out ${WORK_DIR}/not-made)
expect("${err}" "nodes\\[0\\] \"x\\\\x1B\\]0;owned\\\\x07\": object: unknown class" "stderr of a name with control characters")

# On a terminal the progress line tells the file being read, then the frame, the time gone and the time left.
find_program(SCRIPT script)
if(SCRIPT)
  execute_process(COMMAND ${SCRIPT} -qec "'${HOST}' render '${WORK_DIR}/ball.json' --out '${WORK_DIR}/tty' --frames 0-2" /dev/null
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "render on a terminal: exit ${code}\n${out}\n${err}")
  endif()
  expect("${out}" "korvo3-host: reading [^\r\n]*ball.json +100% of 0.0 MiB" "progress while the scene loads")
  expect("${out}" "korvo3-host: frame 0 \\(1 of 3\\) shading 100%, 0:00 gone" "progress of a frame")
endif()
