# Files an attacker could hand to korvo3-host: a link to /dev/zero or a FIFO in place of a ui script, a saved scene
# to merge, an ini or preset file of the settings folder, or a line set's settings file. Each is refused with a
# message that says why, or (settings files) leaves the defaults, and no command hangs or grows: every run is held
# to a timeout. Then Ctrl-C: a render interrupted exits 130, also while its scene is still read (with a message), and
# one started with SIGINT ignored renders to its end; the same while ui reads its scene or runs its script; a save
# interrupted while it writes leaves the old file and no temporary file. A mesh of stacked copies of one face renders
# in bounded CPU time, also with other faces between the copies. Views whose rays lie beyond what the ray tracer
# takes render, and the toon material's rollouts sit through long waits of a ui script in bounded CPU time.
# Run with -DHOST=<korvo3-host> -DPLUGIN_DIR=<folder of Korvo3.dlt> -DWORK_DIR=<a scratch folder>.

include(${CMAKE_CURRENT_LIST_DIR}/HostCommand.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/docs/VELTRA/Korvo3)
set(docs ${WORK_DIR}/docs)

# Runs korvo3-host with the settings folder under WORK_DIR, for at most a minute.
function(run_bounded expectedCode)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env KORVO3_COMMON_DOCUMENTS=${docs} ${HOST} ${ARGN}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  if(NOT code STREQUAL "${expectedCode}")
    message(FATAL_ERROR "korvo3-host ${ARGN}: exit code ${code}, expected ${expectedCode}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

file(CREATE_LINK /dev/zero ${WORK_DIR}/zero SYMBOLIC)
execute_process(COMMAND mkfifo ${WORK_DIR}/pipe RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "mkfifo failed")
endif()

file(WRITE ${WORK_DIR}/ball.json [=[
{"render": {"width": 32, "height": 24, "frames": [0, 0]},
 "nodes": [{"name": "Cam", "object": {"class": "PerspectiveCamera"}, "position": [0, -100, 0], "target": [0, 0, 0]},
           {"name": "Ball", "object": {"class": "Sphere"}}]}
]=])

# ui scripts
run_bounded(1 ui Sphere --script ${WORK_DIR}/zero --out ${WORK_DIR}/ui --plugins ${PLUGIN_DIR})
expect("${err}" "cannot read the script [^\n]*zero: is a device, not a file" "ui with a device for a script")
run_bounded(1 ui Sphere --script ${WORK_DIR}/pipe --out ${WORK_DIR}/ui --plugins ${PLUGIN_DIR})
expect("${err}" "cannot read the script [^\n]*pipe: is a FIFO, not a file" "ui with a FIFO for a script")

# saved scenes to merge
foreach(merged zero pipe)
  run_bounded(1 render ${WORK_DIR}/ball.json --merge ${WORK_DIR}/${merged} --out ${WORK_DIR}/merged
              --plugins ${PLUGIN_DIR})
  expect("${err}" "cannot read [^\n]*${merged}: is a (device|FIFO), not a file" "render --merge of ${merged}")
endforeach()
if(EXISTS ${WORK_DIR}/merged/frame_0000.png)
  message(FATAL_ERROR "a render whose merge failed wrote a frame")
endif()

# Settings files that are a device or a FIFO leave the compiled-in defaults; the line set's own settings file is
# reported as an error and the render goes on without it, then exits 1.
file(READ ${CMAKE_CURRENT_LIST_DIR}/../../../scenes/lines-settings.json lines)
string(REPLACE "lines-settings/ink.kv3" "${WORK_DIR}/pipe" lines "${lines}")
string(REPLACE "\"width\": 640, \"height\": 480" "\"width\": 64, \"height\": 48" lines "${lines}")
file(WRITE ${WORK_DIR}/lines.json "${lines}")
run_bounded(1 render ${WORK_DIR}/lines.json --out ${WORK_DIR}/clean --plugins ${PLUGIN_DIR})
expect("${err}" "Line settings were not loaded from [^\n]*pipe.: it is a FIFO, not a file" "a line set whose settings file is a FIFO")
file(READ ${WORK_DIR}/clean/frame_0000.png clean HEX)
foreach(name korvo3_brush.ini korvo3_stroke.ini korvo3_gradation.ini korvo3_refmap.ini korvo3_preset_line_brush.txt
             korvo3_preset_line_stroke.txt korvo3_preset_gradation.txt)
  file(CREATE_LINK /dev/zero ${docs}/VELTRA/Korvo3/${name} SYMBOLIC)
endforeach()
execute_process(COMMAND mkfifo ${docs}/VELTRA/Korvo3/korvo3_preset_lineelem.txt)
run_bounded(1 render ${WORK_DIR}/lines.json --out ${WORK_DIR}/hostile --plugins ${PLUGIN_DIR})
file(READ ${WORK_DIR}/hostile/frame_0000.png hostile HEX)
if(NOT clean STREQUAL hostile)
  message(FATAL_ERROR "settings files that cannot be read changed the picture")
endif()

# A mesh of 4,000 stacked copies of one triangle (an OBJ file of 32 KB), drawn by a line set: a line stage that
# looked at every copy under every sample of every copy's edges took minutes of CPU time here; held to a minute.
execute_process(COMMAND awk [=[BEGIN {
  print "v -40 0 -20"; print "v 40 0 -20"; print "v 0 0 40"
  for (i = 0; i < 4000; ++i) print "f 1 2 3"
}]=] OUTPUT_FILE ${WORK_DIR}/stack.obj RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "awk could not write the mesh")
endif()
file(WRITE ${WORK_DIR}/stack.json [=[
{"render": {"width": 160, "height": 120, "frames": [0, 0]},
 "nodes": [{"name": "Cam", "object": {"class": "PerspectiveCamera"}, "position": [30, -200, 40], "target": [0, 0, 0]},
           {"name": "Stack", "object": {"class": "ObjMesh", "params": {"file": "stack.obj"}}}],
 "effects": [{"class": "Korvo3_Line", "calls": [{"interface": "Kvo3Line", "function": "setLineset",
   "args": [[{"class": "Korvo3_LineSet", "params": {"objects": ["Stack"]}}]]}]}]}
]=])
execute_process(COMMAND bash -c "ulimit -t 60 && exec \"$@\"" _ ${CMAKE_COMMAND} -E env KORVO3_COMMON_DOCUMENTS=${docs}
                        ${HOST} render ${WORK_DIR}/stack.json --out ${WORK_DIR}/stack --plugins ${PLUGIN_DIR}
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
if(NOT code STREQUAL "0" OR NOT EXISTS ${WORK_DIR}/stack/frame_0000.png)
  message(FATAL_ERROR "the render of 4,000 stacked triangles (at most a minute of CPU time): exit code ${code}\n${err}")
endif()

# 8,000 copies, each followed by a tiny triangle of its own elsewhere on a ring round them (an OBJ file of 700 KB),
# so that no two runs of faces the line stage groups have the same bounds: looked at copy by copy, minutes again.
execute_process(COMMAND awk [=[BEGIN {
  print "v -40 0 -20"; print "v 40 0 -20"; print "v 0 0 40"
  for (i = 0; i < 8000; ++i) {
    a = 6.2831853 * i / 8000; x = 70 * cos(a); z = 70 * sin(a)
    printf "v %.4f 0 %.4f\nv %.4f 0 %.4f\nv %.4f 0 %.4f\n", x, z, x + 0.5, z, x, z + 0.5
    print "f 1 2 3"; printf "f %d %d %d\n", 4 + 3 * i, 5 + 3 * i, 6 + 3 * i
  }
}]=] OUTPUT_FILE ${WORK_DIR}/stack.obj RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "awk could not write the mesh")
endif()
execute_process(COMMAND bash -c "ulimit -t 60 && exec \"$@\"" _ ${CMAKE_COMMAND} -E env KORVO3_COMMON_DOCUMENTS=${docs}
                        ${HOST} render ${WORK_DIR}/stack.json --out ${WORK_DIR}/interleaved --plugins ${PLUGIN_DIR}
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
if(NOT code STREQUAL "0" OR NOT EXISTS ${WORK_DIR}/interleaved/frame_0000.png)
  message(FATAL_ERROR "the render of 8,000 stacked triangles between others (at most a minute of CPU time): exit code ${code}\n${err}")
endif()

# Views whose rays the ray tracer's library cannot take (coordinates beyond about 1.8e18) stopped the program with an
# assertion of that library: an orthographic camera 1e20 wide, and a reflection map's six views from a node 1e19
# away. Each renders: such rays see nothing.
file(WRITE ${WORK_DIR}/wide.json [=[
{"render": {"width": 32, "height": 24, "frames": [0, 0]},
 "nodes": [{"name": "Cam", "object": {"class": "OrthographicCamera", "params": {"width": 1e20}}, "position": [0, -100, 0],
            "target": [0, 0, 0]},
           {"name": "Ball", "object": {"class": "Sphere"}}]}
]=])
file(WRITE ${WORK_DIR}/far.json [=[
{"render": {"width": 32, "height": 24, "frames": [0, 0]},
 "materials": [{"name": "Shiny", "class": "Korvo3_Material",
                "params": {"reflecEnable": true, "reflecMap": {"class": "ReflectRefract", "params": {"size": 8}}}}],
 "nodes": [{"name": "Cam", "object": {"class": "PerspectiveCamera"}, "position": [0, -100, 0], "target": [0, 0, 0]},
           {"name": "Ball", "object": {"class": "Sphere"}},
           {"name": "Far", "object": {"class": "Sphere"}, "material": "Shiny", "position": [0, 1e19, 0],
            "scale": [1e18, 1e18, 1e18]}]}
]=])
foreach(scene wide far)
  run_bounded(0 render ${WORK_DIR}/${scene}.json --out ${WORK_DIR}/${scene} --plugins ${PLUGIN_DIR})
  if(NOT EXISTS ${WORK_DIR}/${scene}/frame_0000.png)
    message(FATAL_ERROR "the render of ${scene}.json wrote no frame")
  endif()
endforeach()

# A `ui` of class through count waits of ten minutes, held to a minute of CPU time; it must write expected in its
# output folder.
function(run_waits name class count expected)
  math(EXPR before "${count} - 1")
  string(REPEAT "{\"action\": \"wait\", \"ms\": 600000}, " ${before} waits)
  file(WRITE ${WORK_DIR}/${name}.json "[${waits}{\"action\": \"wait\", \"ms\": 600000}]\n")
  execute_process(COMMAND bash -c "ulimit -t 60 && exec \"$@\"" _ ${CMAKE_COMMAND} -E env KORVO3_COMMON_DOCUMENTS=${docs}
                          ${HOST} ui ${class} --script ${WORK_DIR}/${name}.json --out ${WORK_DIR}/${name}
                          --plugins ${PLUGIN_DIR}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
  if(NOT code STREQUAL "0" OR NOT EXISTS ${WORK_DIR}/${name}/${expected})
    message(FATAL_ERROR "ui of ${class} through ${count} waits of ten minutes (at most a minute of CPU time): exit code "
                        "${code}\n${err}")
  endif()
endfunction()

# The toon material's rollouts left alone for ten waits of ten minutes each on the timer clock: the Zone rollout
# redid itself on every pass of the message loop, some forty seconds of CPU time per wait; held to a minute.
run_waits(waits Korvo3_Material 10 rollout_02_Zone.png)

# Forty levels of checker maps whose two slots name the map below (a scene of 4 KB): checking each new reference
# for a loop walked every path down, 2^40 of them, so even saving the scene never ended.
set(maps "{\"name\": \"M0\", \"class\": \"CheckerMap\"}")
foreach(i RANGE 1 39)
  math(EXPR below "${i} - 1")
  string(APPEND maps ", {\"name\": \"M${i}\", \"class\": \"CheckerMap\", \"params\": {\"map1\": \"M${below}\", \"map2\": \"M${below}\"}}")
endforeach()
file(WRITE ${WORK_DIR}/shared-maps.json "{\"maps\": [${maps}], \"materials\": [{\"name\": \"Top\", \"class\": \"StdMat\", \"params\": {\"diffuseMap\": \"M39\"}}]}\n")
run_bounded(0 save ${WORK_DIR}/shared-maps.json --out ${WORK_DIR}/shared-maps.k3s --plugins ${PLUGIN_DIR})
run_bounded(0 render ${WORK_DIR}/ball.json --merge ${WORK_DIR}/shared-maps.k3s --out ${WORK_DIR}/shared-maps
            --plugins ${PLUGIN_DIR})

# Ten thousand waits of ten minutes (a script of 340 KB): each cost a pass of the message loop every 10 ms of it,
# some two minutes of CPU time for the script; held to a minute.
run_waits(manywaits Korvo3_Line 10000 values.json)

# Ctrl-C. The render is long enough (many frames) that the signal lands while it runs.
file(WRITE ${WORK_DIR}/long.json [=[
{"render": {"width": 96, "height": 72, "frames": [0, 400], "samples": 4},
 "nodes": [{"name": "Cam", "object": {"class": "PerspectiveCamera"}, "position": [0, -100, 0], "target": [0, 0, 0]},
           {"name": "Ball", "object": {"class": "Sphere", "params": {"segments": 64}}}]}
]=])
# Job control, so that the background job does not start with SIGINT ignored as a non-interactive shell's would.
set(interrupt [=[
  set -m
  "$1" render "$2" --out "$3" --plugins "$4" > "$3.txt" 2>&1 &
  pid=$!
  # The first frame written: the render is under way.
  for i in $(seq 1 600); do grep -q png "$3.txt" 2>/dev/null && break; sleep 0.1; done
  kill -INT $pid
  wait $pid
  echo "exit $?"
]=])
execute_process(COMMAND bash -c "${interrupt}" _ ${HOST} ${WORK_DIR}/long.json ${WORK_DIR}/int ${PLUGIN_DIR}
                OUTPUT_VARIABLE result TIMEOUT 120)
expect("${result}" "exit 130" "an interrupted render")
file(GLOB frames ${WORK_DIR}/int/*.png)
list(LENGTH frames count)
if(count GREATER 200)
  message(FATAL_ERROR "the interrupted render went on to frame ${count}")
endif()

# Started with SIGINT ignored (as a shell without job control starts a background job), the render ignores it and
# runs to its end.
file(WRITE ${WORK_DIR}/short.json [=[
{"render": {"width": 96, "height": 72, "frames": [0, 5], "samples": 4},
 "nodes": [{"name": "Cam", "object": {"class": "PerspectiveCamera"}, "position": [0, -100, 0], "target": [0, 0, 0]},
           {"name": "Ball", "object": {"class": "Sphere", "params": {"segments": 64}}}]}
]=])
execute_process(COMMAND bash -c "trap '' INT; ${interrupt}" _ ${HOST} ${WORK_DIR}/short.json ${WORK_DIR}/ign
                ${PLUGIN_DIR} OUTPUT_VARIABLE result TIMEOUT 120)
expect("${result}" "exit 0" "a render that ignores SIGINT")
file(GLOB frames ${WORK_DIR}/ign/*.png)
list(LENGTH frames count)
if(NOT count EQUAL 6)
  message(FATAL_ERROR "the render that ignores SIGINT wrote ${count} frames, not 6")
endif()

# Ctrl-C while the scene is still read (a mesh of 320,000 faces): the command ends at once, exits 130 and says so,
# and makes no output folder. The signal is sent while the process is stopped with the mesh file open, so it lands
# in the reading whatever the machine's load; started with SIGINT ignored, the same command reads on and renders.
file(WRITE ${WORK_DIR}/grid.json [=[
{"render": {"width": 32, "height": 24, "frames": [0, 0]},
 "nodes": [{"name": "Cam", "object": {"class": "PerspectiveCamera"}, "position": [200, 200, 600],
            "target": [200, 200, 0]},
           {"name": "Grid", "object": {"class": "ObjMesh", "params": {"file": "grid.obj"}}}]}
]=])
execute_process(COMMAND awk [=[BEGIN {
  n = 400
  for (i = 0; i <= n; ++i) for (j = 0; j <= n; ++j) printf "v %d %d 0\n", i, j
  for (i = 0; i < n; ++i) for (j = 0; j < n; ++j) {
    a = i * (n + 1) + j + 1
    printf "f %d %d %d\nf %d %d %d\n", a, a + 1, a + n + 2, a, a + n + 2, a + n + 1
  }
}]=] OUTPUT_FILE ${WORK_DIR}/grid.obj RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "awk could not write the mesh")
endif()
# Runs the shell command $4 (which sets the stage), then a command in the background (its stdout and stderr to the
# file $2) and, once it has a file open whose link matches the pattern $1, stops it, checks that the file is still
# open, sends SIGINT and lets it go on. Prints "exit <status> sent yes|no"; the settings folder is $3.
set(interruptWhenOpen [=[
  set -m
  pattern="$1"; log="$2"; export KORVO3_COMMON_DOCUMENTS="$3"; eval "$4"; shift 4
  "$@" > "$log" 2>&1 &
  pid=$!
  sent=no
  while [ $sent = no ] && kill -0 $pid 2>/dev/null; do
    ls -l /proc/$pid/fd 2>/dev/null | grep -q "$pattern" || continue
    kill -STOP $pid
    until grep -q '^State:.*T' /proc/$pid/status 2>/dev/null || ! kill -0 $pid 2>/dev/null; do sleep 0.01; done
    if ls -l /proc/$pid/fd 2>/dev/null | grep -q "$pattern"; then kill -INT $pid; sent=yes; fi
    kill -CONT $pid
  done
  # A wait may end at the stop the shell saw (128 + SIGSTOP), and the shell may have reaped the end already, so the
  # process is gone: wait again, which then gives the end's status the shell kept.
  stopped=$((128 + $(kill -l STOP)))
  wait $pid
  code=$?
  while [ $code -eq $stopped ] || kill -0 $pid 2>/dev/null; do wait $pid; code=$?; done
  echo "exit $code sent $sent"
]=])
# interrupt_when_open(<pattern> <log> <trap> <stage> <command...>): the above, retried up to 3 times while the file
# was never caught open; with trap "ignored" the command starts with SIGINT ignored. Leaves the printed line in
# `result`.
function(interrupt_when_open pattern log trap stage)
  set(prefix "")
  if(trap STREQUAL "ignored")
    set(prefix "trap '' INT; ")
  endif()
  foreach(attempt 1 2 3)
    execute_process(COMMAND bash -c "${prefix}${interruptWhenOpen}" _ ${pattern} ${log} ${docs} ${stage} ${ARGN}
                    OUTPUT_VARIABLE result TIMEOUT 300)
    if(result MATCHES "sent yes")
      break()
    endif()
  endforeach()
  set(result "${result}" PARENT_SCOPE)
endfunction()

interrupt_when_open("grid\\.obj$" ${WORK_DIR}/rd.txt caught "rm -rf ${WORK_DIR}/rd"
                    ${HOST} render ${WORK_DIR}/grid.json --out ${WORK_DIR}/rd --plugins ${PLUGIN_DIR})
expect("${result}" "exit 130 sent yes" "Ctrl-C while the scene is read")
file(READ ${WORK_DIR}/rd.txt said)
expect("${said}" "^korvo3-host: [^\n]*grid.json: interrupted while the scene was read\n$"
       "Ctrl-C while the scene is read")
if(EXISTS ${WORK_DIR}/rd)
  message(FATAL_ERROR "Ctrl-C while the scene was read left an output folder")
endif()
interrupt_when_open("grid\\.obj$" ${WORK_DIR}/rdign.txt ignored "rm -rf ${WORK_DIR}/rdign"
                    ${HOST} render ${WORK_DIR}/grid.json --out ${WORK_DIR}/rdign --plugins ${PLUGIN_DIR})
expect("${result}" "exit 0 sent yes" "SIGINT ignored while the scene is read")
if(NOT EXISTS ${WORK_DIR}/rdign/frame_0000.png)
  message(FATAL_ERROR "the render that ignores SIGINT wrote no frame")
endif()

# The same for ui's scene.
interrupt_when_open("grid\\.obj$" ${WORK_DIR}/uird.txt caught "rm -rf ${WORK_DIR}/uird"
                    ${HOST} ui Sphere --scene ${WORK_DIR}/grid.json --out ${WORK_DIR}/uird --plugins ${PLUGIN_DIR})
expect("${result}" "exit 130 sent yes" "Ctrl-C while ui reads the scene")
file(READ ${WORK_DIR}/uird.txt said)
expect("${said}" "^korvo3-host: [^\n]*grid.json: interrupted while the scene was read\n$"
       "Ctrl-C while ui reads the scene")
if(EXISTS ${WORK_DIR}/uird)
  message(FATAL_ERROR "Ctrl-C while ui read the scene left an output folder")
endif()
interrupt_when_open("grid\\.obj$" ${WORK_DIR}/uirdign.txt ignored "rm -rf ${WORK_DIR}/uirdign"
                    ${HOST} ui Sphere --scene ${WORK_DIR}/grid.json --out ${WORK_DIR}/uirdign --plugins ${PLUGIN_DIR})
expect("${result}" "exit 0 sent yes" "SIGINT ignored while ui reads the scene")
if(NOT EXISTS ${WORK_DIR}/uirdign)
  message(FATAL_ERROR "the ui command that ignores SIGINT wrote nothing")
endif()

# Ctrl-C while ui runs its script (200 pictures of the standard material's rollouts): the run stops, says so and
# exits 130, and the output folder is left as it was: one made by the run goes again, one that was there keeps its
# old values.json and gets no picture and no staging folder. The signal is sent while a picture is being staged.
# Started with SIGINT ignored, the run writes everything.
string(REPEAT "{\"action\": \"picture\", \"name\": \"p\"}, " 199 pictures)
file(WRITE ${WORK_DIR}/pictures.json "[${pictures}{\"action\": \"picture\", \"name\": \"p\"}]\n")
foreach(folder new old ignored)
  set(stage "rm -rf ${WORK_DIR}/ui-${folder}")
  set(trap caught)
  if(NOT folder STREQUAL "new")
    set(stage "${stage} && mkdir ${WORK_DIR}/ui-${folder} && printf 'the old values' > ${WORK_DIR}/ui-${folder}/values.json")
  endif()
  if(folder STREQUAL "ignored")
    set(trap ignored)
  endif()
  interrupt_when_open("\\.ui-pictures-" ${WORK_DIR}/ui-${folder}.txt ${trap} "${stage}" ${HOST} ui StdMat --script
                      ${WORK_DIR}/pictures.json --out ${WORK_DIR}/ui-${folder} --plugins ${PLUGIN_DIR})
  file(READ ${WORK_DIR}/ui-${folder}.txt said)
  file(GLOB left LIST_DIRECTORIES true ${WORK_DIR}/ui-${folder}/* ${WORK_DIR}/ui-${folder}/.*)
  if(folder STREQUAL "ignored")
    expect("${result}" "exit 0 sent yes" "SIGINT ignored while ui runs its script")
    file(READ ${WORK_DIR}/ui-${folder}/values.json values)
    if(values STREQUAL "the old values" OR NOT EXISTS ${WORK_DIR}/ui-${folder}/p_rollout_00_Standard.png
       OR left MATCHES "ui-pictures")
      message(FATAL_ERROR "the ui run that ignores SIGINT did not write its outputs as it should: ${left}")
    endif()
    continue()
  endif()
  expect("${result}" "exit 130 sent yes" "Ctrl-C while ui runs its script (${folder} folder)")
  expect("${said}" "^korvo3-host: [^\n]*ui-${folder}: interrupted; the output folder was left as it was\n$"
         "Ctrl-C while ui runs its script (${folder} folder)")
  if(folder STREQUAL "new" AND EXISTS ${WORK_DIR}/ui-${folder})
    message(FATAL_ERROR "Ctrl-C while ui ran its script left the folder it made: ${left}")
  endif()
  if(folder STREQUAL "old")
    file(READ ${WORK_DIR}/ui-${folder}/values.json values)
    if(NOT values STREQUAL "the old values" OR NOT left STREQUAL "${WORK_DIR}/ui-${folder}/values.json")
      message(FATAL_ERROR "Ctrl-C while ui ran its script changed the output folder: ${left}")
    endif()
  endif()
endforeach()

# Ctrl-C while save writes (a scene of 4,000 boxes, so that the temporary file stays open a while): the temporary
# file goes, the file it was to replace keeps its old bytes, and the command says so and exits 130. Started with
# SIGINT ignored, the save runs to its end.
execute_process(COMMAND awk [=[BEGIN {
  n = 4000
  printf "{\"nodes\": [\n"
  for (i = 0; i < n; ++i)
    printf "{\"name\": \"B%d\", \"object\": {\"class\": \"Box\"}, \"position\": [%d, 0, 0]}%s\n", i, i, (i < n - 1 ? "," : "")
  printf "]}\n"
}]=] OUTPUT_FILE ${WORK_DIR}/boxes.json RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "awk could not write the scene")
endif()
file(MAKE_DIRECTORY ${WORK_DIR}/saved)
foreach(trap caught ignored)
  interrupt_when_open("boxes\\.k3s\\.tmp\\." ${WORK_DIR}/sv-${trap}.txt ${trap}
                      "printf 'the old file' > ${WORK_DIR}/saved/boxes.k3s" ${HOST} save ${WORK_DIR}/boxes.json
                      --out ${WORK_DIR}/saved/boxes.k3s --plugins ${PLUGIN_DIR})
  file(READ ${WORK_DIR}/saved/boxes.k3s kept)
  file(READ ${WORK_DIR}/sv-${trap}.txt said)
  file(GLOB left ${WORK_DIR}/saved/*.tmp.*)
  if(left)
    message(FATAL_ERROR "the save (SIGINT ${trap}) left its temporary file: ${left}")
  endif()
  if(trap STREQUAL "caught")
    expect("${result}" "exit 130 sent yes" "Ctrl-C while save writes")
    expect("${said}" "^korvo3-host: [^\n]*boxes.k3s: interrupted; the file was left as it was\n$"
           "Ctrl-C while save writes")
    if(NOT kept STREQUAL "the old file")
      message(FATAL_ERROR "the interrupted save changed the file it was to replace")
    endif()
  else()
    expect("${result}" "exit 0 sent yes" "SIGINT ignored while save writes")
    if(kept STREQUAL "the old file")
      message(FATAL_ERROR "the save that ignores SIGINT did not replace the file")
    endif()
  endif()
endforeach()
