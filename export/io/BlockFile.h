// BlockFile: one export file put together from blocks of bytes made on several threads, written
// in order and committed (AtomicFile) once the last one is in.
//
// Blocks are numbered from 0 in the order of the file. Put hands a block over from any thread:
// it is kept until the blocks before it are written, and whoever hands over the block that
// completes a run writes that run. Close says how many blocks there are; the thread that writes
// the last block (or Close, when every block is written already) commits the file and then
// calls `committed`. A failure to write or commit is raised to the thread that hit it; a file
// never committed is removed by the destructor, as an AtomicFile is. Thread-safe.
//
//   auto pFile = std::make_shared<BlockFile>(target, nullptr);
//   pFile->Put(0, sHeader);
//   workers.Submit([=] { pFile->Put(1, FormatRows(...)); });
//   pFile->Close(2, [] { /* recorded */ });
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "export/io/AtomicFile.h"
#include "host/CsvWriter.h"

namespace Norv::Pevo::Export {

class BlockFile {
public:
    // Creates the temporary file (AtomicFile's errors).
    BlockFile(std::filesystem::path target, DeferredSync* pDeferred);
    BlockFile(const BlockFile&) = delete;
    BlockFile& operator=(const BlockFile&) = delete;

    void Put(std::size_t iBlock, std::string sBytes);
    void Close(std::size_t nBlocks, std::function<void()> committed);
    // The blocks written so far (all those before this number).
    std::size_t Written() const noexcept { return m_nWritten.load(std::memory_order_acquire); }
    const std::filesystem::path& Target() const noexcept { return m_file.Target(); }

private:
    // With the lock held: writes the blocks that are next in order, then commits when done.
    void WriteReady();

    std::mutex m_mutex;
    AtomicFile m_file;
    std::map<std::size_t, std::string> m_waiting;  // blocks handed over before their turn
    std::atomic<std::size_t> m_nWritten{0};        // blocks written, in order
    std::optional<std::size_t> m_nBlocks;          // known at Close
    std::function<void()> m_committed;             // called once the file is committed
    bool m_bCommitted = false;
};

// The CSV rows `write` writes, as one block of bytes (about nBytes long).
std::string CsvBlock(std::size_t nBytes, const std::function<void(CsvWriter&)>& write);

}  // namespace Norv::Pevo::Export
