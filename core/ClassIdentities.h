/*
 * Defines, as compile-time constants, the class id of each plug-in class and one Kvo3ClassIdentity
 * record per class that joins that id to its public flag, display name, super class, category and
 * internal name. Each record takes its class id from the constant declared above it, so changing
 * an id here changes its record with it. The display name comes either from a string resource id
 * with a null literal or, where the string id is 0, from the literal. Internal names differ from
 * record to record.
 */
#pragma once
// The identities of the plug-in's classes. The whole plug-in recognises its own objects by super class id and
// class id, and the host knows each class by these values, so they never change: scene files carry them.

#include "core/Kvo3ClassDesc.h"
#include "resources/resource.h"

// Most ids share this first word and differ only in the second; a class is told apart by the whole
// pair, so a new id must not repeat any pair listed here.
inline constexpr Class_ID kKvo3MtlClassID(0x20101757, 0x081454DE);
inline constexpr Class_ID kKvo3MtlExClassID(0x20101757, 0x08140140);
// This pair repeats the second word of kKvo3MtlExClassID and differs only in the first word, which
// still makes it a distinct id because the two words are compared together.
inline constexpr Class_ID kKvo3MtlLineClassID(0x20102057, 0x08140140);
inline constexpr Class_ID kKvo3ZoneClassID(0x20101757, 0x08140210);
inline constexpr Class_ID kKvo3StrokeClassID(0x20101757, 0x081401A0);
inline constexpr Class_ID kKvo3RefMapClassID(0x20101757, 0x081401A5);
inline constexpr Class_ID kKvo3LineClassID(0x20101757, 0x0814032E);
inline constexpr Class_ID kKvo3LinesetClassID(0x20101757, 0x081403F9);
inline constexpr Class_ID kKvo3BrushClassID(0x20101757, 0x081401FD);
inline constexpr Class_ID kKvo3BrushDetailClassID(0x20101757, 0x081401FF);
inline constexpr Class_ID kKvo3FileoutClassID(0x16853937, 0x75441E21);
// This first word is shared only with kKvo3MtlShaderClassID at the end of the list, not with the
// material ids.
inline constexpr Class_ID kZqPolygonCtrlClassID(0x54022257, 0x081402BE);
inline constexpr Class_ID kKvo3NormcpyModClassID(0x064F0B1E, 0x4B5729AB);
inline constexpr Class_ID kKvo3PerspectiveCamModClassID(0x16AF093B, 0x114E2CDC);
inline constexpr Class_ID kKvo3PerspectiveSWPointClassID(0x27943E50, 0x16775D1F);
inline constexpr Class_ID kKvo3PerspectiveObjModClassID(0x7D1805B3, 0x648D51EA);
inline constexpr Class_ID kKvo3MtlRendElemClassID(0x0BFF63FD, 0x76F52825);
inline constexpr Class_ID kKvo3LineRendElemClassID(0x1866364B, 0x024D04E2);
inline constexpr Class_ID kKvo3HelperLineMergeClassID(0x452E0449, 0x68E236CA);
inline constexpr Class_ID kKvo3MtlShaderClassID(0x54022257, 0x0814EB92);

// public, display name (string id or literal), super class, class id, category, internal name
inline constexpr Kvo3ClassIdentity kKvo3MtlIdentity{
    1, IDS_KVO3MTL_CLASS_NAME, nullptr, MATERIAL_CLASS_ID, kKvo3MtlClassID, "", "Korvo3_Material"};
// The first field is 0 here and for the line material below, so of the three material records only
// kKvo3MtlIdentity is marked public.
inline constexpr Kvo3ClassIdentity kKvo3MtlExIdentity{
    0, IDS_KVO3MTLEX_CLASS_NAME, nullptr, MATERIAL_CLASS_ID, kKvo3MtlExClassID, "", "Korvo3_MaterialEx"};
inline constexpr Kvo3ClassIdentity kKvo3MtlLineIdentity{
    0, IDS_KVO3MTLLINE_CLASS_NAME, nullptr, MATERIAL_CLASS_ID, kKvo3MtlLineClassID, "", "Korvo3_MaterialLine"};
inline constexpr Kvo3ClassIdentity kKvo3ZoneIdentity{
    0, IDS_KVO3ZONE_CLASS_NAME, nullptr, REF_TARGET_CLASS_ID, kKvo3ZoneClassID, "", "Korvo3_Zone"};
inline constexpr Kvo3ClassIdentity kKvo3StrokeIdentity{
    1, IDS_KVO3STROKE_CLASS_NAME, nullptr, TEXMAP_CLASS_ID, kKvo3StrokeClassID, "", "Korvo3_Stroke"};
inline constexpr Kvo3ClassIdentity kKvo3RefMapIdentity{
    1, IDS_KVO3REFMAP_CLASS_NAME, nullptr, TEXMAP_CLASS_ID, kKvo3RefMapClassID, "", "Korvo3_RefMap"};
inline constexpr Kvo3ClassIdentity kKvo3LineIdentity{
    1, IDS_KVO3LINE_CLASS_NAME, nullptr, RENDER_EFFECT_CLASS_ID, kKvo3LineClassID, "", "Korvo3_Line"};
inline constexpr Kvo3ClassIdentity kKvo3LinesetIdentity{
    0, IDS_KVO3LINESET_CLASS_NAME, nullptr, REF_TARGET_CLASS_ID, kKvo3LinesetClassID, "", "Korvo3_LineSet"};
inline constexpr Kvo3ClassIdentity kKvo3BrushIdentity{
    0, IDS_KVO3BRUSH_CLASS_NAME, nullptr, TEXMAP_CLASS_ID, kKvo3BrushClassID, "", "Korvo3_Brush"};
inline constexpr Kvo3ClassIdentity kKvo3BrushDetailIdentity{
    0, IDS_KVO3BRUSHDETAIL_CLASS_NAME, nullptr, TEXMAP_CLASS_ID, kKvo3BrushDetailClassID, "", "Korvo3_BrushDetail"};
inline constexpr Kvo3ClassIdentity kKvo3FileoutIdentity{
    1, IDS_KVO3FILEOUT_CLASS_NAME, nullptr, RENDER_EFFECT_CLASS_ID, kKvo3FileoutClassID, "", "Korvo3_Fileout"};
// The string id is 0, so the literal gives the display name, and it is the same string as the
// internal name.
inline constexpr Kvo3ClassIdentity kZqPolygonCtrlIdentity{
    0, 0, "ZqPolygonCtrl", REF_TARGET_CLASS_ID, kZqPolygonCtrlClassID, "", "ZqPolygonCtrl"};
inline constexpr Kvo3ClassIdentity kKvo3NormcpyModIdentity{
    1, IDS_KVO3NORMCPYMOD_CLASS_NAME, nullptr, OSM_CLASS_ID, kKvo3NormcpyModClassID, "", "Korvo3_NormalCopyModifier"};
// The two perspective modifiers differ in super class: this one is an object-space modifier
// (OSM_CLASS_ID), the object modifier below a world-space one (WSM_CLASS_ID).
inline constexpr Kvo3ClassIdentity kKvo3PerspectiveCamModIdentity{
    1,  IDS_KVO3PERSPECTIVECAMMOD_CLASS_NAME, nullptr, OSM_CLASS_ID, kKvo3PerspectiveCamModClassID,
    "", "Korvo3_PerspectiveCameraModifier"};
inline constexpr Kvo3ClassIdentity kKvo3PerspectiveSWPointIdentity{0,
                                                                   IDS_KVO3PERSPECTIVESWPOINT_CLASS_NAME,
                                                                   nullptr,
                                                                   REF_TARGET_CLASS_ID,
                                                                   kKvo3PerspectiveSWPointClassID,
                                                                   "",
                                                                   "Korvo3_PerspectiveSWPoint"};
inline constexpr Kvo3ClassIdentity kKvo3PerspectiveObjModIdentity{
    1,  IDS_KVO3PERSPECTIVEOBJMOD_CLASS_NAME, nullptr, WSM_CLASS_ID, kKvo3PerspectiveObjModClassID,
    "", "Korvo3_PerspectiveObjectModifier"};
inline constexpr Kvo3ClassIdentity kKvo3MtlRendElemIdentity{
    1,  IDS_KVO3MTLRENDELEM_CLASS_NAME, nullptr, RENDER_ELEMENT_CLASS_ID, kKvo3MtlRendElemClassID,
    "", "Korvo3_MtlRenderElement"};
inline constexpr Kvo3ClassIdentity kKvo3LineRendElemIdentity{
    1,  IDS_KVO3LINERENDELEM_CLASS_NAME, nullptr, RENDER_ELEMENT_CLASS_ID, kKvo3LineRendElemClassID,
    "", "Korvo3_LineRenderElement"};
// The only record with a non-empty category; every other record leaves its category as an empty
// string.
inline constexpr Kvo3ClassIdentity kKvo3HelperLineMergeIdentity{1,
                                                                IDS_KVO3HELPERLINEMERGE_CLASS_NAME,
                                                                nullptr,
                                                                HELPER_CLASS_ID,
                                                                kKvo3HelperLineMergeClassID,
                                                                "Korvo 3",
                                                                "Korvo3_HelperLineMerge"};
// Like ZqPolygonCtrl, it has string id 0 and a literal display name; it is the only record under
// SHADER_CLASS_ID and is not marked public.
inline constexpr Kvo3ClassIdentity kKvo3MtlShaderIdentity{
    0, 0, "Kvo3MtlShader", SHADER_CLASS_ID, kKvo3MtlShaderClassID, "", "Kvo3MtlShader"};
