// SPDX-License-Identifier: GPL-2.0-or-later
// The builder's output: the image written aside and put in place when complete, or,
// in setCRC mode without -o, only the tag rewritten through the image's descriptor.
#pragma once

#include "tagcore/output/output_file.hpp"
#include "tagjoin/join_plan.hpp"
#include "tagjoin/join_report.hpp"

namespace tagjoin {

// Starts the output of a plan that writes a whole image, before the pass fills it; a
// failure to start is told by commit_image.
void start_output(const JoinPlan &plan, tagcore::OutputFile &out);

// Ends the run's output with the complete tag: written in last, at the front of the
// image, which is then put in place; in place, only the tag is written. Prints nothing.
JoinOutcome commit_image(const JoinPlan &plan, const JoinInputs &inputs, tagcore::OutputFile &out,
                         const tagcore::TagBytes &tag);

} // namespace tagjoin
