// A search is run as search(); afterwards its solution holds the result. It
// holds its evaluator by reference and does not own it: the evaluator must
// outlive the search.
#pragma once

#include "core/Eval.h"
#include "core/Solution.h"

class Search {
 public:
  explicit Search(Eval& eval) : eval(eval) {}

  virtual void operator()() = 0;

  Eval& eval;
  Solution solution;

 protected:
  // Not virtual: searches are never destroyed through a Search. Protected, so
  // that the compiler rejects any attempt to.
  ~Search() = default;
};
