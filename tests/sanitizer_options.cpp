// SPDX-License-Identifier: GPL-2.0-or-later
// The sanitizers' settings for the test process itself (the programs it starts get
// them through their environment).
#include "support.hpp"

extern "C" const char *__asan_default_options() { return testing_support::kAsanOptions; }
extern "C" const char *__ubsan_default_options() { return testing_support::kUbsanOptions; }
