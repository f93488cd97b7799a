// DigestingSink: the bytes of a document handed to a stream by helper threads, SHA-1 digested on
// the way, so that digesting, writing and filling the next buffer all overlap.
//
// The caller fills a buffer and exchanges it for an empty one. Two helpers take the full buffers
// in order, each on its own thread: one digests them, the other writes them to the stream; a
// buffer goes back to the caller once both are done with it. Digesting and writing cost about
// the same per byte, so neither waits for the other, and a few buffers in flight (s_Depth)
// absorb the jitter between them: memory stays at s_Depth + 1 buffers. The stream is touched
// only by the writing helper, and only until Drain returns or the sink is destroyed (the
// destructor finishes what was handed over and joins the helpers). A failure of a helper is
// raised by the next Exchange or Drain. One caller thread.
//
// Made without helpers (bHelpers false), the sink digests and writes each buffer on the caller's
// thread within Exchange, gives the same buffer back and raises at once: the same bytes and the
// same digest, for callers that already have a core each.
//
//   DigestingSink sink(file.Stream(), nBufferSize);
//   pBuffer = sink.Exchange(std::move(pBuffer), nUsed);
//   sink.Drain();
//   std::string sHex = sink.FinishDigest();   // later bytes are written, not digested
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "export/mzml/Sha1.h"

namespace Norv::Pevo::Export::Mzml {

class DigestingSink {
public:
    DigestingSink(std::ostream& out, std::size_t nBufferSize, bool bHelpers = true);
    DigestingSink(const DigestingSink&) = delete;
    DigestingSink& operator=(const DigestingSink&) = delete;
    ~DigestingSink();

    // Hands the n bytes of pFull over and returns an empty buffer of the buffer size; waits while
    // s_Depth buffers are still being digested or written.
    std::unique_ptr<char[]> Exchange(std::unique_ptr<char[]> pFull, std::size_t n);
    // Waits until every byte handed over is digested and written.
    void Drain();
    // Waits until every byte handed over is digested and returns the SHA-1 of them all; later
    // bytes are not digested.
    std::string FinishDigest();

    static constexpr std::size_t s_Depth = 4;  // buffers handed over and not yet given back

private:
    struct Piece {
        std::unique_ptr<char[]> p;  // null while the slot is free
        std::size_t n = 0;
        bool bDigest = false;  // handed over before FinishDigest
    };

    void RunDigest() noexcept;
    void RunWrite() noexcept;
    // Called with m_mutex held by the helper that is done with piece iPiece: gives the buffer back
    // when the other helper is done with it too.
    void Done(std::uint64_t iPiece);
    void Fail(std::exception_ptr pError);

    std::ostream& m_out;  // the caller's; used by the writing helper only
    std::size_t m_nBufferSize;
    Sha1 m_sha;                              // of the pieces marked bDigest; the digesting helper's
    std::mutex m_mutex;                      // guards everything below
    std::condition_variable m_work;          // a piece handed over, or stop
    std::condition_variable m_room;          // a piece done
    std::array<Piece, s_Depth> m_arrPieces;  // piece i in slot i % s_Depth
    std::vector<std::unique_ptr<char[]>> m_arrFree;  // buffers given back
    std::uint64_t m_nHanded = 0;                     // pieces handed over
    std::uint64_t m_nDigested = 0;                   // pieces the digesting helper is done with
    std::uint64_t m_nWritten = 0;                    // pieces the writing helper is done with
    bool m_bDigest = true;
    bool m_bStop = false;
    std::exception_ptr m_pError;  // the first failure of a helper
    bool m_bHelpers;              // false: everything on the caller's thread
    std::thread m_digester;       // last, so that they start after everything they use; not
    std::thread m_writer;         // started without helpers
};

}  // namespace Norv::Pevo::Export::Mzml
