// SavitzkyGolay: smoothing and derivatives by a least-squares polynomial over a sliding window
// of equally spaced points (Savitzky & Golay, Anal. Chem. 36 (1964) 1627).
//
// Stateless functions, safe from any thread. The ends of the trace use the nearest full window
// (its polynomial evaluated off centre), so every output point is a fit to real points.
//
//   auto arrSmooth = SavitzkyGolay::Filter(arrValues, 11, 2, 0, 1.0);
//   auto arrSlope = SavitzkyGolay::Filter(arrValues, 11, 2, 1, dInterval);  // per second
//   auto arrBoth = SavitzkyGolay::Filters(arrValues, 11, {{2, 0}, {2, 1}}, dInterval);
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace Norv::Pevo::Peaks::SavitzkyGolay {

// The weights that give the iDerivative-th derivative (0: the value) at offset iAt (from -m to
// m) of a window of 2m+1 points from a polynomial of order iOrder, for unit spacing.
std::vector<double> Weights(int m, int iOrder, int iDerivative, int iAt);

// The filtered trace: each point the iDerivative-th derivative of the polynomial of order
// iOrder fitted over nWindow points (odd, at least iOrder + 2), divided by dInterval^iDerivative.
// A trace shorter than the window is fitted with the largest odd window it holds; one too short
// for any window of the order is returned as zeros (derivatives) or unchanged (values).
std::vector<double> Filter(std::span<const double> arrValues, int nWindow, int iOrder,
                           int iDerivative, double dInterval);

// Several filters of one window in one pass over the trace, each as Filter gives it: the
// polynomial of each window is fitted from the window's moments sum_j (j/m)^p y[i+j], which move
// from one window to the next in a few operations whatever the window's length.
struct FilterShape {
    int iOrder = 2;
    int iDerivative = 0;
};
std::vector<std::vector<double>> Filters(std::span<const double> arrValues, int nWindow,
                                         std::span<const FilterShape> arrShapes, double dInterval);

// The root of the sum of the squared centre weights: how a filter scales white noise.
double NoiseGain(int nWindow, int iOrder, int iDerivative);

}  // namespace Norv::Pevo::Peaks::SavitzkyGolay
