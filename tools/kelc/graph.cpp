#include "graph.h"

#include <algorithm>
#include <map>
#include <ostream>
#include <set>

#include "platform/platform.h"

namespace km {

namespace {

std::string Dot(const std::string& cp1252) {
  std::string out = "\"";
  for (char c : Cp1252ToUtf8(cp1252)) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string GuardText(const std::vector<std::string>& guards) {
  std::string s;
  for (const std::string& g : guards) s += (s.empty() ? "" : " / ") + g;
  return s;
}

}  // namespace

std::string StoryGraph(const ScriptModel& m, const ScriptFlow& flow) {
  std::string out = "digraph story {\n  rankdir=LR;\n  node [shape=box, fontname=\"Helvetica\"];\n";
  std::set<std::string> names;
  const bool needStart = std::any_of(flow.jumps.begin(), flow.jumps.end(), [](const auto& j) { return j.from < 0; }) ||
                         std::any_of(flow.dones.begin(), flow.dones.end(), [](const auto& d) { return d.from < 0; });
  if (needStart) out += "  \"(top of file)\" [shape=plaintext];\n";
  for (const ScriptModel::Label& l : m.labels) {
    if (!names.insert(l.name).second) continue;
    out += "  " + Dot(l.name) + (l.name == "j1" ? " [penwidth=2]" : "") + ";\n";
  }
  auto node = [&](int from) { return from < 0 ? std::string("\"(top of file)\"") : Dot(m.labels[static_cast<size_t>(from)].name); };
  std::set<std::string> missing;
  for (const ScriptFlow::Jump& j : flow.jumps) {
    std::string attrs;
    const std::string guard = GuardText(j.guards);
    if (!guard.empty()) attrs += "label=" + Dot(guard);
    if (j.keyword == "*JUMP") attrs += std::string(attrs.empty() ? "" : ", ") + "style=bold";
    if (!m.Find(j.target) && missing.insert(j.target).second)
      out += "  " + Dot(j.target) + " [color=red, fontcolor=red, xlabel=\"not a label\"];\n";
    out += "  " + node(j.from) + " -> " + Dot(j.target) + (attrs.empty() ? "" : " [" + attrs + "]") + ";\n";
  }
  if (!flow.dones.empty()) out += "  \"*DONE\" [shape=doublecircle];\n";
  for (const ScriptFlow::Done& d : flow.dones) {
    const std::string guard = GuardText(d.guards);
    out += "  " + node(d.from) + " -> \"*DONE\"" + (guard.empty() ? "" : " [label=" + Dot(guard) + "]") + ";\n";
  }
  // Sections that read on into the section that follows them in the file.
  std::vector<size_t> order(m.labels.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return m.labels[a].start < m.labels[b].start; });
  bool endNode = false;
  for (size_t k = 0; k < order.size(); ++k) {
    const size_t from = order[k];
    if (from >= flow.fallsThrough.size() || !flow.fallsThrough[from] || m.Find(m.labels[from].name) != &m.labels[from]) continue;
    size_t next = k + 1;
    while (next < order.size() && m.labels[order[next]].start == m.labels[from].start) ++next;
    if (next < order.size()) {
      out += "  " + Dot(m.labels[from].name) + " -> " + Dot(m.labels[order[next]].name) + " [style=dashed, label=\"reads on\"];\n";
    } else {
      if (!endNode) out += "  \"(end of file)\" [shape=octagon, color=red, fontcolor=red];\n";
      endNode = true;
      out += "  " + Dot(m.labels[from].name) + " -> \"(end of file)\" [style=dashed, color=red];\n";
    }
  }
  return out + "}\n";
}

const cli::Command& GraphCommand() {
  static const cli::Command c{"kelc graph",
                              "Writes the story's sections and jumps as a Graphviz graph.",
                              {},
                              {"SRC|KMWIN.dat"},
                              1,
                              "Draw it with: kelc graph story.src | dot -Tsvg > story.svg"};
  return c;
}

int RunGraph(const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
  cli::Args parsed;
  if (auto status = cli::Parse(GraphCommand(), words, parsed, out, err)) return *status;
  const std::vector<std::string>& args = parsed.operands;
  ScriptModel model;
  std::vector<Diagnostic> diags;
  if (!LoadScriptModel(args[0], model, diags)) {
    for (const Diagnostic& d : diags) err << FormatDiagnostic(args[0], d) << '\n';
    return 1;
  }
  ScriptFlow flow;
  CheckScript(model, GameFolderOf(args[0], ""), &flow);
  out << StoryGraph(model, flow);
  return 0;
}

}  // namespace km
