// OutputDebugStringA: short diagnostic lines, sent to one process-wide sink.
//
// Silent by default. A host may send the lines somewhere (the duzu2 command's --debug prints
// them on standard error); a test captures them with ScopedDebugCapture. Thread-safe: lines
// from several threads reach the sink one at a time.
//
//   ScopedDebugCapture capture;
//   wrapper.Close();
//   EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"closing unt file"}));
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Pevo::Platform {

void OutputDebugStringA(const char* pszText) noexcept;

using DebugSink = std::function<void(std::string_view line)>;
// Sets the sink (an empty one is silent) and returns the previous one.
DebugSink SetDebugSink(DebugSink sink);

// Collects every line written while it lives; the previous sink is back afterwards.
class ScopedDebugCapture {
public:
    ScopedDebugCapture();
    ScopedDebugCapture(const ScopedDebugCapture&) = delete;
    ScopedDebugCapture& operator=(const ScopedDebugCapture&) = delete;
    ~ScopedDebugCapture();

    std::vector<std::string> Lines() const;
    void Clear();

private:
    DebugSink m_previous;  // restored on destruction
    struct State;
    std::shared_ptr<State> m_pState;  // the lines, shared with the installed sink
};

}  // namespace Norv::Pevo::Platform
