#pragma once
// Text of the PostScript files the vector images write: numbers as C's "%G" gives them in the "C" locale, whatever
// the process's locale, PostScript string literals and CR LF line ends.

#include <initializer_list>
#include <string>
#include <string_view>

#include "lineui/fileout/VectorImage.h"

namespace pstext {

// "%G" of the value widened to double: six significant digits, no trailing zeros, a capital E exponent below 1E-04
// and from 1E+06 on (0.5, 0.333333, 1E-05, 1.23457E+06). A non-finite value, which PostScript cannot read, is
// written as 0; the writers leave out records that hold one, so this only guards header lines.
void AppendNumber(std::string& out, float value);
// The numbers separated by single blanks.
void AppendNumbers(std::string& out, std::initializer_list<float> values);
void AppendInt(std::string& out, int value);
// A PostScript string literal with its parentheses. Parentheses and backslashes are escaped, and control bytes are
// written as octal escapes so the literal stays on its line; other bytes, UTF-8 included, are written as they are.
void AppendString(std::string& out, std::string_view text);
inline void EndLine(std::string& out) {
  out += "\r\n";
}
inline void Line(std::string& out, std::string_view text) {
  out += text;
  EndLine(out);
}

bool AllFinite(std::initializer_list<float> values);

// The record holds the values its type needs (a lineto 2 or 4): the optimiser leaves any other record alone and
// the writers write nothing for it. Records are public, so this is not taken on trust.
bool WellFormed(const VectorRecord& record);
// Every float the record holds is finite; the writers leave out a record that holds another.
bool Finite(const VectorRecord& record);
// "[", each dash length followed by a blank, "] offset d".
void AppendDashLine(std::string& out, const VectorRecord& record);
// "%" and the text. A comment is one line: a line break in its text would turn the rest of it into PostScript.
void AppendCommentLine(std::string& out, const VectorRecord& record);

}  // namespace pstext
