// HugePages: whether the kernel has free huge pages for a mapping, so that asking for them
// costs nothing.
//
// A mapping advised for huge pages (MADV_HUGEPAGE) is served from free 2 MiB blocks when the
// kernel has them, which populates it several times faster than small pages. When it has not
// (memory cut up by the page cache after gigabytes were written, say) the kernel compacts memory
// to make them, synchronously, inside the populating call or the faults (the "madvise" defrag
// mode, Debian's default): seconds for a gigabyte, many times what small pages cost. So the warm
// pool advises huge pages only for a mapping the free blocks can hold, as /proc/buddyinfo counts
// them at the time it is mapped.
//
//   if (HugePagesFree(nBytes)) ::madvise(p, nBytes, MADV_HUGEPAGE);
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace Norv::Pevo::Platform {

// The free huge pages of /proc/buddyinfo's text: each zone's free blocks of order
// iHugePageOrder and above, counted in huge pages (a block of order k holds 2^(k - order) of
// them), the DMA zone left out (too small to serve a process). Nothing when the text holds no
// zone line it can read.
std::optional<std::size_t> FreeHugePagesOf(std::string_view sBuddyInfo, int iHugePageOrder);

// Whether the free huge pages now hold nBytes twice over (others allocate too); true when the
// kernel does not tell (no /proc/buddyinfo): huge pages are asked for, as before.
bool HugePagesFree(std::size_t nBytes) noexcept;

}  // namespace Norv::Pevo::Platform
