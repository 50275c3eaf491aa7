// All program output goes through say().
#include "tagcore/print.hpp"

#include <cstdarg>
#include <cstdio>

namespace tagcore {

void say(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
}

} // namespace tagcore
