\name{spectra}
\alias{spectra}
\title{The DAD spectra of an acquisition as a matrix}
\description{
Reads every spectrum of the acquisition's spectrum source in one pass, as
\command{duzu2 spectra ACQ} writes them in its wide layout.
}
\usage{
spectra(acq, minutes = FALSE, apply_offsets = FALSE)
}
\arguments{
  \item{acq}{an open acquisition from \code{\link{read_acquisition}}.}
  \item{minutes}{\code{TRUE} for the times in minutes instead of seconds.}
  \item{apply_offsets}{\code{TRUE} to add the spectrum source's time offset to the times.}
}
\value{
A numeric matrix of intensities in mAU, one row per spectrum (in time order) and one column
per wavelength of the axis; \code{NULL} for an acquisition without spectra. Its dimnames are
named \code{time_s} (or \code{time_min}) and \code{wavelength_nm} and hold the times and
wavelengths as text; the numbers themselves are the attributes \code{times} and
\code{wavelengths_nm}. Further attributes: \code{unit} (\code{"mAU"}), \code{time_unit} and
\code{time_offsets_applied}.
}
\section{Errors}{
A spectrum whose length differs from the wavelength axis is a \code{duzu2_data_error}; a
damaged spectra file a \code{duzu2_component_error}.
}
\examples{
dir <- write_demo(file.path(tempdir(), "demo-spectra"), force = TRUE)
acq <- read_acquisition(dir)
m <- spectra(acq)
dim(m)
m[1:3, c("190", "254")]
range(attr(m, "wavelengths_nm"))
close(acq)
}
