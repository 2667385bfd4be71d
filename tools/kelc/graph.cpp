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

constexpr size_t kLabelColumns = 28;  // an edge label line longer than this is shortened
constexpr size_t kLabelLines = 3;     // merged edges show this many labels, then a count

// Cuts `text` (Windows-1252) to kLabelColumns characters, marking the cut.
std::string Shortened(const std::string& text) {
  return text.size() <= kLabelColumns ? text : text.substr(0, kLabelColumns - 3) + "...";
}

// One arrow of the drawing: every jump, end or reading-on between the same two nodes in the
// same style, with the guards of each joined into its label.
struct Edge {
  std::string from, to;  // DOT node ids
  std::string style;     // DOT attributes besides the label
  std::vector<std::string> labels;
};

std::string EdgeLine(const Edge& e) {
  std::string label;  // DOT text: each label escaped, "\n" between them
  for (size_t k = 0; k < e.labels.size() && k < kLabelLines; ++k) {
    const std::string quoted = Dot(Shortened(e.labels[k]));
    label += (k ? "\\n" : "") + quoted.substr(1, quoted.size() - 2);
  }
  if (e.labels.size() > kLabelLines) label += "\\n(+" + std::to_string(e.labels.size() - kLabelLines) + " more)";
  std::string attrs = label.empty() ? "" : "label=\"" + label + "\"";
  if (!e.style.empty()) attrs += (attrs.empty() ? "" : ", ") + e.style;
  return "  " + e.from + " -> " + e.to + (attrs.empty() ? "" : " [" + attrs + "]") + ";\n";
}

// The scene picture each section shows with *SHOW, by label index ("" when it shows none).
std::vector<std::string> ScenePictures(const ScriptModel& m) {
  std::vector<std::string> pictures(m.labels.size());
  for (size_t k = 0; k < m.labels.size(); ++k) {
    size_t end = m.lines.size();
    for (const ScriptModel::Label& other : m.labels)
      if (other.start > m.labels[k].start) end = std::min(end, other.start);
    for (size_t i = m.labels[k].start; i < end; ++i)
      if (m.lines[i].starts_with("*SHOW ")) {
        pictures[k] = m.lines[i].substr(6);
        break;
      }
  }
  return pictures;
}

}  // namespace

std::string StoryGraph(const ScriptModel& m, const ScriptFlow& flow, const std::string& section) {
  auto node = [&](int from) { return from < 0 ? std::string("\"(top of file)\"") : Dot(m.labels[static_cast<size_t>(from)].name); };
  std::vector<Edge> edges;
  auto add = [&](const std::string& from, const std::string& to, const std::string& style, const std::string& label) {
    for (Edge& e : edges)
      if (e.from == from && e.to == to && e.style == style) {
        if (!label.empty() && std::find(e.labels.begin(), e.labels.end(), label) == e.labels.end())
          e.labels.push_back(label);
        return;
      }
    edges.push_back({from, to, style, label.empty() ? std::vector<std::string>{} : std::vector<std::string>{label}});
  };
  std::set<std::string> missing;
  for (const ScriptFlow::Jump& j : flow.jumps) {
    if (!m.Find(j.target)) missing.insert(j.target);
    add(node(j.from), Dot(j.target), j.keyword == "*JUMP" ? "style=bold" : "", GuardText(j.guards));
  }
  for (const ScriptFlow::Done& d : flow.dones) add(node(d.from), "\"*DONE\"", "", GuardText(d.guards));
  // Sections that read on into the section that follows them in the file.
  std::vector<size_t> order(m.labels.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return m.labels[a].start < m.labels[b].start; });
  for (size_t k = 0; k < order.size(); ++k) {
    const size_t from = order[k];
    if (from >= flow.fallsThrough.size() || !flow.fallsThrough[from] || m.Find(m.labels[from].name) != &m.labels[from]) continue;
    size_t next = k + 1;
    while (next < order.size() && m.labels[order[next]].start == m.labels[from].start) ++next;
    if (next < order.size())
      add(Dot(m.labels[from].name), Dot(m.labels[order[next]].name), "style=dashed", "reads on");
    else
      add(Dot(m.labels[from].name), "\"(end of file)\"", "style=dashed, color=red", "");
  }

  // With a section: only the edges into and out of it, and the nodes they join.
  std::set<std::string> shown;
  if (!section.empty()) {
    const std::string id = Dot(section);
    edges.erase(std::remove_if(edges.begin(), edges.end(), [&](const Edge& e) { return e.from != id && e.to != id; }),
                edges.end());
    shown.insert(id);
    for (const Edge& e : edges) shown.insert({e.from, e.to});
  }
  auto visible = [&](const std::string& id) { return section.empty() || shown.count(id) > 0; };
  std::set<std::string> used;
  for (const Edge& e : edges) used.insert({e.from, e.to});

  std::string out = "digraph story {\n  rankdir=LR;\n  node [shape=box, fontname=\"Helvetica\"];\n"
                    "  edge [fontname=\"Helvetica\", fontsize=10];\n";
  if (used.count("\"(top of file)\"")) out += "  \"(top of file)\" [shape=plaintext];\n";
  if (used.count("\"*DONE\"")) out += "  \"*DONE\" [shape=doublecircle];\n";
  if (used.count("\"(end of file)\"")) out += "  \"(end of file)\" [shape=octagon, color=red, fontcolor=red];\n";
  for (const std::string& name : missing)
    if (visible(Dot(name))) out += "  " + Dot(name) + " [color=red, fontcolor=red, xlabel=\"not a label\"];\n";
  // Sections that show the same scene picture are drawn together in a box named after it.
  // A section that shows no picture and reads on into the next one belongs to that one's scene.
  std::vector<std::string> pictures = ScenePictures(m);
  for (size_t k = order.size(); k-- > 1;) {
    const size_t from = order[k - 1];
    if (pictures[from].empty() && from < flow.fallsThrough.size() && flow.fallsThrough[from])
      pictures[from] = pictures[order[k]];
  }
  std::map<std::string, std::vector<std::string>> byPicture;
  std::set<std::string> names;
  for (size_t k = 0; k < m.labels.size(); ++k) {
    const std::string& name = m.labels[k].name;
    if (!names.insert(name).second || !visible(Dot(name))) continue;
    byPicture[pictures[k]].push_back("  " + Dot(name) + (name == "j1" ? " [penwidth=2]" : "") + ";\n");
  }
  int cluster = 0;
  for (const auto& [picture, nodes] : byPicture) {
    const bool box = !picture.empty() && nodes.size() > 1;
    if (box)
      out += "  subgraph cluster_" + std::to_string(cluster++) + " {\n  label=" + Dot(picture) +
             ";\n  style=rounded;\n  color=grey;\n";
    for (const std::string& n : nodes) out += n;
    if (box) out += "  }\n";
  }
  for (const Edge& e : edges) out += EdgeLine(e);
  return out + "}\n";
}

const cli::Command& GraphCommand() {
  static const cli::Command c{
      "kelc graph",
      "Writes the story's sections and jumps as a Graphviz graph.",
      {{"--section", cli::Kind::Text, "LABEL", "draw only the jumps into and out of section LABEL"}},
      {"SRC|KMWIN.dat"},
      1,
      "Jumps between the same two sections are one arrow with their *IF texts joined; sections that\n"
      "show the same scene picture are boxed together. Draw it with:\n"
      "  kelc graph story.src | dot -Tsvg > story.svg"};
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
  const std::string section = parsed.Text("--section");
  std::string label;
  if (!section.empty() && (!Utf8ToCp1252(section, label) || !model.Find(label))) {
    err << "kelc graph: no section '" << section << "' in " << args[0] << '\n';
    return 2;
  }
  out << StoryGraph(model, flow, label);
  return 0;
}

}  // namespace km
