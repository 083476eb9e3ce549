// A visitor made of lambdas, one per alternative of a variant.
#pragma once

namespace tevask {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

}  // namespace tevask
