# `korvo3-host save` writes a JSON scene as a saved scene file, and `render --merge` renders a scene with that file's
# nodes merged in: the merged box shows beside the scene's own, or in its place with --clash replace, or not at all
# with --clash skip. A file that cannot be merged and a wrong command line fail with a message.
# Run with -DHOST=<korvo3-host> -DWORK_DIR=<a scratch folder>.

include(${CMAKE_CURRENT_LIST_DIR}/HostCommand.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(WRITE ${WORK_DIR}/scene.json [=[
{"render": {"width": 40, "height": 20},
 "nodes": [{"name": "Cam", "object": {"class": "OrthographicCamera", "params": {"width": 80}}, "position": [0, 0, 100]},
           {"name": "Box", "object": {"class": "Box", "params": {"width": 10, "length": 10, "height": 10}},
            "position": [-20, 0, 0]}]}
]=])
file(WRITE ${WORK_DIR}/part.json [=[
{"nodes": [{"name": "Box", "object": {"class": "Box", "params": {"width": 10, "length": 10, "height": 10}},
            "position": [20, 0, 0], "modifiers": [{"class": "Twist", "params": {"angle": 45}}]}]}
]=])

run_host(0 save ${WORK_DIR}/part.json --out ${WORK_DIR}/part.k3s)
expect("${out}" "part.k3s\n$" "stdout of save")

run_host(0 render ${WORK_DIR}/scene.json --out ${WORK_DIR}/plain)
foreach(clash keep replace skip)
  run_host(0 render ${WORK_DIR}/scene.json --out ${WORK_DIR}/${clash} --merge ${WORK_DIR}/part.k3s --clash ${clash})
  file(READ ${WORK_DIR}/${clash}/frame_0000.png ${clash} HEX)
endforeach()
file(READ ${WORK_DIR}/plain/frame_0000.png plain HEX)
if(keep STREQUAL plain OR replace STREQUAL plain OR replace STREQUAL keep)
  message(FATAL_ERROR "merging the box changed nothing, or replacing did the same as keeping")
endif()
if(NOT skip STREQUAL plain)
  message(FATAL_ERROR "a skipped box still shows")
endif()

run_host(1 render ${WORK_DIR}/scene.json --out ${WORK_DIR}/bad --merge ${WORK_DIR}/scene.json)
expect("${err}" "scene.json: not a readable scene file" "stderr of merging a JSON file")
run_host(1 render ${WORK_DIR}/scene.json --out ${WORK_DIR}/bad --merge ${WORK_DIR}/none.k3s)
expect("${err}" "cannot read" "stderr of merging a missing file")
foreach(args "render;${WORK_DIR}/scene.json;--out;x;--clash;keep" "render;${WORK_DIR}/scene.json;--out;x;--merge;f;--clash;both"
             "save;${WORK_DIR}/part.json" "save;${WORK_DIR}/part.json;--out;x;--bogus;1")
  run_host(2 ${args})
  expect("${err}" "korvo3-host (render|save): " "stderr of `${args}`")
endforeach()
