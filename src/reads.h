#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string_view>

// The program's own reads of its three values, the same with every C++
// standard library. Each one skips white space (tab, line feed, vertical
// tab, form feed, carriage return and space, nothing else), then takes the
// longest text that can still continue the number; the character that ends
// it is left where the next read starts.
//
//   int32: an optional sign and decimal digits. Beyond 32 bits all the
//          digits are taken and the read fails, leaving the value alone.
//   float: an optional sign, digits with an optional point and more digits
//          (or a point and digits), then an optional exponent: e or E, an
//          optional sign and digits, counted only after a digit of the
//          number. The text is rounded once, correctly, to a float. Beyond
//          the float range the value becomes the largest float of that sign
//          and the read fails; too small, it becomes the nearest subnormal
//          or zero and the read succeeds. Text that is no number sets 0 and
//          fails.
//
// A failed read leaves the int32 alone and sets the float to 0. Input that
// ends within the white space fails before there is any text and leaves
// either value alone, as operator>> does.

// Over a stream, as operator>> would: a stream that is not good takes
// nothing; a failure sets failbit, and reaching the end of the input sets
// eofbit. The tied stream is flushed first.
void read_int32(std::istream& in, std::int32_t& value);
void read_float(std::istream& in, float& value);

// Over a piece of text, as if it were the whole of the input.
struct text_read {
    std::size_t used; // characters taken, the white space before included
    bool failed;      // whether the stream would now be in its failed state
};
text_read read_int32(std::string_view text, std::int32_t& value);
text_read read_float(std::string_view text, float& value);
