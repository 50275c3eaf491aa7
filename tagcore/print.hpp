// All program output goes through say(): printf formats on standard output, checked
// by the compiler.
#pragma once

namespace tagcore {

__attribute__((format(printf, 1, 2))) void say(const char *format, ...);

} // namespace tagcore
