// DemoExpectation: what the module should hand out for the demo acquisition, computed from the
// content the demo generator writes (the float values, converted as the module converts them).
#pragma once

#include <cstddef>
#include <vector>

#include "demo/DemoAcquisition.h"

namespace DuzU2Test {

struct ExpectedTrace {
    std::vector<double> arrTimes;   // seconds
    std::vector<double> arrValues;  // in the trace's unit
};

// Trace `id` of the declaration table.
ExpectedTrace ExpectedTraceData(const Norv::Pevo::Tools::DemoContent& content, std::size_t id);
// Time (seconds) of spectrum i.
double ExpectedSpectrumTime(const Norv::Pevo::Tools::DemoContent& content, std::size_t i);
std::vector<double> ExpectedIntensities(const Norv::Pevo::Tools::DemoContent& content,
                                        std::size_t i);
std::vector<double> ExpectedWavelengths(const Norv::Pevo::Tools::DemoContent& content);

}  // namespace DuzU2Test
