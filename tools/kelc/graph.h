// kelc graph: the story's labels and jumps as Graphviz DOT.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "check.h"

namespace km {

// Labels are nodes; *GOTO/*JUMP lines are edges labelled with the *IF texts that guard them;
// a section that reads on into the next label gets a dashed edge, *DONE an edge to an end node.
// Edges between the same nodes in the same style are merged; sections showing the same picture
// form a cluster. With `section` (a label name), only the edges that touch it.
std::string StoryGraph(const ScriptModel& model, const ScriptFlow& flow, const std::string& section = "");

// `kelc graph SRC|KMWIN.dat`: DOT on `out`; exit status 1 when the script cannot be read.
const cli::Command& GraphCommand();
int RunGraph(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace km
