#include "shading_shaderfile/formatscan.h"

#include <cstring>

namespace {

// Longest run of flags and width taken into one conversion.
const size_t MAX_FLAGS = 15;

bool is_flag(char c)
{
    return c != 0 && std::strchr("-+ #0123456789.", c) != nullptr;
}

// Flags, width and precision in the order printf knows them, with at most
// four digits each: [-+ #0]* digits [. digits].
bool well_formed(const char *p, const char *end)
{
    while (p < end && std::strchr("-+ #0", *p)) ++p;
    for (int pass = 0; pass < 2; ++pass) {
        int digits = 0;
        while (p < end && *p >= '0' && *p <= '9') ++p, ++digits;
        if (digits > 4) return false;
        if (pass == 0) {
            if (p == end) return true;
            if (*p != '.') return false;
            ++p;
        }
    }
    return p == end;
}

bool is_conversion(char c)
{
    return c != 0 && std::strchr("%cdfgmnpsv", c) != nullptr;
}

} // namespace

char string_escape(char c)
{
    switch (c) {
    case '"': return '"';
    case '\\': return '\\';
    case 't': return '\t';
    case 'n': return '\n';
    case 'r': return '\r';
    default: return 0;
    }
}

std::string string_constant_text(const char *as_written)
{
    std::string text;
    for (const char *p = as_written; p && *p; ++p) {
        char e = *p == '\\' ? string_escape(p[1]) : 0;
        if (e) ++p;
        text += e ? e : *p;
    }
    return text;
}

FormatStep next_format_step(const char *p)
{
    FormatStep step;
    if (!p || !*p) return step;
    if (*p == '\\') {
        char e = p[1];
        step.kind = FormatStep::TEXT;
        step.length = e ? 2 : 1;   // a trailing backslash ends the text
        if (e == 't') step.text = "\t";
        else if (e == 'n') step.text = "\n";
        else if (e == 'r') step.text = "\r";
        return step;
    }
    step.kind = FormatStep::TEXT;
    if (*p != '%') {
        step.length = 1;
        step.text = *p;
        return step;
    }
    const char *q = p + 1;
    while (is_flag(*q) && static_cast<size_t>(q - p - 1) < MAX_FLAGS) ++q;
    if (!is_conversion(*q) || !well_formed(p + 1, q)) {
        // Not a conversion we know: the text stands as written.
        step.length = static_cast<size_t>(q - p);
        step.text.assign(p, step.length);
        return step;
    }
    step.kind = FormatStep::CONVERSION;
    step.length = static_cast<size_t>(q - p) + 1;
    step.conversion = *q;
    step.flags.assign(p + 1, q);
    return step;
}

char conversion_takes(char conversion)
{
    switch (conversion) {
    case 'd': case 'f': case 'g': return 'f';
    case 'c': case 'n': case 'p': case 'v': return 't';
    case 'm': return 'm';
    case 's': return 's';
    default: return 0;
    }
}
