#pragma once
// Parameter types and flags of parameter blocks. A table type is its element type plus TYPE_TAB.

#include "host/win/WinTypes.h"

using ParamID = short;

enum ParamType2 : int {
  TYPE_FLOAT = 0,
  TYPE_INT = 1,
  TYPE_RGBA = 2,  // a colour without alpha
  TYPE_POINT3 = 3,
  TYPE_BOOL = 4,
  TYPE_ANGLE = 5,      // float, radians
  TYPE_PCNT_FRAC = 6,  // float, a fraction shown as a percentage
  TYPE_WORLD = 7,      // float, world units
  TYPE_STRING = 8,
  TYPE_FILENAME = 9,
  TYPE_MTL = 14,
  TYPE_TEXMAP = 15,
  TYPE_BITMAP = 16,  // held as its file name
  TYPE_INODE = 17,
  TYPE_REFTARG = 18,

  TYPE_TAB = 0x800,
  TYPE_FLOAT_TAB = TYPE_FLOAT | TYPE_TAB,
  TYPE_INT_TAB = TYPE_INT | TYPE_TAB,
  TYPE_RGBA_TAB = TYPE_RGBA | TYPE_TAB,
  TYPE_POINT3_TAB = TYPE_POINT3 | TYPE_TAB,
  TYPE_BOOL_TAB = TYPE_BOOL | TYPE_TAB,
  TYPE_ANGLE_TAB = TYPE_ANGLE | TYPE_TAB,
  TYPE_PCNT_FRAC_TAB = TYPE_PCNT_FRAC | TYPE_TAB,
  TYPE_WORLD_TAB = TYPE_WORLD | TYPE_TAB,
  TYPE_STRING_TAB = TYPE_STRING | TYPE_TAB,
  TYPE_FILENAME_TAB = TYPE_FILENAME | TYPE_TAB,
  TYPE_MTL_TAB = TYPE_MTL | TYPE_TAB,
  TYPE_TEXMAP_TAB = TYPE_TEXMAP | TYPE_TAB,
  TYPE_BITMAP_TAB = TYPE_BITMAP | TYPE_TAB,
  TYPE_INODE_TAB = TYPE_INODE | TYPE_TAB,
  TYPE_REFTARG_TAB = TYPE_REFTARG | TYPE_TAB,
};

constexpr bool IsTabType(int type) { return (type & TYPE_TAB) != 0; }
constexpr int BaseType(int type) { return type & ~TYPE_TAB; }

// Kinds of stored value.
constexpr bool IsFloatType(int type) {
  int b = BaseType(type);
  return b == TYPE_FLOAT || b == TYPE_ANGLE || b == TYPE_PCNT_FRAC || b == TYPE_WORLD;
}
constexpr bool IsIntType(int type) { return BaseType(type) == TYPE_INT || BaseType(type) == TYPE_BOOL; }
constexpr bool IsPoint3Type(int type) { return BaseType(type) == TYPE_RGBA || BaseType(type) == TYPE_POINT3; }
constexpr bool IsStringType(int type) {
  int b = BaseType(type);
  return b == TYPE_STRING || b == TYPE_FILENAME || b == TYPE_BITMAP;
}
constexpr bool IsRefType(int type) {
  int b = BaseType(type);
  return b == TYPE_MTL || b == TYPE_TEXMAP || b == TYPE_INODE || b == TYPE_REFTARG;
}
// Values that may carry keys over time (interpolated linearly between keys).
constexpr bool IsKeyableType(int type) { return IsFloatType(type) || IsPoint3Type(type); }

// Parameter flags.
constexpr DWORD P_ANIMATABLE = 0x0001;
constexpr DWORD P_OWNERS_REF = 0x0002;    // the value is the owner's reference number ParamDef::refNo (+ table index)
constexpr DWORD P_VARIABLE_SIZE = 0x0004;  // a table whose length the user may change
constexpr DWORD P_NO_AUTO_LABELS = 0x0008;
constexpr DWORD P_TRANSIENT = 0x0010;  // not saved
constexpr DWORD P_SUBANIM = 0x0020;
// A reference parameter the block does not reference: its accessor (ParamDef::accessor) keeps the target, and the
// block neither saves, clones nor resets it.
constexpr DWORD P_NO_REF = 0x0100;

// Block flags.
constexpr DWORD P_AUTO_CONSTRUCT = 0x0001;  // MakeAutoParamBlocks builds the block at its reference index
constexpr DWORD P_AUTO_UI = 0x0002;         // the host builds the block's rollout from its dialog template
constexpr DWORD P_VERSION = 0x0004;         // the block carries a version number

// User-interface controls a parameter is bound to.
enum class ParamControl {
  None,
  Spinner,
  CheckBox,
  RadioButtons,
  ColorSwatch,
  MapButton,
  MtlButton,
  NodeButton,
  Edit,
  ComboBox,  // the chosen entry is the value
  ListBox,   // the chosen row is the value
};
enum class SpinnerKind { Float, Int, Universe };
