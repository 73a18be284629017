/*
 * Identities of plug-in classes and interfaces, each a pair of 32-bit words (part A, part B), with
 * super class ids as plain 32-bit numbers. Both id types compare by both words and order by part A
 * first, then part B, so they can key ordered containers. A std::hash specialisation lets Class_ID
 * key unordered ones too. A default-constructed id has both words all ones.
 */
#pragma once
// Class identities: a class is known to the host by its super class id and its two-word class id.

#include <cstddef>
#include <cstdint>
#include <functional>

using SClass_ID = std::uint32_t;

// Super class ids, by the numbers the host uses.
constexpr SClass_ID BASENODE_CLASS_ID = 0x0001;
constexpr SClass_ID GEOMOBJECT_CLASS_ID = 0x0010;
constexpr SClass_ID CAMERA_CLASS_ID = 0x0020;
constexpr SClass_ID LIGHT_CLASS_ID = 0x0030;
constexpr SClass_ID SHAPE_CLASS_ID = 0x0040;
constexpr SClass_ID HELPER_CLASS_ID = 0x0050;
constexpr SClass_ID PARAMETER_BLOCK2_CLASS_ID = 0x0082;
constexpr SClass_ID REF_MAKER_CLASS_ID = 0x0100;
constexpr SClass_ID REF_TARGET_CLASS_ID = 0x0200;
constexpr SClass_ID OSM_CLASS_ID = 0x0810;
constexpr SClass_ID WSM_CLASS_ID = 0x0820;
constexpr SClass_ID MATERIAL_CLASS_ID = 0x0C00;
constexpr SClass_ID TEXMAP_CLASS_ID = 0x0C10;
constexpr SClass_ID UVGEN_CLASS_ID = 0x0C20;
constexpr SClass_ID RENDER_EFFECT_CLASS_ID = 0x1090;
constexpr SClass_ID ATMOSPHERIC_CLASS_ID = 0x10A0;
constexpr SClass_ID SHADER_CLASS_ID = 0x10B0;
constexpr SClass_ID RENDER_ELEMENT_CLASS_ID = 0x1150;

class Class_ID {
 public:
  // Both words all ones, so any id built from those two values equals a default one.
  constexpr Class_ID() : a_(0xFFFFFFFF), b_(0xFFFFFFFF) {}
  constexpr Class_ID(std::uint32_t a, std::uint32_t b) : a_(a), b_(b) {}
  constexpr std::uint32_t PartA() const { return a_; }
  constexpr std::uint32_t PartB() const { return b_; }
  constexpr void SetPartA(std::uint32_t a) { a_ = a; }
  constexpr void SetPartB(std::uint32_t b) { b_ = b; }
  constexpr bool operator==(const Class_ID& o) const { return a_ == o.a_ && b_ == o.b_; }
  constexpr bool operator!=(const Class_ID& o) const { return !(*this == o); }
  // Part A decides and part B breaks ties: (1, 9) < (2, 0), and (2, 0) < (2, 1).
  constexpr bool operator<(const Class_ID& o) const { return a_ < o.a_ || (a_ == o.a_ && b_ < o.b_); }

 private:
  std::uint32_t a_;
  std::uint32_t b_;
};

// Interfaces (function publishing, GetInterface) are named by the same two words.
class Interface_ID {
 public:
  constexpr Interface_ID() : a_(0xFFFFFFFF), b_(0xFFFFFFFF) {}
  constexpr Interface_ID(std::uint32_t a, std::uint32_t b) : a_(a), b_(b) {}
  constexpr std::uint32_t PartA() const { return a_; }
  constexpr std::uint32_t PartB() const { return b_; }
  constexpr bool operator==(const Interface_ID& o) const { return a_ == o.a_ && b_ == o.b_; }
  constexpr bool operator!=(const Interface_ID& o) const { return !(*this == o); }
  constexpr bool operator<(const Interface_ID& o) const { return a_ < o.a_ || (a_ == o.a_ && b_ < o.b_); }

 private:
  std::uint32_t a_;
  std::uint32_t b_;
};

template <>
struct std::hash<Class_ID> {
  std::size_t operator()(const Class_ID& id) const noexcept {
    // Part A goes in the high bits and part B is xor'ed into the low ones. With a 64-bit size_t
    // the words do not overlap, so (1, 2) hashes to 0x100000002.
    return (static_cast<std::size_t>(id.PartA()) << 32) ^ id.PartB();
  }
};
