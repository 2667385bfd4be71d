/*
 * Turns the flags of the lines read into the figures of the report and into an lcov tracefile.
 * SummariseCoverage and LcovTracefile both split the script with Sections and filter its lines
 * with Counts, so their totals of lines agree. FormatCoverage and CoverageJson only print a
 * finished summary, whose tracefile name the caller sets after SummariseCoverage has returned.
 * Line numbers are 1-based body lines throughout, hence the - 1 at each access to the model's
 * lines. Names and texts stay in Windows-1252 until they are written out as UTF-8.
 */
#include "coverage.h"

#include <algorithm>

#include "check.h"
#include "json.h"
#include "platform/platform.h"

namespace km {

namespace {

// The sections of a script, in order: each label line and the lines after it up to the next one.
struct Section {
  std::string name;
  int label = 0;         // body line of the label, 0 before the first label
  int first = 0, last = 0;  // the lines after the label; first > last when there are none
};

// A blank line does nothing when it is read: it counts neither way (nor does a label's line, which
// no section's range holds, nor an *ENDIF line, which no command acts on: it only ends the skip of
// a false *IF, and a true one runs past it).
bool Counts(const ScriptModel& model, int line) {
  const std::string_view text = model.lines[static_cast<size_t>(line) - 1];
  return text.find_first_not_of(" \t") != std::string_view::npos && !text.starts_with("*ENDIF ");
}

std::string Text(const ScriptModel& model, int line) { return std::string(model.lines[static_cast<size_t>(line) - 1]); }

std::vector<Section> Sections(const ScriptModel& model) {
  std::vector<Section> out{{"", 0, 1, 0}};
  for (size_t i = 0; i < model.lines.size(); ++i) {
    const int line = static_cast<int>(i) + 1;
    std::string name;
    if (IsLabelLine(model.lines[i], &name)) {
      out.push_back({name, line, line + 1, line});
      continue;
    }
    out.back().last = line;
  }
  // Still empty when the script begins with a label or has no lines; in the latter case the result
  // is empty.
  if (out.front().last < out.front().first) out.erase(out.begin());
  return out;
}

std::string LinesText(int first, int last) {
  return first == last ? "line " + std::to_string(first)
                       : "lines " + std::to_string(first) + "-" + std::to_string(last);
}

std::string SectionName(const std::string& name) {
  return name.empty() ? "(before the first label)" : Cp1252ToUtf8(name);
}

std::string RangeJson(const CoverageSummary::Range& r) {
  return JsonObject({{"section", JsonQuote(Cp1252ToUtf8(r.section))},
                     {"first", std::to_string(r.first)},
                     {"last", std::to_string(r.last)},
                     {"text", JsonQuote(Cp1252ToUtf8(r.text))}});
}

}  // namespace

// A union of the flags, so the order in which searchers are merged does not matter.
void LineCoverage::Merge(const LineCoverage& other) {
  if (reached_.size() < other.reached_.size()) reached_.resize(other.reached_.size(), 0);
  for (size_t i = 0; i < other.reached_.size(); ++i) reached_[i] |= other.reached_[i];
}

CoverageSummary SummariseCoverage(const ScriptModel& model, const LineCoverage& reached) {
  CoverageSummary c;
  for (const Section& s : Sections(model)) {
    std::vector<int> unread;
    int count = 0;
    for (int l = s.first; l <= s.last; ++l) {
      if (!Counts(model, l)) continue;
      ++count;
      if (!reached.Reached(static_cast<size_t>(l))) unread.push_back(l);
    }
    // A section of blank and *ENDIF lines alone is listed neither as reached nor as unreached.
    if (count == 0) continue;
    c.lines += count;
    c.reached += count - static_cast<int>(unread.size());
    // A section read nowhere becomes one range and adds no runs, so no line is reported twice.
    if (static_cast<int>(unread.size()) == count) {
      c.sections.push_back({s.name, unread.front(), unread.back(), Text(model, unread.front())});
      continue;
    }
    // Unread lines with only blank lines between them make one run.
    for (size_t i = 0; i < unread.size(); ++i) {
      const bool joins = i > 0 && [&] {
        for (int l = unread[i - 1] + 1; l < unread[i]; ++l)
          if (Counts(model, l)) return false;
        return true;
      }();
      if (joins) c.runs.back().last = unread[i];
      else c.runs.push_back({s.name, unread[i], unread[i], Text(model, unread[i])});
    }
  }
  return c;
}

std::string LcovTracefile(const ScriptModel& model, const LineCoverage& reached, const std::string& file,
                          int lineOffset) {
  std::string out = "TN:kelc_explore\nSF:" + file + "\n";
  int functions = 0, functionsHit = 0;
  std::string hits;
  for (const Section& s : Sections(model)) {
    // Lines before the first label belong to no function; the DA records below still include them.
    if (s.label == 0) continue;
    bool any = false, hit = false;
    for (int l = s.first; l <= s.last; ++l)
      if (Counts(model, l)) {
        any = true;
        hit = hit || reached.Reached(static_cast<size_t>(l));
      }
    if (!any) continue;
    const std::string name = Cp1252ToUtf8(s.name);
    out += "FN:" + std::to_string(s.label + lineOffset) + "," + name + "\n";
    // Held back so that all FN records come before the FNDA ones.
    hits += "FNDA:" + std::string(hit ? "1" : "0") + "," + name + "\n";
    ++functions;
    functionsHit += hit ? 1 : 0;
  }
  out += hits;
  out += "FNF:" + std::to_string(functions) + "\nFNH:" + std::to_string(functionsHit) + "\n";
  int found = 0, hit = 0;
  for (const Section& s : Sections(model))
    for (int l = s.first; l <= s.last; ++l) {
      if (!Counts(model, l)) continue;
      const bool r = reached.Reached(static_cast<size_t>(l));
      out += "DA:" + std::to_string(l + lineOffset) + (r ? ",1\n" : ",0\n");
      ++found;
      hit += r ? 1 : 0;
    }
  out += "LF:" + std::to_string(found) + "\nLH:" + std::to_string(hit) + "\nend_of_record\n";
  return out;
}

std::string FormatCoverage(const CoverageSummary& c) {
  char percent[32];
  // A script with no counting lines shows 100.0% instead of dividing by zero.
  std::snprintf(percent, sizeof percent, "%.1f%%", c.lines ? 100.0 * c.reached / c.lines : 100.0);
  std::string s = "coverage: " + std::to_string(c.reached) + " of " + std::to_string(c.lines) + " lines reached (" +
                  percent + ")";
  if (!c.tracefile.empty()) s += ", lcov tracefile " + c.tracefile;
  s += "\nsections never reached: " + std::to_string(c.sections.size()) + "\n";
  for (const auto& r : c.sections)
    s += "  " + SectionName(r.section) + " (" +
         LinesText(r.first, r.last) + ")\n";
  s += "lines never reached in the other sections: " + std::to_string(c.runs.size()) + "\n";
  for (const auto& r : c.runs)
    s += "  " + LinesText(r.first, r.last) + " in " + SectionName(r.section) +
         " (" + Cp1252ToUtf8(r.text) + ")\n";
  return s;
}

// Unlike the text report, this leaves the section name empty for lines before the first label.
std::string CoverageJson(const CoverageSummary& c) {
  std::vector<std::string> sections, runs;
  for (const auto& r : c.sections) sections.push_back(RangeJson(r));
  for (const auto& r : c.runs) runs.push_back(RangeJson(r));
  return JsonObject({{"lines", std::to_string(c.lines)},
                     {"reached", std::to_string(c.reached)},
                     {"tracefile", JsonQuote(c.tracefile)},
                     {"sections_never_reached", JsonArray(sections)},
                     {"lines_never_reached", JsonArray(runs)}});
}

}  // namespace km
