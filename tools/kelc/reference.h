// kelc help: the story reference, read from the engine's own tables (the command table, the
// story integers, the *KEY words, the choice captions and the pocket rows).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/options.h"
#include "logic/story_state.h"

namespace km {

// The story integers a meaning text names: "Name = v" sets it, any other mention reads it.
void StoryMentions(const std::string& meaning, StoryMask& sets, StoryMask& reads);

// The whole reference as Markdown: what docs/reference.md holds.
std::string ReferenceMarkdown();

const cli::Command& HelpCommand();
// `kelc help [COMMAND|keys|choices|story|pocket] [--markdown]`; 2 for a word it does not know.
int RunHelp(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace km
