#include "export/mzml/DigestingSink.h"

#include <algorithm>

namespace Norv::Pevo::Export::Mzml {

DigestingSink::DigestingSink(std::ostream& out, std::size_t nBufferSize, bool bHelpers)
    : m_out(out), m_nBufferSize(nBufferSize), m_bHelpers(bHelpers) {
    if (!m_bHelpers) return;
    m_digester = std::thread([this] { RunDigest(); });
    m_writer = std::thread([this] { RunWrite(); });
}

DigestingSink::~DigestingSink() {
    if (!m_bHelpers) return;
    {
        std::lock_guard lock(m_mutex);
        m_bStop = true;
    }
    m_work.notify_all();
    m_digester.join();
    m_writer.join();
}

std::unique_ptr<char[]> DigestingSink::Exchange(std::unique_ptr<char[]> pFull, std::size_t n) {
    if (!m_bHelpers) {
        if (m_bDigest) m_sha.Update(pFull.get(), n);
        m_out.write(pFull.get(), static_cast<std::streamsize>(n));
        return pFull;
    }
    std::unique_ptr<char[]> pEmpty;
    {
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [&] {
            return m_nHanded - std::min(m_nDigested, m_nWritten) < s_Depth || m_pError;
        });
        if (m_pError) std::rethrow_exception(m_pError);
        Piece& piece = m_arrPieces[m_nHanded % s_Depth];
        piece.p = std::move(pFull);
        piece.n = n;
        piece.bDigest = m_bDigest;
        ++m_nHanded;
        if (!m_arrFree.empty()) {
            pEmpty = std::move(m_arrFree.back());
            m_arrFree.pop_back();
        }
    }
    m_work.notify_all();
    return pEmpty ? std::move(pEmpty) : std::unique_ptr<char[]>(new char[m_nBufferSize]);
}

void DigestingSink::Drain() {
    std::unique_lock lock(m_mutex);
    m_room.wait(lock,
                [&] { return (m_nDigested == m_nHanded && m_nWritten == m_nHanded) || m_pError; });
    if (m_pError) std::rethrow_exception(m_pError);
}

std::string DigestingSink::FinishDigest() {
    std::unique_lock lock(m_mutex);
    m_room.wait(lock, [&] { return m_nDigested == m_nHanded || m_pError; });
    if (m_pError) std::rethrow_exception(m_pError);
    m_bDigest = false;
    return m_sha.FinishHex();  // the digesting helper touches m_sha only for pieces marked bDigest
}

void DigestingSink::Done(std::uint64_t iPiece) {
    if (std::min(m_nDigested, m_nWritten) > iPiece) {
        Piece& piece = m_arrPieces[iPiece % s_Depth];
        m_arrFree.push_back(std::move(piece.p));
        piece.n = 0;
    }
    m_room.notify_all();
}

void DigestingSink::Fail(std::exception_ptr pError) {
    if (!m_pError) m_pError = std::move(pError);
    m_room.notify_all();
}

void DigestingSink::RunDigest() noexcept {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_work.wait(lock, [&] { return m_nDigested < m_nHanded || m_bStop; });
        if (m_nDigested == m_nHanded) return;  // stopped with nothing left
        const std::uint64_t i = m_nDigested;
        const Piece& piece = m_arrPieces[i % s_Depth];  // stays until both helpers are done with it
        const char* p = piece.p.get();
        const std::size_t n = piece.n;
        const bool bDigest = piece.bDigest && !m_pError;
        lock.unlock();
        std::exception_ptr pError;
        try {
            if (bDigest) m_sha.Update(p, n);
        } catch (...) {
            pError = std::current_exception();
        }
        lock.lock();
        if (pError) Fail(pError);
        ++m_nDigested;
        Done(i);
    }
}

void DigestingSink::RunWrite() noexcept {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_work.wait(lock, [&] { return m_nWritten < m_nHanded || m_bStop; });
        if (m_nWritten == m_nHanded) return;  // stopped with nothing left
        const std::uint64_t i = m_nWritten;
        const Piece& piece = m_arrPieces[i % s_Depth];
        const char* p = piece.p.get();
        const std::size_t n = piece.n;
        const bool bWrite = !m_pError;  // after a failure the rest is only given back
        lock.unlock();
        std::exception_ptr pError;
        try {
            if (bWrite) m_out.write(p, static_cast<std::streamsize>(n));
        } catch (...) {
            pError = std::current_exception();
        }
        lock.lock();
        if (pError) Fail(pError);
        ++m_nWritten;
        Done(i);
    }
}

}  // namespace Norv::Pevo::Export::Mzml
