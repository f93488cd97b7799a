\name{signal}
\alias{signal}
\title{A DAD chromatogram at any wavelength}
\description{
Makes the DAD band signal of the acquisition's spectra, as \command{duzu2 signal ACQ
--wavelength W} does: per spectrum, the mean absorbance over the band less, with a
\code{reference}, the mean over the reference band, the spectrum taken as linear between the
points of its wavelength axis.
}
\usage{
signal(acq, wavelength, bandwidth = 4, reference = NULL, reference_bandwidth = 100)
}
\arguments{
  \item{acq}{an open acquisition from \code{\link{read_acquisition}}.}
  \item{wavelength}{the band's centre, nm (\option{--wavelength}).}
  \item{bandwidth}{its full width, nm (\option{--bandwidth}); 0 gives the interpolated value
    at \code{wavelength}.}
  \item{reference}{the reference band's centre, nm, or \code{NULL} for none
    (\option{--reference}).}
  \item{reference_bandwidth}{the reference band's full width, nm
    (\option{--reference-bandwidth}).}
}
\value{
A data frame of two columns, \code{time_s} (the spectra's times, seconds) and \code{value}
(mAU), a row per spectrum; \code{\link{peaks}} takes it as a trace. Attributes: \code{unit}
(\code{"mAU"}), \code{time_unit}, \code{time_offset_min} (the spectrum source's),
\code{wavelength_nm}, \code{bandwidth_nm}, and \code{reference_nm} and
\code{reference_bandwidth_nm} with a reference band.
}
\section{Errors}{
A band that reaches outside the wavelength axis is a \code{duzu2_invalid_argument_error} whose
message names the axis range; so is an acquisition without spectra.
}
\examples{
dir <- write_demo(file.path(tempdir(), "demo-signal"), force = TRUE)
acq <- read_acquisition(dir)
dad <- signal(acq, 254, bandwidth = 4, reference = 360)
head(dad)
dad$time_s[which.max(dad$value)]
peaks(acq, dad)[, c("peak", "retention_s", "area")]
close(acq)
}
