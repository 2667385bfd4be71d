/*
 * Checks command-line words against a Command's table of options and operands, and writes the
 * usage and help texts from the same table. Parse goes through the words once, left to right,
 * filling Args as it goes, and looks for missing options and operands only after the last word.
 * Values are kept as text: Parse tests a count with ReadCount, and Args::Count converts it again
 * when asked.
 */
#include "cli/options.h"

#include <algorithm>
#include <ostream>

#ifndef KM_VERSION
#define KM_VERSION "0.0.0"
#endif

namespace km::cli {
namespace {

const Option* Find(const Command& c, std::string_view name) {
  for (const Option& o : c.options)
    if (o.name == name) return &o;
  return nullptr;
}

// Nineteen digits at most, because any such number fits in 64 bits and stoull then can't throw.
// Signs and blanks are refused, and v is left alone on failure.
bool ReadCount(const std::string& text, uint64_t& v) {
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  v = std::stoull(text);
  return true;
}

std::string OptionWords(const Option& o) { return o.kind == Kind::Switch ? o.name : o.name + " " + o.value; }

}  // namespace

const char* Version() { return KM_VERSION; }

bool Args::Has(std::string_view name) const {
  for (const auto& [n, v] : given)
    if (n == name) return true;
  return false;
}

std::string Args::Text(std::string_view name, const std::string& fallback) const {
  for (size_t i = given.size(); i-- > 0;)
    if (given[i].first == name) return given[i].second;
  return fallback;
}

uint64_t Args::Count(std::string_view name, uint64_t fallback) const {
  uint64_t v = fallback;
  return Has(name) && ReadCount(Text(name), v) ? v : fallback;
}

std::string Usage(const Command& c) {
  std::string s = "usage: " + c.program;
  for (const Option& o : c.options) s += o.required ? " " + OptionWords(o) : " [" + OptionWords(o) + "]";
  for (size_t i = 0; i < c.operands.size(); ++i)
    s += i < c.requiredOperands ? " " + c.operands[i] : " [" + c.operands[i] + "]";
  return s;
}

std::string Help(const Command& c) {
  std::string s = Usage(c) + "\n\n" + c.summary + "\n";
  if (!c.options.empty()) s += "\noptions:\n";
  // --help always gets a row, so the width starts there and the padding below can't drop under two
  // spaces. With "--game DIR" as the longest entry, --help is followed by 6 spaces.
  size_t width = std::string("--help").size();
  for (const Option& o : c.options) width = std::max(width, OptionWords(o).size());
  auto row = [&](const std::string& words, const std::string& help) {
    s += "  " + words + std::string(width + 2 - words.size(), ' ') + help + "\n";
  };
  for (const Option& o : c.options) row(OptionWords(o), o.help);
  row("--help", "print this help and exit");
  if (!c.details.empty()) s += "\n" + c.details + (c.details.back() == '\n' ? "" : "\n");
  return s;
}

std::optional<int> Parse(const Command& c, const std::vector<std::string>& words, Args& args, std::ostream& out,
                         std::ostream& err) {
  auto fail = [&](const std::string& why) {
    err << c.program << ": " << why << '\n' << Usage(c) << "\n(" << c.program << " --help tells more)\n";
    return 2;
  };
  bool optionsEnded = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    // An empty word and a lone "-" count as operands, as does everything after "--".
    if (optionsEnded || w.size() < 2 || w[0] != '-') {
      if (args.operands.size() >= c.operands.size()) return fail("unexpected argument '" + w + "'");
      args.operands.push_back(w);
      continue;
    }
    if (w == "--") {
      optionsEnded = true;
      continue;
    }
    // Answered on the spot: a fault in an earlier word has already returned 2, and later words go
    // unread.
    if (w == "--help" || w == "-h") {
      out << Help(c);
      return 0;
    }
    if (w == "--version") {
      out << c.program << ' ' << Version() << '\n';
      return 0;
    }
    const size_t eq = w.find('=');
    // Only the first = splits, so "--game=a=b" gives the value "a=b". Without one, eq is npos and
    // substr takes the whole word.
    const std::string name = w.substr(0, eq);
    const Option* o = Find(c, name);
    if (!o) return fail("unknown option '" + name + "'");
    std::string value;
    if (o->kind == Kind::Switch) {
      if (eq != std::string::npos) return fail("option '" + name + "' takes no value");
    } else if (eq != std::string::npos) {
      value = w.substr(eq + 1);
    } else if (i + 1 < words.size()) {
      // The next word is taken whatever it looks like: "--game --help" makes "--help" the value.
      value = words[++i];
    } else {
      return fail("option '" + name + "' needs a value (" + o->value + ")");
    }
    uint64_t n = 0;
    if (o->kind == Kind::Count && (!ReadCount(value, n) || n < o->min))
      return fail("option '" + name + "' needs a whole number" +
                  (o->min ? " of at least " + std::to_string(o->min) : std::string()) + ", not '" + value + "'");
    args.given.emplace_back(name, value);
  }
  for (const Option& o : c.options)
    if (o.required && !args.Has(o.name)) return fail("option '" + o.name + "' is missing");
  // Operands fill in order, so their count is the index of the first missing name;
  // requiredOperands must not exceed c.operands.size().
  if (args.operands.size() < c.requiredOperands) return fail("missing " + c.operands[args.operands.size()]);
  return std::nullopt;
}

}  // namespace km::cli
