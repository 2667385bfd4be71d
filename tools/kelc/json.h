// Helpers for writing the run transcript as JSON.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace km {

// A JSON string literal for UTF-8 text.
inline std::string JsonQuote(const std::string& s) {
  std::string out = "\"";
  // Unsigned, so the bytes of a multi-byte UTF-8 character stay at 0x80 or above and are copied as
  // they are; as negative chars they would pass the test for control characters.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// {"k1":v1,"k2":v2} from already-encoded values.
inline std::string JsonObject(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out = "{";
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ',';
    // Only the key is quoted here; a repeated key is written again, not merged.
    out += JsonQuote(fields[i].first) + ":" + fields[i].second;
  }
  return out + "}";
}

// Joins already-encoded values in order, so text must go through JsonQuote first; no items give
// [].
inline std::string JsonArray(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    out += items[i];
  }
  return out + "]";
}

inline std::string JsonBool(bool b) { return b ? "true" : "false"; }

}  // namespace km
