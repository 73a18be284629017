# `korvo3-host render`: one PNG per frame named by its number (8 or 16 bits per channel), the written files listed
# on stdout; the command line's size, frames and samples override the scene's; a scene that cannot be read, a
# missing scene file and a wrong command line fail with their own exit codes and a message that says why, and write
# nothing.
# Run with -DHOST=<korvo3-host> -DWORK_DIR=<a scratch folder>.

include(${CMAKE_CURRENT_LIST_DIR}/HostCommand.cmake)

# The bit depth and size of a PNG file, from its header.
function(png_header file depthVar widthVar heightVar)
  file(READ ${file} head LIMIT 25 HEX)
  string(SUBSTRING "${head}" 32 8 w)
  string(SUBSTRING "${head}" 40 8 h)
  string(SUBSTRING "${head}" 48 2 d)
  math(EXPR w "0x${w}")
  math(EXPR h "0x${h}")
  math(EXPR d "0x${d}")
  set(${depthVar} ${d} PARENT_SCOPE)
  set(${widthVar} ${w} PARENT_SCOPE)
  set(${heightVar} ${h} PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(WRITE ${WORK_DIR}/ball.json [=[
{"render": {"width": 40, "height": 30, "frames": [0, 0]},
 "nodes": [{"name": "Cam", "object": {"class": "PerspectiveCamera"}, "position": [0, -100, 0], "target": [0, 0, 0]},
           {"name": "Sun", "object": {"class": "DirectionalLight"}, "position": [0, -100, 100], "target": [0, 0, 0]},
           {"name": "Ball", "object": {"class": "Sphere"}, "keys": {"position": [[0, [-10, 0, 0]], [2, [10, 0, 0]]]}}]}
]=])
file(WRITE ${WORK_DIR}/broken.json [=[{"nodes": [{"name": "Ball", "object": {"class": "NoSuchThing"}}]}]=])

run_host(0 render ${WORK_DIR}/ball.json --out ${WORK_DIR}/out8)
expect("${out}" "^[^\n]*out8/frame_0000.png\n$" "stdout of one frame")
png_header(${WORK_DIR}/out8/frame_0000.png depth width height)
if(NOT depth EQUAL 8 OR NOT width EQUAL 40 OR NOT height EQUAL 30)
  message(FATAL_ERROR "frame_0000.png: ${width} x ${height} at ${depth} bits, expected 40 x 30 at 8")
endif()

run_host(0 render ${WORK_DIR}/ball.json --out ${WORK_DIR}/out16 --frames 1-2 --size 24x16 --samples 2 --threads 3
         --depth 16)
expect("${out}" "frame_0001.png\n[^\n]*frame_0002.png\n$" "stdout of two frames")
file(GLOB written RELATIVE ${WORK_DIR}/out16 ${WORK_DIR}/out16/*)
list(SORT written)
if(NOT written STREQUAL "frame_0001.png;frame_0002.png")
  message(FATAL_ERROR "written: ${written}")
endif()
png_header(${WORK_DIR}/out16/frame_0002.png depth width height)
if(NOT depth EQUAL 16 OR NOT width EQUAL 24 OR NOT height EQUAL 16)
  message(FATAL_ERROR "frame_0002.png: ${width} x ${height} at ${depth} bits, expected 24 x 16 at 16")
endif()
file(READ ${WORK_DIR}/out16/frame_0001.png f1 HEX)
file(READ ${WORK_DIR}/out16/frame_0002.png f2 HEX)
if(f1 STREQUAL f2)
  message(FATAL_ERROR "the moving ball renders the same picture in frames 1 and 2")
endif()

# Enabled render elements are written beside the frame, named by the element; a name cannot leave the folder, and
# a name taken twice falls back to the element's place in the list.
file(WRITE ${WORK_DIR}/elements.json [=[
{"render": {"width": 8, "height": 8},
 "nodes": [{"name": "Cam", "object": {"class": "OrthographicCamera"}, "position": [0, 0, 100]},
           {"name": "Floor", "object": {"class": "Plane"}}],
 "elements": [{"class": "ColorElement", "params": {"elementName": "beauty"}},
              {"class": "ColorElement", "params": {"elementName": "../x"}},
              {"class": "ColorElement", "params": {"elementName": "off", "enabled": false}},
              {"class": "ColorElement", "params": {"elementName": "element4"}},
              {"class": "ColorElement", "params": {"elementName": "beauty"}},
              {"class": "ColorElement", "params": {"elementName": "element4"}}]}
]=])
run_host(0 render ${WORK_DIR}/elements.json --out ${WORK_DIR}/elements)
file(GLOB written RELATIVE ${WORK_DIR}/elements ${WORK_DIR}/elements/*)
list(SORT written)
if(NOT written STREQUAL
   "frame_0000.png;frame_0000__._x.png;frame_0000_beauty.png;frame_0000_element4.png;frame_0000_element5.png;frame_0000_element6.png")
  message(FATAL_ERROR "written with elements: ${written}")
endif()
expect("${out}" "frame_0000_beauty.png\n.*frame_0000.png\n$" "stdout with elements")

run_host(1 render ${WORK_DIR}/broken.json --out ${WORK_DIR}/bad)
expect("${err}" "broken.json: nodes\\[0\\] \"Ball\": object: unknown class \"NoSuchThing\"" "stderr of a broken scene")
run_host(1 render ${WORK_DIR}/missing.json --out ${WORK_DIR}/bad)
expect("${err}" "missing.json: no such file" "stderr of a missing scene")
if(EXISTS ${WORK_DIR}/bad)
  message(FATAL_ERROR "a failed render made its output folder")
endif()

foreach(args "render" "render;${WORK_DIR}/ball.json" "render;${WORK_DIR}/ball.json;--out;x;--samples;17"
             "render;${WORK_DIR}/ball.json;--out;x;--frames;3-1" "render;${WORK_DIR}/ball.json;--out;x;--size;10"
             "render;${WORK_DIR}/ball.json;--out;x;--depth;12" "render;${WORK_DIR}/ball.json;--out;x;--bogus;1")
  run_host(2 ${args})
  expect("${err}" "korvo3-host render: " "stderr of `${args}`")
endforeach()
