// The check table of *KEY: named checks, generators and the code entry, tested in order
// against the first line of a block.
#pragma once

#include <span>
#include <string>

#include "logic/story_state.h"

namespace km {

class Game;

// What an entry of the check table does to the command.
enum class KeyEnds {
  Generator,  // slots rewritten; testing goes on with the following entries
  Continue,   // the interpreter reads on after the block
  Stop,       // the interpreter run ends
};

struct KeyEntry {
  const char* name;
  bool wholeLine;     // the first line must equal the name; otherwise it must begin with it
  const char* meaning;  // what it offers or checks, for authors; story integers by their names
  StoryMask reads;    // story integers that decide the slots, a write or the code entry (later)
  StoryMask outcomeReads;  // story integers that decide nothing but the outcome word it leaves
  StoryMask writes;   // story integers it writes whatever their values
  KeyEnds (*action)(Game&);
  // A Continue that always leaves this outcome word, whatever the story and the caption were.
  const char* always = nullptr;
  // Of what it reads, those it reads only all together, as whether any of them is 1.
  StoryMask anyOf = 0;
  bool Matches(const std::string& first) const { return wholeLine ? first == name : first.rfind(name, 0) == 0; }
};

std::span<const KeyEntry> KeyTable();

}  // namespace km
