\name{duzu2-package}
\alias{duzu2-package}
\alias{duzu2}
\docType{package}
\title{Read liquid-chromatography acquisitions}
\description{
The \pkg{duzu2} package reads one liquid-chromatography acquisition through the DuzU2 C
library (\file{libduzu2_c}): the trace declarations (\code{\link{traces}}), each trace's times
and values (\code{\link{trace}}), the DAD spectra as a matrix (\code{\link{spectra}}), the
method record (\code{\link{method}}) and the sample information (\code{\link{sample_info}});
it finds the peak table of a trace (\code{\link{peaks}}) and makes a DAD chromatogram at any
wavelength (\code{\link{signal}}), and exports it as the \command{duzu2} command does (\code{\link{export_acquisition}}). Units are
physical throughout: times in s (or min), signals in mAU, pressures in bar, flow in µL/min,
wavelengths in nm. Failures are conditions of the classes in \link{duzu2_error}.
}
\section{Finding the C library}{
The package is built against \file{libduzu2_c} and its header \file{duzu2/duzu2.h}; its
\file{configure} script looks, in this order, at
\describe{
  \item{\env{DUZU2_BUILD_DIR}}{a CMake build tree of DuzU2 (the library in its \file{capi/},
    the header from the source tree it was configured from): \code{make r-install} and the
    tests use this;}
  \item{\env{DUZU2_HOME}}{an install prefix, as \code{cmake --install build --prefix DIR}
    fills it (\file{include/}, \file{lib/}, \file{bin/duzu2});}
  \item{\command{pkg-config duzu2}}{the installed library's \file{duzu2.pc}.}
}
The library's directory is linked in as the run path, so the installed package finds it
without \env{LD_LIBRARY_PATH}. The \command{duzu2} command beside the library is remembered
for \code{\link{write_demo}}.
}
\examples{
dir <- write_demo(file.path(tempdir(), "demo-package"), force = TRUE)
acq <- read_acquisition(dir)
traces(acq)[, c("id", "description", "unit_symbol")]
uv <- trace(acq, 0, minutes = TRUE)
uv$time_min[which.max(uv$value)]
close(acq)
}
