// The story's fixed words as authors see them, read from the rows of the engine's own tables:
// the *KEY words, the choice captions with effects and the pocket rows.
#pragma once

#include <vector>

namespace km {

struct WordRow {
  const char* word;
  const char* meaning;     // story integers by their names: "Name = v" sets, any other mention reads
  bool wholeLine = false;  // *KEY words: matches only a first line equal to the word
};

std::vector<WordRow> KeyWords();        // in the order they are tested
std::vector<WordRow> ChoiceCaptions();  // captions whose click changes the story state
std::vector<WordRow> PocketRows();      // the row text and when it is listed

}  // namespace km
