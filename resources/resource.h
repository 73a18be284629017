#pragma once
// Identifiers of the plug-in's resources: string-table entries, dialog templates, menus and bitmaps.
// Each class has its own block of a hundred string ids; shared texts sit outside those blocks.

// Library
#define IDS_LIB_DESCRIPTION 1

// Blend-mode names: the mode id is the string id (Normal 50 ... Luminosity 65)
#define IDS_BLEND_MODE_FIRST 50
#define IDS_BLEND_MODE_LAST 65

// Class display names
#define IDS_KVO3MTL_CLASS_NAME 100
#define IDS_KVO3MTLEX_CLASS_NAME 200
#define IDS_KVO3ZONE_CLASS_NAME 300
#define IDS_KVO3STROKE_CLASS_NAME 400
#define IDS_KVO3REFMAP_CLASS_NAME 500
#define IDS_KVO3MTLLINE_CLASS_NAME 600
#define IDS_KVO3LINERENDELEM_CLASS_NAME 800
#define IDS_KVO3MTLRENDELEM_CLASS_NAME 900
#define IDS_KVO3LINE_CLASS_NAME 1000
#define IDS_KVO3LINESET_CLASS_NAME 1100
#define IDS_KVO3BRUSH_CLASS_NAME 1200
#define IDS_KVO3BRUSHDETAIL_CLASS_NAME 1300
#define IDS_KVO3HELPERLINEMERGE_CLASS_NAME 2000
#define IDS_KVO3NORMCPYMOD_CLASS_NAME 2200
#define IDS_KVO3PERSPECTIVECAMMOD_CLASS_NAME 2300
#define IDS_KVO3PERSPECTIVESWPOINT_CLASS_NAME 2400
#define IDS_KVO3PERSPECTIVEOBJMOD_CLASS_NAME 2500
#define IDS_KVO3FILEOUT_CLASS_NAME 3000

// Gradation zone: rollout title, parameter names, sub-map names
#define IDS_ZONE_ROLLOUT_TITLE 301
#define IDS_ZONE_POS_MIN 310
#define IDS_ZONE_POS_MAX 311
#define IDS_ZONE_ENABLE 312
#define IDS_ZONE_COLOR 313
#define IDS_ZONE_MAP_OPACITY 314
#define IDS_ZONE_MAP_ENABLE 315
#define IDS_ZONE_BLEND 317
#define IDS_ZONE_ALPHA 318
#define IDS_ZONE_STROKE_ENABLE 319
#define IDS_ZONE_ID 320
#define IDS_ZONE_STROKES 321
#define IDS_ZONE_COLOR_MAP 390
#define IDS_ZONE_STROKE 391

// Highlight-shape polygon parameters
#define IDS_POLY_NODE_ANGLE 4910
#define IDS_POLY_NODE_RADIUS 4911
#define IDS_POLY_NODE_TYPE 4912
#define IDS_POLY_HANDLE0 4913
#define IDS_POLY_HANDLE1 4914
#define IDS_POLY_NODE_RESET_NUM 4915

// Dialog templates
#define IDD_KVO3ZONE 106

// Shared texts
#define IDS_PARAM_CHANGE 11001
