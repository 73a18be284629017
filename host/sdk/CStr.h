#pragma once
// A narrow, owned, NUL-terminated string, as host interfaces pass names and labels.

#include <string>

class CStr {
 public:
  CStr() = default;
  CStr(const char* s) : s_(s ? s : "") {}  // NOLINT: implicit, as host code passes literals
  CStr(std::string s) : s_(std::move(s)) {}  // NOLINT

  const char* data() const { return s_.c_str(); }
  operator const char*() const { return s_.c_str(); }  // NOLINT
  int Length() const { return static_cast<int>(s_.size()); }
  bool isNull() const { return s_.empty(); }
  void Resize(int n);  // n < 0 is taken as 0; growth pads with NULs
  const std::string& str() const { return s_; }

  CStr& operator=(const char* s) {
    s_ = s ? s : "";
    return *this;
  }
  CStr& operator+=(const CStr& o) {
    s_ += o.s_;
    return *this;
  }
  CStr operator+(const CStr& o) const { return CStr(s_ + o.s_); }
  bool operator==(const CStr& o) const { return s_ == o.s_; }
  bool operator==(const char* o) const { return s_ == (o ? o : ""); }
  bool operator<(const CStr& o) const { return s_ < o.s_; }

  // printf-style formatting into the string; returns the new length.
  int printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

 private:
  std::string s_;
};
