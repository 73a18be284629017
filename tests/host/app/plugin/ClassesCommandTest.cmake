# `korvo3-host classes` over the test modules: the good modules' classes are listed on stdout, one aligned line
# each, while the faulty modules' errors go to stderr and do not stop the listing; the message a module posted
# while it loaded is dispatched before it is unloaded; a missing folder and a wrong command line fail with their
# own exit codes.
# Run with -DHOST=<korvo3-host> -DPLUGIN_DIR=<folder of the test modules>.

include(${CMAKE_CURRENT_LIST_DIR}/../HostCommand.cmake)

run_host(0 classes --plugins ${PLUGIN_DIR})
# testplugin.dlt loads first (name order); testplugin_more.dlt adds only its material, its reference target's
# identity being taken.
set(expected
    "0  TestPluginTarget   Test Target         0x200  \\(0x7E570001, 0x00000001\\)\n"
    "1  TestPluginMtl      Test Material       0xC00  \\(0x7E570002, 0x00000001\\)\n"
    "2  TestPluginMoreMtl  Test More Material  0xC00  \\(0x7E570003, 0x00000001\\)\n")
string(JOIN "" expected ${expected})
expect("${out}" "^${expected}$" "stdout")
expect("${err}" "testplugin: posted message ran\n" "stderr: what a module posts runs before it is unloaded")
foreach(fault "testplugin_noexport.dlt: missing export LibClassDesc"
              "testplugin_badversion.dlt: built for SDK version 0x[0-9A-F]+, this host loads 0x[0-9A-F]+"
              "testplugin_initfail.dlt: LibInitialize failed")
  expect("${err}" "${fault}" "stderr")
endforeach()

run_host(1 classes --plugins ${PLUGIN_DIR}/no-such-folder)
expect("${err}" "no-such-folder" "stderr of a missing folder")
expect("${out}" "^$" "stdout of a missing folder")

foreach(args "classes;--plugins" "classes;--bogus" "classes;extra" "nosuchcommand")
  run_host(2 ${args})
  expect("${err}" "usage: korvo3-host" "stderr of '${args}'")
endforeach()
