// How shaders read the text of printf and format, shared by the compiler
// (which checks the arguments against the conversions) and the interpreter
// (which formats): string escapes, and the steps through a format text.
#pragma once
#include <cstddef>
#include <string>

// The character a backslash and c stand for in a string constant (\" \\ \t
// \n \r); 0 when c is no escape there and both characters stay.
char string_escape(char c);
// A string constant's text as written in the source, its escapes resolved.
std::string string_constant_text(const char *as_written);

// One step through a format text.
struct FormatStep {
    enum Kind { TEXT, CONVERSION, END } kind = END;
    size_t length = 0;   // characters of the format taken
    std::string text;    // TEXT: what it gives (a backslash pair gives a tab, a new line, a return or nothing)
    char conversion = 0; // CONVERSION: one of % c d f g m n p s v
    std::string flags;   // CONVERSION: flags, width and precision as written
};
// The step at p: '%' with at most 15 characters of "-+ #0123456789." in
// printf's order (four digits at most for width and precision) and a known
// conversion letter is a conversion; another '%' run stands as written.
FormatStep next_format_step(const char *p);
// What a conversion takes: 'f' a float (d f g), 't' a triple (c n p v),
// 'm' a matrix, 's' a string; 0 for "%%".
char conversion_takes(char conversion);
