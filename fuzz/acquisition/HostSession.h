// HostSession: one whole host session over an acquisition, as a host application runs it:
// open an Analysis, list the trace declarations, read every trace, list the spectrum sources,
// read every spectrum's time and intensities, read the sample information, close.
//
// Shared by the fault-injection tests, the fuzz target and the replay of the fuzz corpus, so
// that all three drive the module the same way. Each step runs through a StepRunner: the
// default runs it once and lets its failure through; a test may watch, count or retry steps.
// The transcript holds what the session read, one line per read (numbers in shortest
// round-trip form), so two sessions compare as two vectors of lines. Objects left behind by a
// failure are destroyed without release, as a host that gives up would leave them. Not
// thread-safe: an analysis is used from one thread.
//
//   std::vector<std::string> arrTranscript;
//   RunHostSession("run/run.unt", RunStepOnce, &arrTranscript);   // raises what the module raises
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace DuzU2Reliability {

// Runs `fnStep`, the step named `sStep` ("Analysis", "GetTraceDataCollection(3)", "Time(0)"...).
// A step that raises has changed nothing the session keeps, so a runner may run it again.
using StepRunner =
    std::function<void(const std::string& sStep, const std::function<void()>& fnStep)>;

// Runs the step once; its failure goes on to the caller.
void RunStepOnce(const std::string& sStep, const std::function<void()>& fnStep);

// The whole session on the .unt file at `sUntPath`; appends the reads to `pTranscript` when it
// is not null. Raises the first failure that `runStep` lets through.
void RunHostSession(const std::string& sUntPath, const StepRunner& runStep = RunStepOnce,
                    std::vector<std::string>* pTranscript = nullptr);

}  // namespace DuzU2Reliability
