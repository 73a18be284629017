# Memory that follows what a command needs at one time, through the real korvo3-host, each run held to a timeout
# and measured by its peak resident set (korvo3-peak-rss):
# - line effects share one set of drawing buffers: 24 effects hold little more than one;
# - a picture a map reads is kept at 8 bits a channel when its file has 8 (plus 16-bit mip levels), not widened;
# - `ui` writes the pictures a script asks for as they are taken instead of keeping them all to the end;
# - a line set holds only what differs from its defaults: its 22 brushes and their details share the parameters'
#   default storage, and their curves build lookup tables only when read.
# - a render element whose image is whole once shaded goes to its file band by band as the shading finishes it;
# - nodes whose meshes are equal share one mesh in the render frame, copies of it that are only moved share their
#   camera-space normals, and the ray tracer holds all instances in one geometry.
# Each input is measured against a run of the same command with one of it, so the build's own overhead (the
# sanitizers' shadow memory) cancels out; the bounds sit between what the inputs took before and what they take now.
# Run with -DHOST=<korvo3-host> -DPLUGIN_DIR=<folder of Korvo3.dlt> -DPEAK_RSS=<korvo3-peak-rss>
# -DWORK_DIR=<a scratch folder>.

include(${CMAKE_CURRENT_LIST_DIR}/HostCommand.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/docs/VELTRA/Korvo3)

# A little quarantine for the address sanitizer, which otherwise keeps up to 256 MiB of freed memory resident.
set(asan "$ENV{ASAN_OPTIONS}")
if(asan)
  set(asan "${asan}:")
endif()
set(asan "${asan}quarantine_size_mb=16")

# Runs korvo3-host with ARGN for at most two minutes; expects exit code 0 and sets `peak` to its peak resident set
# in MiB.
function(run_measured)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env KORVO3_COMMON_DOCUMENTS=${WORK_DIR}/docs ASAN_OPTIONS=${asan}
                          ${PEAK_RSS} ${HOST} ${ARGN} --plugins ${PLUGIN_DIR}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
  if(NOT code STREQUAL "0")
    message(FATAL_ERROR "korvo3-host ${ARGN}: exit code ${code}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  if(NOT err MATCHES "peak-rss-kb ([0-9]+)\n$")
    message(FATAL_ERROR "no peak resident set from korvo3-peak-rss:\n${err}")
  endif()
  math(EXPR mib "${CMAKE_MATCH_1} / 1024")
  set(peak ${mib} PARENT_SCOPE)
endfunction()

# Fails unless `more` took at most `bound` MiB more than `one`.
function(expect_growth what one more bound)
  math(EXPR grew "${more} - ${one}")
  message(STATUS "${what}: ${one} MiB -> ${more} MiB (+${grew}, bound ${bound})")
  if(grew GREATER bound)
    message(FATAL_ERROR "${what} took ${grew} MiB more than one did (${one} MiB -> ${more} MiB), more than ${bound} MiB")
  endif()
endfunction()

set(camera [=[{"name": "Cam", "object": {"class": "PerspectiveCamera"}, "position": [0, -200, 60], "target": [0, 0, 0]}]=])

# ---- line effects: each drew with buffers of its own, about 3 MiB apiece at 960 x 540, kept for the process's
# life; now they draw in turn with one set.
set(effect [=[{"class": "Korvo3_Line", "calls": [{"interface": "Kvo3Line", "function": "setLineset",
  "args": [[{"class": "Korvo3_LineSet", "params": {"objects": ["Ball"]}}]]}]}]=])
foreach(count 1 24)
  set(effects "${effect}")
  foreach(i RANGE 2 ${count})
    string(APPEND effects ",\n  ${effect}")
  endforeach()
  file(WRITE ${WORK_DIR}/effects${count}.json "{\"render\": {\"width\": 960, \"height\": 540},
 \"nodes\": [${camera}, {\"name\": \"Ball\", \"object\": {\"class\": \"Sphere\", \"params\": {\"radius\": 40}}}],
 \"effects\": [${effects}]}\n")
  run_measured(render ${WORK_DIR}/effects${count}.json --out ${WORK_DIR}/effects${count})
  set(effects${count} ${peak})
endforeach()
file(READ ${WORK_DIR}/effects1/frame_0000.png one HEX)
file(READ ${WORK_DIR}/effects24/frame_0000.png many HEX)
if(one STREQUAL many)
  message(FATAL_ERROR "24 line effects drew what one draws")
endif()
expect_growth("24 line effects" ${effects1} ${effects24} 40)

# ---- pictures: a 2048 x 2048 8-bit file took 8 bytes a pixel for its own level, and another 4 while it was read;
# now 4 (plus a third of 8 for its mip levels). The host writes the picture itself: a frame of a flat colour.
foreach(side 1 2048)
  file(WRITE ${WORK_DIR}/flat${side}.json "{\"render\": {\"width\": ${side}, \"height\": ${side}, \"background\": [0.2, 0.6, 0.9]},
 \"nodes\": [${camera}]}\n")
  run_measured(render ${WORK_DIR}/flat${side}.json --out ${WORK_DIR}/flat${side})
  file(WRITE ${WORK_DIR}/mapped${side}.json "{\"render\": {\"width\": 64, \"height\": 48},
 \"maps\": [{\"name\": \"Picture\", \"class\": \"ImageMap\", \"params\": {\"fileName\": \"flat${side}/frame_0000.png\"}}],
 \"materials\": [{\"name\": \"Painted\", \"class\": \"StdMat\", \"params\": {\"diffuseMap\": \"Picture\"}}],
 \"nodes\": [${camera}, {\"name\": \"Ball\", \"object\": {\"class\": \"Sphere\", \"params\": {\"radius\": 40}}, \"material\": \"Painted\"}]}\n")
  run_measured(render ${WORK_DIR}/mapped${side}.json --out ${WORK_DIR}/mapped${side})
  set(mapped${side} ${peak})
endforeach()
# 4 Mi pixels: 28 MiB now, 44 to 60 MiB before.
expect_growth("a 2048 x 2048 picture" ${mapped1} ${mapped2048} 40)

# ---- `ui` pictures: each set of the line effect's rollouts took about 0.8 MiB.
foreach(count 1 40)
  set(actions "")
  foreach(i RANGE 1 ${count})
    if(actions)
      string(APPEND actions ",\n ")
    endif()
    string(APPEND actions "{\"action\": \"picture\", \"name\": \"p${i}\"}")
  endforeach()
  file(WRITE ${WORK_DIR}/pictures${count}.json "[${actions}]\n")
  run_measured(ui Korvo3_Line --script ${WORK_DIR}/pictures${count}.json --out ${WORK_DIR}/pictures${count})
  set(pictures${count} ${peak})
endforeach()
file(GLOB written ${WORK_DIR}/pictures40/p*_rollout_*.png)
list(LENGTH written n)
if(NOT n EQUAL 40)
  message(FATAL_ERROR "40 picture actions wrote ${n} rollout pictures")
endif()
expect_growth("40 picture actions" ${pictures1} ${pictures40} 14)

# ---- line sets: each held its own copy of every default parameter of its brushes and details, and a lookup table
# for each of their curves, about 400 KB a set; now about 130 KB, half of it the drawing state of its brushes.
set(lineset [=[{"class": "Korvo3_LineSet", "params": {"objects": ["Ball"]}}]=])
foreach(count 5 500)
  set(sets "${lineset}")
  foreach(i RANGE 2 ${count})
    string(APPEND sets ", ${lineset}")
  endforeach()
  file(WRITE ${WORK_DIR}/linesets${count}.json "{\"render\": {\"width\": 64, \"height\": 48},
 \"nodes\": [${camera}, {\"name\": \"Ball\", \"object\": {\"class\": \"Sphere\", \"params\": {\"radius\": 40}}}],
 \"effects\": [{\"class\": \"Korvo3_Line\", \"calls\": [{\"interface\": \"Kvo3Line\", \"function\": \"setLineset\",
   \"args\": [[${sets}]]}]}]}\n")
  run_measured(render ${WORK_DIR}/linesets${count}.json --out ${WORK_DIR}/linesets${count})
  set(linesets${count} ${peak})
endforeach()
file(READ ${WORK_DIR}/linesets5/frame_0000.png one HEX)
file(READ ${WORK_DIR}/linesets500/frame_0000.png many HEX)
if(NOT one STREQUAL many)
  message(FATAL_ERROR "500 copies of one line set drew something else than 5 of them")
endif()
# 495 more line sets: 199 MiB before, 65 MiB now in a release build, 126 MiB with the address sanitizer.
expect_growth("495 more line sets" ${linesets5} ${linesets500} 160)

# ---- render elements: each element's image was held whole while the frame was shaded, 8 bytes a pixel, then 4 at
# 8 bits a channel; now a colour element's rows go to its file as the shading finishes them, and it holds a few bands
# of rows and its encoder. 15 more elements at 1600 x 1200: 110 MiB at 4 bytes a pixel, about 20 now. No geometry:
# the images are the point.
foreach(count 1 16)
  set(elements "")
  foreach(i RANGE 1 ${count})
    if(elements)
      string(APPEND elements ",\n  ")
    endif()
    string(APPEND elements "{\"class\": \"ColorElement\", \"params\": {\"elementName\": \"c${i}\"}}")
  endforeach()
  file(WRITE ${WORK_DIR}/elements${count}.json "{\"render\": {\"width\": 1600, \"height\": 1200},
 \"nodes\": [${camera}],
 \"elements\": [${elements}]}\n")
  run_measured(render ${WORK_DIR}/elements${count}.json --out ${WORK_DIR}/elements${count})
  set(elements${count} ${peak})
endforeach()
file(GLOB written ${WORK_DIR}/elements16/frame_0000_c*.png)
list(LENGTH written n)
if(NOT n EQUAL 16)
  message(FATAL_ERROR "16 colour elements wrote ${n} element pictures")
endif()
file(READ ${WORK_DIR}/elements1/frame_0000_c1.png one HEX)
file(READ ${WORK_DIR}/elements16/frame_0000_c16.png last HEX)
if(NOT one STREQUAL last)
  message(FATAL_ERROR "the 16th colour element's picture is not the one a single element gives")
endif()
expect_growth("15 more colour elements" ${elements1} ${elements16} 60)

# ---- equal meshes: 180 more spheres of 64 segments each held their own mesh and the normals derived from it,
# about 300 KiB a sphere; now they share one. 160 MiB more before, 110 now (what is left per sphere is its ray
# scene and its camera-space vertices and normals).
foreach(count 20 200)
  set(nodes "${camera}")
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last})
    math(EXPR x "(${i} % 20) * 12 - 120")
    math(EXPR y "(${i} / 20) * 12")
    string(APPEND nodes ",\n  {\"name\": \"S${i}\", \"object\": {\"class\": \"Sphere\", \"params\": {\"radius\": 5, \"segments\": 64}}, \"position\": [${x}, ${y}, 0]}")
  endforeach()
  file(WRITE ${WORK_DIR}/spheres${count}.json "{\"render\": {\"width\": 64, \"height\": 48},\n \"nodes\": [${nodes}]}\n")
  run_measured(render ${WORK_DIR}/spheres${count}.json --out ${WORK_DIR}/spheres${count})
  set(spheres${count} ${peak})
endforeach()
expect_growth("180 more equal spheres" ${spheres20} ${spheres200} 135)

# ---- a field of boxes: 20,000 more boxes (8 vertices, 12 faces each) took 97 MiB more in a release build, then 79 (one
# ray-tracer geometry for all, one set of camera-space normals for boxes that are only moved), 158 with the address
# sanitizer; now 65, 114 with the address sanitizer: boxes given equal sizes share the sizes' storage, a node keeps
# no key lists nor world-space stage it does not use, references and handles cost no allocation of their own for the
# few entries most objects have, and the frame's entry per node is smaller. What is left per box is its node, object
# and parameter block, its render instance and vertices, and its part of the ray tracer's tree.
# The file is written a hundred boxes at a time: appending every box to one string would take minutes.
foreach(count 1000 21000)
  set(file ${WORK_DIR}/boxes${count}.json)
  file(WRITE ${file} "{\"render\": {\"width\": 64, \"height\": 48},\n \"nodes\": [${camera}")
  math(EXPR last "${count} / 100 - 1")
  foreach(chunk RANGE 0 ${last})
    set(nodes "")
    foreach(j RANGE 0 99)
      math(EXPR i "${chunk} * 100 + ${j}")
      math(EXPR x "(${i} % 150) * 2 - 150")
      math(EXPR y "(${i} / 150) * 2 - 150")
      string(APPEND nodes ",\n  {\"name\": \"B${i}\", \"object\": {\"class\": \"Box\", \"params\": {\"width\": 1, \"length\": 1, \"height\": 1}}, \"position\": [${x}, ${y}, 0]}")
    endforeach()
    file(APPEND ${file} "${nodes}")
  endforeach()
  file(APPEND ${file} "]}\n")
  # The ray tracer's parallel build makes the peak of the field vary by several MiB from run to run: the lower of two
  # runs is the one compared.
  run_measured(render ${file} --out ${WORK_DIR}/boxes${count})
  set(boxes${count} ${peak})
  run_measured(render ${file} --out ${WORK_DIR}/boxes${count})
  if(peak LESS boxes${count})
    set(boxes${count} ${peak})
  endif()
endforeach()
file(READ ${WORK_DIR}/boxes1000/frame_0000.png one HEX)
file(READ ${WORK_DIR}/boxes21000/frame_0000.png many HEX)
if(one STREQUAL many)
  message(FATAL_ERROR "21000 boxes drew what 1000 draw")
endif()
expect_growth("20000 more boxes" ${boxes1000} ${boxes21000} 150)
