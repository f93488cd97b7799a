// Small helpers for tests that drive the module against the fake component: joining expected
// call logs, and catching the component error an action must raise.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contracts/Errors.h"

namespace DuzU2Test {

using Lines = std::vector<std::string>;

// `a` followed by `b`.
inline Lines Concat(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Runs `action` and returns the component error it raises; fails the test when it raises none.
template <class F>
Norv::Pevo::Lc::DuzU2::ComponentError ExpectComponentError(F&& action) {
    try {
        action();
    } catch (const Norv::Pevo::Lc::DuzU2::ComponentError& e) {
        return e;
    }
    ADD_FAILURE() << "no component error raised";
    return Norv::Pevo::Lc::DuzU2::ComponentError(0, "");
}

}  // namespace DuzU2Test
