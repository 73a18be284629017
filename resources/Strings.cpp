/*
 * Pairs each resource string id with its English text in kStringTable and exports the entry count
 * as kStringTableSize, which Resources.cpp puts into the module's resource table. Ids come from
 * resource.h except the blend-mode names, which use literal ids. Some texts appear under two ids:
 * a material and its render element share a display name.
 */
#include "resources/Strings.h"

#include <iterator>

#include "resources/resource.h"

// The literal ids 50 to 65 must stay equal to IDS_BLEND_MODE_FIRST through IDS_BLEND_MODE_LAST,
// since a blend mode's id is its string id. So mode 53 reads "Multiply", and a mode added past 65
// needs a new entry here and a new last id.
const ResString kStringTable[] = {
    {IDS_LIB_DESCRIPTION, "Korvo 3 (VELTRA)"},

    // Blend modes, by mode id
    {50, "Normal"},
    {51, "Additive"},
    {52, "Subtractive"},
    {53, "Multiply"},
    {54, "Screen"},
    {55, "Overlay"},
    {56, "Soft Light"},
    {57, "Hard Light"},
    {58, "Darken"},
    {59, "Lighten"},
    {60, "Difference"},
    {61, "Exclusion"},
    {62, "Hue"},
    {63, "Saturation"},
    {64, "Color"},
    {65, "Luminosity"},

    {IDS_KVO3MTL_CLASS_NAME, "Korvo 3 Material"},
    {IDS_KVO3MTLEX_CLASS_NAME, "Advanced Settings"},
    {IDS_KVO3ZONE_CLASS_NAME, "Zone"},
    {IDS_KVO3STROKE_CLASS_NAME, "Korvo 3 Stroke"},
    {IDS_KVO3REFMAP_CLASS_NAME, "Korvo 3 Reflection/Refraction"},
    {IDS_KVO3MTLLINE_CLASS_NAME, "Line Functions"},
    {IDS_KVO3LINERENDELEM_CLASS_NAME, "Korvo 3 Line"},
    {IDS_KVO3MTLRENDELEM_CLASS_NAME, "Korvo 3 Material"},
    {IDS_KVO3LINE_CLASS_NAME, "Korvo 3 Line"},
    {IDS_KVO3LINESET_CLASS_NAME, "Korvo 3 Lineset"},
    {IDS_KVO3BRUSH_CLASS_NAME, "Brush Settings"},
    {IDS_KVO3BRUSHDETAIL_CLASS_NAME, "Brush DETAILS"},
    {IDS_KVO3HELPERLINEMERGE_CLASS_NAME, "Line Merge"},
    {IDS_KVO3NORMCPYMOD_CLASS_NAME, "Korvo 3 Normal Copy"},
    {IDS_KVO3PERSPECTIVECAMMOD_CLASS_NAME, "Korvo 3 Perspective Deform"},
    {IDS_KVO3PERSPECTIVESWPOINT_CLASS_NAME, "Korvo 3 Perspective Deform Switch Point"},
    // Full-width parentheses, as the string table has always had them.
    {IDS_KVO3PERSPECTIVEOBJMOD_CLASS_NAME, "Korvo 3 Perspective Deform\uFF08Obj\uFF09"},
    {IDS_KVO3FILEOUT_CLASS_NAME, "Korvo 3 File Output"},

    {IDS_ZONE_ROLLOUT_TITLE, "Zone"},
    {IDS_ZONE_POS_MIN, "MIN"},
    {IDS_ZONE_POS_MAX, "MAX"},
    {IDS_ZONE_ENABLE, "ENABLE"},
    {IDS_ZONE_COLOR, "COLOR"},
    {IDS_ZONE_MAP_OPACITY, "MAP OPACITY"},
    {IDS_ZONE_MAP_ENABLE, "MAP ENABLE"},
    {IDS_ZONE_BLEND, "BLEND"},
    {IDS_ZONE_ALPHA, "ALPHA"},
    {IDS_ZONE_STROKE_ENABLE, "STROKE ENABLE"},
    {IDS_ZONE_ID, "ID"},
    {IDS_ZONE_STROKES, "STROKES"},
    {IDS_ZONE_COLOR_MAP, "COLOR MAP"},
    {IDS_ZONE_STROKE, "STROKE"},

    // The angle and radius labels are swapped; scripts and the parameter list have always shown them so.
    {IDS_POLY_NODE_ANGLE, "NODE RADIUS"},
    {IDS_POLY_NODE_RADIUS, "NODE ANGLE"},
    {IDS_POLY_NODE_TYPE, "NODE TYPE"},
    {IDS_POLY_HANDLE0, "HANDLE0"},
    {IDS_POLY_HANDLE1, "HANDLE1"},
    {IDS_POLY_NODE_RESET_NUM, "NODE RESET NUM"},

    {IDS_PARAM_CHANGE, "Param Change"},
};

// std::size reads the bound from the definition above, so adding an entry updates the count with
// no other edit. It must be defined in this file, because Strings.h declares the array without a
// bound.
const std::size_t kStringTableSize = std::size(kStringTable);
