#include "export/io/BlockFile.h"

#include <ostream>
#include <streambuf>
#include <utility>

namespace Norv::Pevo::Export {
namespace {

// A stream buffer that appends what is written to a string.
class StringAppendBuf final : public std::streambuf {
public:
    explicit StringAppendBuf(std::string& sOut) : m_sOut(sOut) {}

protected:
    std::streamsize xsputn(const char* p, std::streamsize n) override {
        m_sOut.append(p, static_cast<std::size_t>(n));
        return n;
    }
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            m_sOut.push_back(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }

private:
    std::string& m_sOut;  // the caller's
};

}  // namespace

std::string CsvBlock(std::size_t nBytes, const std::function<void(CsvWriter&)>& write) {
    std::string sBlock;
    sBlock.reserve(nBytes);
    StringAppendBuf buf(sBlock);
    std::ostream out(&buf);
    {
        CsvWriter csv(out);
        write(csv);
    }
    return sBlock;
}

BlockFile::BlockFile(std::filesystem::path target, DeferredSync* pDeferred)
    : m_file(std::move(target), pDeferred) {}

void BlockFile::Put(std::size_t iBlock, std::string sBytes) {
    const std::lock_guard lock(m_mutex);
    m_waiting.emplace(iBlock, std::move(sBytes));
    WriteReady();
}

void BlockFile::Close(std::size_t nBlocks, std::function<void()> committed) {
    const std::lock_guard lock(m_mutex);
    m_nBlocks = nBlocks;
    m_committed = std::move(committed);
    WriteReady();
}

void BlockFile::WriteReady() {
    std::size_t nWritten = m_nWritten.load(std::memory_order_relaxed);
    for (auto it = m_waiting.find(nWritten); it != m_waiting.end(); it = m_waiting.find(nWritten)) {
        m_file.Stream().write(it->second.data(), static_cast<std::streamsize>(it->second.size()));
        m_waiting.erase(it);
        m_nWritten.store(++nWritten, std::memory_order_release);
    }
    if (m_bCommitted || !m_nBlocks || nWritten != *m_nBlocks) return;
    m_bCommitted = true;
    m_file.Commit();
    if (m_committed) m_committed();
}

}  // namespace Norv::Pevo::Export
