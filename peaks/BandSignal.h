// BandSignal: a DAD chromatogram at any wavelength from spectra: per spectrum, the mean
// absorbance over a band minus, when a reference band is given, the mean over the reference
// band. Between the points of the wavelength axis the spectrum is taken as linear, so a band's
// mean is the integral of that broken line over the band divided by the bandwidth (a bandwidth
// of 0 gives the interpolated value at the wavelength).
//
// Built once for an axis and the bands (the weights of every axis point are worked out then),
// then applied to each spectrum; immutable after construction, so one may be shared between
// threads.
//
//   const BandSignal signal(arrAxis, {.dWavelength = 254, .dBandwidth = 4});
//   for (...) arrValues.push_back(signal.Value(arrIntensities));  // mAU
#pragma once

#include <optional>
#include <span>
#include <vector>

namespace Norv::Pevo::Peaks {

struct BandOptions {
    double dWavelength = 254.0;          // nm, the band's centre
    double dBandwidth = 4.0;             // nm, the band's full width
    std::optional<double> dReference;    // nm, the reference band's centre
    double dReferenceBandwidth = 100.0;  // nm
};

class BandSignal {
public:
    // Raises std::invalid_argument when the axis has fewer than 2 points, is not finite and
    // strictly increasing, a bandwidth is negative or not finite, or a band reaches outside the
    // axis (the message names the axis range).
    BandSignal(std::span<const double> arrAxis, const BandOptions& options);

    // The signal of one spectrum (intensities on the axis, in its unit). Raises
    // std::invalid_argument when the spectrum's length is not the axis's.
    double Value(std::span<const double> arrIntensities) const;

private:
    std::vector<double> m_arrWeights;  // per axis point: band weights minus reference weights
};

}  // namespace Norv::Pevo::Peaks
