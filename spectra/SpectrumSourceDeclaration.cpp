#include "spectra/SpectrumSourceDeclaration.h"

#include <utility>

namespace Norv::Pevo::Lc::DuzU2 {

SpectrumSourceDeclaration::SpectrumSourceDeclaration(DoubleArray pXAxis, Unit uXAxisUnit,
                                                     std::string description,
                                                     std::string instrument,
                                                     std::string instrumentId,
                                                     std::int32_t specCollId, double timeOffset)
    : m_pXAxis(std::move(pXAxis)),
      m_uXAxisUnit(uXAxisUnit),
      m_pDescription(std::move(description)),
      m_pInstrument(std::move(instrument)),
      m_pInstrumentId(std::move(instrumentId)),
      m_SpecCollId(specCollId),
      m_TimeOffset(timeOffset) {}

}  // namespace Norv::Pevo::Lc::DuzU2
