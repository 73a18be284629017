# `korvo3-host classes` on the built Korvo3.dlt lists its 19 classes in registration order.
cmake_policy(SET CMP0007 NEW)
# Run with -DHOST=<korvo3-host> -DPLUGIN_DIR=<folder of Korvo3.dlt>.

execute_process(COMMAND ${HOST} classes --plugins ${PLUGIN_DIR} RESULT_VARIABLE code OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT code EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "korvo3-host classes: exit code ${code}\nstdout:\n${out}\nstderr:\n${err}")
endif()

set(expected
    "Korvo3_Material +Korvo 3 Material +0xC00 +\\(0x20101757, 0x081454DE\\)"
    "Korvo3_MaterialEx +Advanced Settings +0xC00 +\\(0x20101757, 0x08140140\\)"
    "Korvo3_MaterialLine +Line Functions +0xC00 +\\(0x20102057, 0x08140140\\)"
    "Korvo3_Zone +Zone +0x200 +\\(0x20101757, 0x08140210\\)"
    "Korvo3_Stroke +Korvo 3 Stroke +0xC10 +\\(0x20101757, 0x081401A0\\)"
    "Korvo3_RefMap +Korvo 3 Reflection/Refraction +0xC10 +\\(0x20101757, 0x081401A5\\)"
    "Korvo3_Line +Korvo 3 Line +0x1090 +\\(0x20101757, 0x0814032E\\)"
    "Korvo3_LineSet +Korvo 3 Lineset +0x200 +\\(0x20101757, 0x081403F9\\)"
    "Korvo3_Brush +Brush Settings +0xC10 +\\(0x20101757, 0x081401FD\\)"
    "Korvo3_BrushDetail +Brush DETAILS +0xC10 +\\(0x20101757, 0x081401FF\\)"
    "Korvo3_Fileout +Korvo 3 File Output +0x1090 +\\(0x16853937, 0x75441E21\\)"
    "ZqPolygonCtrl +ZqPolygonCtrl +0x200 +\\(0x54022257, 0x081402BE\\)"
    "Korvo3_NormalCopyModifier +Korvo 3 Normal Copy +0x810 +\\(0x064F0B1E, 0x4B5729AB\\)"
    "Korvo3_PerspectiveCameraModifier +Korvo 3 Perspective Deform +0x810 +\\(0x16AF093B, 0x114E2CDC\\)"
    "Korvo3_PerspectiveSWPoint +Korvo 3 Perspective Deform Switch Point +0x200 +\\(0x27943E50, 0x16775D1F\\)"
    "Korvo3_PerspectiveObjectModifier +Korvo 3 Perspective Deform.+Obj.+ +0x820 +\\(0x7D1805B3, 0x648D51EA\\)"
    "Korvo3_MtlRenderElement +Korvo 3 Material +0x1150 +\\(0x0BFF63FD, 0x76F52825\\)"
    "Korvo3_LineRenderElement +Korvo 3 Line +0x1150 +\\(0x1866364B, 0x024D04E2\\)"
    "Korvo3_HelperLineMerge +Line Merge +0x50 +\\(0x452E0449, 0x68E236CA\\)")

string(REPLACE "\n" ";" lines "${out}")
list(FILTER lines EXCLUDE REGEX "^$")
list(LENGTH lines count)
if(NOT count EQUAL 19)
  message(FATAL_ERROR "expected 19 classes, got ${count}:\n${out}")
endif()
set(i 0)
foreach(want ${expected})
  list(GET lines ${i} line)
  if(NOT line MATCHES "^${i} +${want}$")
    message(FATAL_ERROR "line ${i} does not match '${i} +${want}':\n${line}")
  endif()
  math(EXPR i "${i} + 1")
endforeach()
