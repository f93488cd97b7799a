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
#include <utility>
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

// The same filters a stretch at a time, for a caller that walks through a long trace and holds
// only the stretch it still looks at: each point's values are those Filters gives, however the
// trace is cut. The values must outlive the stream.
//
//   const FilterStream stream(arrValues, 11, arrShapes, dInterval);
//   double* arrOut[] = {arrSmooth.data(), arrSlope.data()};  // iTo - iFrom points each
//   stream.Fill(iFrom, iTo, arrOut);
class FilterStream {
public:
    FilterStream(std::span<const double> arrValues, int nWindow,
                 std::span<const FilterShape> arrShapes, double dInterval);
    ~FilterStream();
    FilterStream(const FilterStream&);
    FilterStream(FilterStream&&) noexcept;
    FilterStream& operator=(FilterStream&&) noexcept;

    // The same filters over other values (those of a stretch of the trace, say), their weights
    // kept when the values hold the same windows.
    FilterStream Over(std::span<const double> arrValues) const;

    // The points iFrom..iTo-1 of each shape k into arrOut[k][0 .. iTo - iFrom).
    void Fill(std::size_t iFrom, std::size_t iTo, std::span<double* const> arrOut) const;

    // The first point from i on where a stretch is best ended (and the next begun): stretches
    // between these are filled with no work done twice. The trace's length at most.
    std::size_t Boundary(std::size_t i) const;
    // The same for values of their own (Over): the length from nAtLeast up to nMost whose
    // centres (the points a half window from either end) fill whole runs side by side; nMost
    // when none within it does.
    std::size_t Length(std::size_t nAtLeast, std::size_t nMost) const;

private:
    struct Group;
    std::span<const double> m_arrValues;
    std::size_t m_nShapes = 0;
    int m_nWindow = 0;
    std::vector<FilterShape> m_arrShapes;
    std::vector<int> m_arrWindows;  // each shape's on these values
    double m_dInterval = 1.0;
    std::vector<Group> m_arrGroups;
    std::vector<std::pair<std::size_t, bool>> m_arrUnfiltered;  // shape, copied (or zero)
};

// The root of the sum of the squared centre weights: how a filter scales white noise.
double NoiseGain(int nWindow, int iOrder, int iDerivative);

}  // namespace Norv::Pevo::Peaks::SavitzkyGolay
