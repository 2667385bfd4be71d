// Which lines of a story the interpreter read while kelc explore played it: an lcov tracefile for
// genhtml, and the sections and lines no explored state ever read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace km {

struct ScriptModel;

// One flag per body line, set when the interpreter reads that line. Each searcher keeps its own;
// they are merged at the end.
class LineCoverage {
 public:
  void Reset(size_t lines) { reached_.assign(lines, 0); }
  // `line` is 1-based; lines outside the body are ignored.
  void Mark(size_t line) {
    if (line - 1 < reached_.size()) reached_[line - 1] = 1;
  }
  void Merge(const LineCoverage& other);
  bool Reached(size_t line) const { return line - 1 < reached_.size() && reached_[line - 1]; }

 private:
  std::vector<uint8_t> reached_;
};

// Every body line counts but a blank one and a label's own line, which a jump passes over. A section
// is a label's line and the lines up to the next label.
struct CoverageSummary {
  struct Range {
    std::string section;  // label name, "" before the first label
    int first = 0, last = 0;  // body lines, 1-based
    std::string text;         // the first line's text
  };
  int lines = 0;    // lines that count
  int reached = 0;  // of them, read in some explored state
  std::vector<Range> sections;  // sections none of whose lines was read
  std::vector<Range> runs;      // further runs of unread lines, inside sections that were read
  std::string tracefile;        // where the lcov tracefile was written
};
CoverageSummary SummariseCoverage(const ScriptModel& model, const LineCoverage& reached);

// The lcov tracefile of one file: body line n is line n + lineOffset of `file` (0 for the story
// source, which kelc build turns into body lines one for one; the header and index lines for the
// built script). Sections are written as functions, so genhtml lists them too.
std::string LcovTracefile(const ScriptModel& model, const LineCoverage& reached, const std::string& file,
                          int lineOffset);

// The summary as report lines and as one JSON object.
std::string FormatCoverage(const CoverageSummary& c);
std::string CoverageJson(const CoverageSummary& c);

}  // namespace km
