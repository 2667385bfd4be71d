// How a record of state lists its fields. Each record declares its fields once and walks them in
// one `template <class V> void Visit(V& v)`, calling v(name, field, Field{...}) for each; every
// pass over the state (snapshots, the explorer's key, transcripts, dropping pixels, tests) walks
// the same lists, so a field added to a record takes part in all of them.
#pragma once

#include <array>
#include <cstddef>
#include <type_traits>

namespace km {

struct Field {
  bool saved = true;            // part of a snapshot; false for what lives only inside one call
  bool decides = true;          // part of the explorer's state key: it can change what happens next
  const char* shown = nullptr;  // the transcript field that prints it
};

struct FieldProbe {
  template <class T>
  void operator()(const char*, T&, Field = {}) {}
};

template <class T>
concept Record = requires(T& t, FieldProbe& p) {
  t.Visit(p);
};

// Arrays of numbers are leaves; arrays of anything else are opened element by element.
template <class T>
struct IsOpenedArray : std::false_type {};
template <class T, std::size_t N>
struct IsOpenedArray<std::array<T, N>> : std::bool_constant<!std::is_arithmetic_v<T>> {};

// Walks records down to their leaves: nested records and arrays of non-numbers are opened, and
// `leaf(name, value, field)` sees everything else, with the field description of the enclosing
// fields folded in (a field inside an unsaved record is unsaved too).
template <class Leaf>
struct LeafWalk {
  Leaf& leaf;
  Field outer{};

  template <class T>
  void operator()(const char* name, T& v, Field f = {}) {
    const Field m{outer.saved && f.saved, outer.decides && f.decides, f.shown ? f.shown : outer.shown};
    if constexpr (Record<T>) {
      LeafWalk<Leaf> inner{leaf, m};
      v.Visit(inner);
    } else if constexpr (IsOpenedArray<T>::value) {
      LeafWalk<Leaf> inner{leaf, m};
      for (auto& x : v) inner(name, x);
    } else {
      leaf(name, v, m);
    }
  }
};

template <class R, class Leaf>
void VisitLeaves(R& record, Leaf& leaf) {
  LeafWalk<Leaf> walk{leaf};
  record.Visit(walk);
}

}  // namespace km
