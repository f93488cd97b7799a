#include "plot/SampleName.h"

#include "host/SampleInfoFields.h"

namespace Norv::Pevo::Plot {

std::optional<std::string> SampleName::From(const std::vector<std::uint8_t>& arrBytes) {
    return Export::SampleInfoSampleName(arrBytes);
}

}  // namespace Norv::Pevo::Plot
